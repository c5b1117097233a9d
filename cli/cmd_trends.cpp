/*
 * Prints how the topics of a saved model are shared out over groups of documents, as text, TSV or
 * JSON. The option setup binds the command line to a TrendsOptions, which the run then takes
 * read-only. The run reads the model's metadata, loads the model with it, hands both to
 * corpus_trends with the corpus and groups paths, and prints the table that comes back. One status
 * passes through these steps: each later one runs only while it is ok, so the first failure is
 * what the caller gets and no table is printed.
 */
#include "cli/cmd_trends.h"

#include <iostream>

#include "cli/corpus_trends.h"
#include "cli/model_options.h"
#include "engine/count_model.h"
#include "report/trend_groups.h"
#include "report/trend_table.h"
#include "store/file_identity.h"
#include "store/json_text.h"
#include "store/model_dir.h"

namespace btm_cli {

// The text of --groups and --bin, shared with report's help.
const char kGroupsFooter[] =
    "A document's mass is its p(z|d) as infer's default mode (sub_w) infers it, which sums to 1;\n"
    "a group's share of topic k is its documents' rows summed and normalised:\n"
    "  share(g, k) = sum_{d in g} p(z=k|d) / sum_{d in g} sum_j p(z=j|d)\n"
    "so every document weighs alike. Documents with no word of the model are not counted.\n"
    "The groups are dates when the first line holds one (YYYY-MM-DD, or a time stamp such as\n"
    "2024-03-05T14:30:00Z, binned by the day it names) or when --bin names a bin; then every\n"
    "line must hold one. Weeks start on Monday and are named by it; the automatic bin is the\n"
    "finest giving about 100 bins at most (day below 100 days of span, week below 700, month\n"
    "below 3040, else year). Any other values are labels, listed in order of first appearance.";

// The options are bound by reference, so o must outlive the parsing of app. The defaults shown in
// the help are read from o during this call, so o must hold them already.
void add_trends_options(CLI::App& app, TrendsOptions& o) {
  app.footer(std::string("Writes each topic's share of the documents' mass per group of documents.\n") +
             kGroupsFooter);
  add_model_dir_option(app, o.model_dir);
  app.add_option("--corpus", o.corpus, "word ids, one document per line (- for standard input)")
      ->type_name("FILE")
      ->required();
  app.add_option("--groups", o.groups,
                 "one value per line of --corpus: a date, a time stamp or any label (- for standard input)")
      ->type_name("FILE")
      ->required();
  add_model_vocab_option(app, o.vocab);
  app.add_option("--bin", o.bin, "the bin of dates: day, week, month, year or auto")
      ->capture_default_str()
      ->check(CLI::IsMember({"auto", "day", "week", "month", "year"}));
  app.add_option("--format", o.format, "text (aligned, in percent), tsv or json")
      ->capture_default_str()
      ->check(CLI::IsMember({"text", "tsv", "json"}));
}

base::Status run_trends(const TrendsOptions& o) {
  // Two readers of the one input stream would each take lines meant for the other. This is checked
  // before the model is touched.
  if (o.corpus == "-" && o.groups == "-")
    return base::Status::usage("--corpus and --groups cannot both be standard input");
  store::ModelMeta meta;
  base::Status st = store::read_meta(o.model_dir, meta);
  if (st.is_ok()) {
    std::vector<store::NamedFile> files = {
        {"--corpus", o.corpus}, {"--groups", o.groups}, {"--vocab", o.vocab}};
    st = store::check_distinct(files);
  }
  kernel::TopicModel model;
  if (st.is_ok()) st = store::load_model(o.model_dir, meta, model);
  // Inference reads a background topic's words into the other topics.
  if (st.is_ok()) engine::CountModel::mix_background(model, meta.background_share.value_or(0));
  // The parser admits just the five bin names, but a TrendsOptions filled in by other code skips
  // that check, so an unknown name is turned into a usage error here too.
  report::Bin bin = report::Bin::automatic;
  if (st.is_ok() && !report::parse_bin(o.bin, bin)) st = base::Status::usage("unknown --bin " + o.bin);
  report::TrendTable table;
  if (st.is_ok()) st = corpus_trends(o.model_dir, meta, model, o.vocab, o.corpus, o.groups, bin, table);
  if (!st.is_ok()) return st;
  if (o.format == "json") std::cout << store::json_text(report::trend_json(table)) << '\n';
  else if (o.format == "tsv") report::write_trend_tsv(table, std::cout);
  else report::write_trend_text(table, std::cout);
  // Output may still sit in the stream's buffer. Flushing first makes a late write error, such as
  // a full disk, show in the stream state tested next; without it the command could report success
  // for a truncated table.
  std::cout.flush();
  return std::cout ? base::Status::ok() : base::Status::data("cannot write to standard output");
}

}  // namespace btm_cli
