/*
 * Prints the topics with their top words and, with --docs, the documents that represent each of
 * them. run_topics carries one status through its steps, so after the first failure the later
 * steps are skipped and that error is what comes back. Without --docs it loads just the lists of
 * top words; with it, the whole model, which then ranks the documents of the chosen source. The
 * option checks come before any file is read, and output starts only once everything else has
 * succeeded.
 */
#include "cli/cmd_topics.h"

#include <iostream>

#include "cli/model_options.h"
#include "cli/option_checks.h"
#include "cli/topic_docs.h"
#include "cli/topic_table.h"
#include "engine/count_model.h"
#include "engine/inferencer.h"
#include "store/model_dir.h"
#include "text/model_vocab.h"
#include "text/vocabulary.h"

namespace btm_cli {

void add_topics_options(CLI::App& app, TopicsOptions& o) {
  add_model_dir_option(app, o.model_dir);
  add_model_vocab_option(app, o.vocab);
  app.add_option("--top,-n", o.top, "words shown per topic")
      ->capture_default_str()
      ->check(CLI::Range(1, 1000000));
  app.add_option("--format", o.format,
                 "text (aligned table), tsv or json; with --docs, tsv gives one line per listed "
                 "document instead of one per word")
      ->capture_default_str()
      ->check(CLI::IsMember({"text", "tsv", "json"}));
  app.add_option("--docs", o.docs,
                 "also list under each topic the N documents of --corpus that represent it: by "
                 "descending p(z|d), documents of fewer than --min-words known words after all "
                 "longer ones, by 0-based line number (equal values: lower line first; empty lines never)")
      ->type_name("N")
      ->check(CLI::Range(1, 1000000));
  // Records that the option was typed, which o.min_words cannot tell as it always holds a number;
  // check_doc_options then refuses it without --docs even when the value equals the default.
  add_min_words_option(app, o.min_words)->each([&o](const std::string&) { o.min_words_given = true; });
  CLI::Option* corpus = app.add_option("--corpus", o.corpus,
                                       "word ids, one document per line (- for standard input), for --docs")
                            ->type_name("FILE");
  // As this option excludes --corpus, run_topics can tell where the documents come from by whether
  // o.input is empty.
  app.add_option("--input", o.input,
                 "raw text instead, one document per line, read with the model's tokenizer settings and "
                 "vocabulary as infer --input reads it; the listed documents show as its lines")
      ->type_name("FILE")
      ->excludes(corpus);
  app.add_option("--texts", o.texts,
                 "the raw text that index turned into --corpus, line i for line i: show the listed "
                 "documents as text instead of ids")
      ->type_name("FILE");
  // No default is captured: o.mode stays empty unless given, so that check_doc_options can refuse
  // it without --docs. The help text names the default instead.
  app.add_option("--mode", o.mode,
                 "how p(z|d) is inferred for --docs, as infer --mode: " + kernel::infer_mode_list() +
                     " [default: " + kernel::infer_mode_name(engine::kDefaultInferMode) + "]")
      ->type_name("MODE")
      ->check(infer_modes());
}

namespace {

// The options of --docs that make sense only together.
base::Status check_doc_options(const TopicsOptions& o) {
  // This also refuses --texts beside --input, as o.corpus is empty then.
  if (!o.texts.empty() && (o.docs == 0 || o.corpus.empty()))
    return base::Status::usage("--texts needs --docs N and --corpus FILE");
  if (!o.corpus.empty() && o.docs == 0) return base::Status::usage("--corpus needs --docs N");
  if (!o.input.empty() && o.docs == 0) return base::Status::usage("--input needs --docs N");
  if (o.docs > 0 && o.corpus.empty() && o.input.empty())
    return base::Status::usage("--docs needs --corpus FILE or --input FILE, the documents to rank");
  if (!o.mode.empty() && o.docs == 0) return base::Status::usage("--mode needs --docs N");
  if (o.min_words_given && o.docs == 0) return base::Status::usage("--min-words needs --docs N");
  return base::Status::ok();
}

}  // namespace

base::Status run_topics(const TopicsOptions& o) {
  base::Status st = check_doc_options(o);
  kernel::InferMode mode = engine::kDefaultInferMode;
  const std::string mode_name = o.mode.empty() ? kernel::infer_mode_name(mode) : o.mode;
  if (st.is_ok() && !kernel::parse_infer_mode(mode_name, mode))
    st = base::Status::usage("--mode must be " + kernel::infer_mode_list() + ", not " + o.mode);
  store::ModelMeta meta;
  if (st.is_ok()) st = store::read_meta(o.model_dir, meta);
  // The top words alone need no rows of p(w|z); --docs infers from them.
  kernel::TopicModel model;
  std::vector<double> pz;
  store::TopWordLists top;
  if (st.is_ok())
    st = o.docs > 0 ? store::load_model(o.model_dir, meta, model)
                    : store::load_top_words(o.model_dir, meta, o.top, pz, top);
  text::Vocabulary vocab;
  if (st.is_ok()) st = model_vocabulary_for(o.model_dir, meta, o.vocab, vocab);
  if (!st.is_ok()) return st;
  // The rows are built before mix_background is given the same model below, so the table shows
  // p(w|z) as loaded, not as mixed for inference.
  auto rows = o.docs > 0 ? topic_rows(model, vocab, o.top)
                         : topic_rows(pz, top.ids, top.probs, [&vocab](int w) { return vocab.word(w); });
  mark_background(rows, meta.background_topic);
  DocColumn docs = DocColumn::none;
  if (o.docs > 0) {
    // Text read from a file shows as its own lines; from standard input,
    // which cannot be read twice, as ids.
    const std::string texts = !o.input.empty() && o.input != "-" ? o.input : o.texts;
    // With --input - the text is empty here, because --texts would have needed --corpus, so the
    // documents show as ids.
    docs = texts.empty() ? DocColumn::ids : DocColumn::text;
    // Inference reads a background topic's words into the other topics.
    engine::CountModel::mix_background(model, meta.background_share.value_or(0));
    // Must follow the mixing, so that inference works on the mixed words. The window is the one
    // the model was trained with.
    kernel::TopicPosterior posterior(model, mode, meta.window);
    RankedDocs ranked;
    const store::IdBound bound{meta.vocab_size, store::meta_path(o.model_dir)};
    const std::string vocab_name = o.vocab.empty()
                                       ? store::model_file_path(o.model_dir, store::ModelFile::vocab,
                                                                meta.topics)
                                       : o.vocab;
    DocSource source;
    st = o.input.empty() ? source.open_ids(o.corpus, bound)
                         : source.open_text(o.input, vocab, vocab_name, bound, o.model_dir, meta);
    if (st.is_ok())
      st = rank_docs(posterior, source, static_cast<size_t>(o.docs), eval::DocOrder(o.min_words),
                     docs == DocColumn::ids, ranked);
    if (st.is_ok()) st = source.check_vocabulary(o.model_dir, meta, o.vocab);
    if (st.is_ok() && docs == DocColumn::text) st = attach_texts(texts, ranked);
    if (!st.is_ok()) return st;
    // The lists are indexed by topic number while the rows are ordered by p(z), so the lookup goes
    // through r.topic: if topic 3 heads the table, its row takes lists[3], not lists[0].
    for (auto& r : rows) r.docs = std::move(ranked.lists[r.topic]);
  }
  if (o.format == "tsv") print_tsv(rows, std::cout, docs);
  else if (o.format == "json") print_json(rows, std::cout, docs);
  else print_text(rows, std::cout, docs);
  // Flushing before the stream is tested makes a failed write, such as on a full disk, show in the
  // returned status instead of being lost at exit.
  std::cout.flush();
  return std::cout ? base::Status::ok() : base::Status::data("cannot write to standard output");
}

}  // namespace btm_cli
