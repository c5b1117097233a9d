/*
 * Gathers what one HTML page shows about a trained model and writes it. run_report checks the
 * options and paths, then loads the model and each optional part in turn; a shared status skips
 * the remaining loading steps after a failure, and the page is written only if all succeeded.
 * Coherence, top documents and trends each read the corpus from its start, which is why standard
 * input is refused for some combinations. Coherence and the page use the model as stored, while
 * document ranking and trends use a copy with the background topic mixed in.
 */
#include "cli/cmd_report.h"

#include <optional>
#include <vector>

#include "cli/cmd_trends.h"
#include "cli/corpus_trends.h"
#include "cli/model_options.h"
#include "cli/topic_docs.h"
#include "cli/topic_table.h"
#include "engine/count_model.h"
#include "engine/inferencer.h"
#include "eval/coherence.h"
#include "report/report_data.h"
#include "store/corpus_reader.h"
#include "store/file_identity.h"
#include "store/model_dir.h"
#include "text/model_vocab.h"
#include "text/vocabulary.h"

namespace btm_cli {

namespace {

// NPMI of every topic's top words over the documents of --corpus, whose
// ids must be of the model's vocabulary.
base::Status coherence(const ReportOptions& o, const store::ModelMeta& meta, const kernel::TopicModel& m,
                       const store::IdBound& bound, std::vector<std::optional<double>>& out) {
  // The counter is set up from the model's topics first and then fed the documents one by one, so
  // the corpus need not be held in memory. The caller's out is assigned only on success.
  eval::CoherenceCounter counter = report::coherence_counter(m);
  DocSource reader;
  base::Status st = reader.open_ids(o.corpus, bound);
  if (!st.is_ok()) return st;
  std::vector<int> ws;
  while (reader.next(ws, st)) counter.add_doc(ws.data(), ws.size());
  // The loop ends both at the end of the file and on a read error; st tells which. The vocabulary
  // check has to pass before any score is handed out, because ids of another vocabulary would give
  // plausible numbers for the wrong words.
  if (st.is_ok()) st = reader.check_vocabulary(o.model_dir, meta, o.vocab);
  if (!st.is_ok()) return st;
  out = report::topic_npmi(counter, m.K);
  return base::Status::ok();
}

// Refuses combinations that the parser's checks of single values cannot see. Standard input can be
// consumed only once, so "-" is turned down where two inputs would share it or one input is read
// twice. Runs before any file is opened.
base::Status check_options(const ReportOptions& o) {
  if (!o.texts.empty() && o.corpus.empty())
    return base::Status::usage("--texts needs --corpus FILE, the word ids of the same lines");
  if (!o.groups.empty() && o.corpus.empty())
    return base::Status::usage("--groups needs --corpus FILE, the word ids of the same lines");
  if (!o.groups.empty() && o.corpus == "-")
    return base::Status::usage("--corpus - cannot be read twice (coherence, then the groups): name a file");
  // No test of --corpus is needed in this pair: with --groups or --texts given, the checks around
  // this one already demand a named corpus file.
  if (o.groups == "-" && o.texts == "-")
    return base::Status::usage("--groups and --texts cannot both be standard input");
  // The default is auto, so --bin auto without --groups looks the same as no --bin and passes.
  if (o.bin != "auto" && o.groups.empty()) return base::Status::usage("--bin needs --groups FILE");
  if (!o.texts.empty() && o.corpus == "-")
    return base::Status::usage(
        "--corpus - cannot be read twice (coherence, then the top documents): "
        "name a file");
  if (o.tune == "-" && (o.corpus == "-" || o.texts == "-" || o.groups == "-"))
    return base::Status::usage("--tune and another input cannot both be standard input");
  if (o.output == "-" && (o.corpus == "-" || o.texts == "-" || o.groups == "-" || o.tune == "-"))
    return base::Status::usage("standard input and output cannot both be used here");
  return base::Status::ok();
}

}  // namespace

// The values already in o serve as defaults, and o must outlive the parsing. Dependencies between
// options are left to check_options, whose messages can say why two of them do not go together.
void add_report_options(CLI::App& app, ReportOptions& o) {
  app.footer(
      std::string(
          "Writes one HTML file that opens from disk in a browser and fetches nothing: a map of the\n"
          "topics (classical MDS of the distances sqrt(JSD) between their p(w|z), JSD in nats;\n"
          "circle area by p(z), the topics' share of the terms; labelled with their top words where\n"
          "they fit; zoom with the wheel or the buttons, drag to pan), with no topic selected an\n"
          "overview of the corpus's most salient words,\n"
          "  saliency(w) = p(w) * sum_k p(z=k|w) log(p(z=k|w) / p(z=k)),  p(w) = sum_k p(z=k) p(w|z=k)\n"
          "and for the selected topic its --top words as bars ranked by relevance\n"
          "  lambda * log p(w|z) + (1 - lambda) * log(p(w|z) / p(w))\n"
          "among its words with p(w|z) >= 1/W (at most its 200 most probable, at least its --top),\n"
          "with a slider for lambda (0.6 at first) and p(w) as a lighter bar; a table of all topics\n"
          "(p(z), top words and, with --corpus, the NPMI coherence of the top 10 words) to sort and\n"
          "search; with --texts the selected topic's top documents by p(z|d) (as topics --docs\n"
          "infers them); with --groups each topic's share over time (lines) or by label (bars), the\n"
          "table of btm-cli trends (labels: the 100 with the most documents); with --tune the\n"
          "held-out perplexity, NPMI and diversity of btm-cli tune against K, its pick marked.\n"
          "Left and right arrow keys move between topics, Escape back to the overview; the address\n"
          "keeps it (#topic=7).\nWith --groups:\n") +
      kGroupsFooter);
  add_model_dir_option(app, o.model_dir);
  app.add_option("--output,-o", o.output, "the HTML file to write (- for standard output)")
      ->type_name("FILE")
      ->required();
  add_model_vocab_option(app, o.vocab);
  app.add_option("--top,-n", o.top, "words per topic in the page")
      ->capture_default_str()
      ->check(CLI::Range(1, 1000));
  app.add_option("--corpus", o.corpus,
                 "word ids, one document per line (- for standard input, without --texts): the "
                 "topics' NPMI coherence, and the top documents with --texts")
      ->type_name("FILE");
  app.add_option("--texts", o.texts,
                 "the raw text that index turned into --corpus, line i for line i: list each "
                 "topic's top documents as text")
      ->type_name("FILE");
  app.add_option("--docs", o.docs,
                 "documents listed per topic with --texts: by descending p(z|d), documents of fewer "
                 "than --min-words known words after all longer ones")
      ->capture_default_str()
      ->check(CLI::Range(1, 1000));
  add_min_words_option(app, o.min_words);
  app.add_option("--groups", o.groups,
                 "one value per line of --corpus (a date, a time stamp or any label): draw each "
                 "topic's share over time or by group")
      ->type_name("FILE");
  // run_report does not look at the result of parse_bin, so this list may hold only names that
  // parse_bin knows.
  app.add_option("--bin", o.bin, "the bin of dates in --groups: day, week, month, year or auto")
      ->capture_default_str()
      ->check(CLI::IsMember({"auto", "day", "week", "month", "year"}));
  app.add_option("--tune", o.tune,
                 "the output of btm-cli tune --format json (- for standard input): draw its held-out "
                 "perplexity, NPMI and diversity against K, the K it picked marked")
      ->type_name("FILE");
}

base::Status run_report(const ReportOptions& o) {
  base::Status st = check_options(o);
  store::ModelMeta meta;
  if (st.is_ok()) st = store::read_meta(o.model_dir, meta);
  // The metadata comes first because the names of the model's files depend on the number of
  // topics. Clashes are then found before the long work starts and before the page could replace
  // an input.
  if (st.is_ok()) {
    std::vector<store::NamedFile> files = {{"--corpus", o.corpus},
                                           {"--texts", o.texts},
                                           {"--groups", o.groups},
                                           {"--vocab", o.vocab},
                                           {"--tune", o.tune}};
    for (store::NamedFile& f : store::model_dir_files(o.model_dir, meta.topics, false)) files.push_back(f);
    files.push_back({"--output", o.output, true});
    st = store::check_distinct(files);
    if (st.is_ok()) st = store::check_outputs_outside_models(files);
  }
  // The tune file first: a fault in it shows before the corpus is read.
  report::TuneCurve tune;
  if (st.is_ok() && !o.tune.empty()) st = report::read_tune_curve(o.tune, tune);
  kernel::TopicModel model;
  if (st.is_ok()) st = store::load_model(o.model_dir, meta, model);
  text::Vocabulary vocab;
  // Needed in every run, unlike in infer with word ids: the page shows the words themselves.
  if (st.is_ok()) st = model_vocabulary_for(o.model_dir, meta, o.vocab, vocab);
  const store::IdBound bound{meta.vocab_size, store::meta_path(o.model_dir)};
  std::vector<std::optional<double>> npmi;
  // Takes the model as stored, so the scores belong to the same top words that the page lists.
  if (st.is_ok() && !o.corpus.empty()) st = coherence(o, meta, model, bound, npmi);
  // Inference reads a background topic's words into the other topics; the
  // page shows the topics' own words.
  kernel::TopicModel inferred = model;
  // Changes the copy in place; model has to stay unmixed for the page data at the end.
  engine::CountModel::mix_background(inferred, meta.background_share.value_or(0));
  RankedDocs ranked;
  // The block frees the posterior and the reader before the trends go through the corpus again.
  if (st.is_ok() && !o.texts.empty()) {
    kernel::TopicPosterior posterior(inferred, engine::kDefaultInferMode, meta.window);
    DocSource source;
    st = source.open_ids(o.corpus, bound);
    if (st.is_ok())
      st = rank_docs(posterior, source, static_cast<size_t>(o.docs), eval::DocOrder(o.min_words), false,
                     ranked);
    // Texts are fetched after the ranking, when it is known which lines are wanted: with 20 topics
    // and --docs 5 that is at most 100 of them, however long the corpus.
    if (st.is_ok()) st = attach_texts(o.texts, ranked);
  }
  report::TrendTable trends;
  if (st.is_ok() && !o.groups.empty()) {
    report::Bin bin = report::Bin::automatic;
    report::parse_bin(o.bin, bin);
    // Uses the mixed copy like the ranking above, so both rest on the same view of the topics. The
    // corpus is opened anew by its path.
    st = corpus_trends(o.model_dir, meta, inferred, o.vocab, o.corpus, o.groups, bin, trends);
  }
  // The one exit for all failures above; nothing has been written up to here.
  if (!st.is_ok()) return st;
  report::Contents c;
  // Made absolute so that the page still tells which model it shows when it is opened from another
  // directory.
  c.model = store::absolute_path(o.model_dir);
  c.top = o.top;
  c.docs_per_topic = o.docs;
  c.background_topic = meta.background_topic;
  if (!o.corpus.empty()) c.npmi = std::move(npmi);
  if (!o.texts.empty()) {
    // Set even if no document was listed, which keeps an empty result apart from a run without
    // --texts.
    c.docs.emplace();
    for (const auto& list : ranked.lists) {
      // Added before the documents, so a topic with none still takes its place and the position in
      // the list remains the topic's.
      c.docs->emplace_back();
      for (const TopicDoc& d : list) c.docs->back().push_back({d.doc, d.p, d.text});
    }
  }
  if (!o.groups.empty()) c.trends = std::move(trends);
  if (!o.tune.empty()) c.tune = std::move(tune);
  // Passes model, not inferred, so the page shows the topics' own word probabilities. The status
  // of the write becomes that of the command.
  return report::write_report(o.output, report::report_data(model, vocab.words(), c));
}

}  // namespace btm_cli
