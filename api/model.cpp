/*
 * Trains, stores and queries a topic model. Documents of each kind become a corpus of word ids
 * first: fit() builds the vocabulary for text and tokens, while later queries go through
 * Impl::to_ids() and the vocabulary already there. fit(), load() and from_state() fill a new Impl
 * and hand it to the caller's model as their last step, so a failure leaves that model unchanged.
 * Inference and likelihoods read Impl::scored(), which may mix in a background topic; word lists
 * and coherence read the model as it was estimated.
 */
#include "api/model.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <random>

#include "api/run_meta.h"
#include "api/tune.h"
#include "engine/count_model.h"
#include "engine/inferencer.h"
#include "engine/memory_check.h"
#include "engine/sampler_kind.h"
#include "engine/trainer.h"
#include "eval/coherence.h"
#include "eval/heldout.h"
#include "eval/term_likelihood.h"
#include "eval/top_docs.h"
#include "eval/top_words.h"
#include "kernel/corpus.h"
#include "kernel/infer_mode.h"
#include "kernel/topic_model.h"
#include "kernel/topic_posterior.h"
#include "report/report_data.h"
#include "report/trend_groups.h"
#include "report/trend_table.h"
#include "store/checksum.h"
#include "store/corpus_digest.h"
#include "store/input_file.h"
#include "store/model_dir.h"
#include "store/model_format.h"
#include "store/model_meta.h"
#include "text/draft_docs.h"
#include "text/index_settings.h"
#include "text/model_vocab.h"
#include "text/stop_words.h"
#include "text/text_ids.h"
#include "text/tokenizer.h"
#include "text/vocab_builder.h"
#include "text/vocabulary.h"
#include "text/word_splitter.h"

namespace btm {

using base::Status;

// One Impl is filled completely and then swapped in as a whole. Code outside it treats it as
// constant from then on, which is what lets scored() keep its result.
struct Model::Impl {
  // K is 0 until a fit or a load fills it, and that is the test for "not fitted". p(w|z) lies row
  // by row: word w of topic k is at k * W + w.
  kernel::TopicModel model;
  // The counts behind `model` when they are known (a fit, or a load of a
  // model saved binary): a save writes from them, in the form that the size
  // rule of store/model_format.h picks, as btm-cli train does. Without
  // them (a load of a text model) a save writes the text of `model`.
  std::optional<engine::CountModel> counts;
  std::optional<text::Vocabulary> vocab;  // none: a model of word ids
  store::ModelMeta meta;
  // One value per iteration after a tracked fit, else the final value alone; empty when a loaded
  // record holds none.
  std::vector<double> log_likelihood;

  // The model as inference and likelihoods read it: with a background
  // topic its words mixed into the other topics (CountModel::mix_background),
  // made at the first call; else `model` itself.
  const kernel::TopicModel& scored() const {
    // A share that is absent, 0 or NaN returns `model` itself, so no second copy of the tables is
    // made.
    if (!meta.background_share || !(*meta.background_share > 0)) return model;
    // The method is const and may run in several threads at once: call_once lets one of them build
    // `mixed` while the others wait. The mix is not built again, so `model` and the share must not
    // change after the first call.
    std::call_once(mixed_once, [this] {
      mixed = model;
      engine::CountModel::mix_background(mixed, *meta.background_share);
    });
    return mixed;
  }
  // Empty until scored() needs it, then as large as `model`, which stays as it was.
  mutable kernel::TopicModel mixed;
  // A once_flag can be neither copied nor moved, so an Impl can't be either; models change hands
  // through the pointer to it.
  mutable std::once_flag mixed_once;

  // The documents as ids of this model: text and tokens through the
  // vocabulary (unknown words dropped), ids checked against W; a usage
  // error for a model not fitted.
  Status to_ids(const Documents& docs, kernel::Corpus& out) const;
};

namespace {

// Calls `f` with each document's tokens in order: text split by `words`
// one document at a time, token lists as they are (never copied); with
// `phrases`, the splitter's phrases are joined in both.
template <class F>
void for_each_token_list(const Documents& docs, text::WordSplitter& words, bool phrases, F f) {
  // With no phrases in the splitter there is nothing to join, and turning the flag off here spares
  // token lists the copy made below.
  phrases = phrases && words.has_phrases();
  if (docs.kind == Documents::Kind::tokens && !phrases) {
    for (const auto& d : docs.tokens) f(d);
    return;
  }
  // One buffer serves all the documents, so `f` must copy what it wants to keep: the next document
  // overwrites it.
  std::vector<std::string> split;
  if (docs.kind == Documents::Kind::tokens) {
    for (const auto& d : docs.tokens) {
      // join_phrases() works in place and the caller's documents are const, so it gets a copy.
      split = d;
      words.join_phrases(split);
      f(split);
    }
    return;
  }
  // Word ids must not come here: their `texts` is empty, so `f` would not be called at all. Both
  // callers handle ids before this.
  for (const std::string& t : docs.texts) {
    if (phrases) words.split(t, split);
    else words.tokens(t, split);
    f(split);
  }
}

// Stops at the first negative id and names its place, counted from 0: {{4, 0}, {2, -1}} is refused
// at document 1, position 1. It must run before id_corpus(), which takes the ids unchecked.
Status check_ids(const Documents& docs) {
  for (size_t d = 0; d < docs.ids.size(); ++d)
    for (size_t i = 0; i < docs.ids[d].size(); ++i)
      if (docs.ids[d][i] < 0)
        return Status::usage("document " + std::to_string(d) + ", position " + std::to_string(i) +
                             ": the word id " + std::to_string(docs.ids[d][i]) + " is negative");
  return Status::ok();
}

// Token documents become a vocabulary file's words, one a line with tabs
// between the fields: a token holding a tab or a line break could not be
// read back.
Status check_tokens(const Documents& docs) {
  // Text needs no such check from fit(), which calls this for token lists alone. Like check_ids(),
  // it reports the first bad place, counted from 0.
  for (size_t d = 0; d < docs.tokens.size(); ++d)
    for (size_t i = 0; i < docs.tokens[d].size(); ++i)
      if (docs.tokens[d][i].find_first_of("\t\n\r") != std::string::npos)
        return Status::usage("document " + std::to_string(d) + ", position " + std::to_string(i) +
                             ": the token \"" + store::shown(docs.tokens[d][i]) +
                             "\" holds a tab or a line break, which a vocabulary file cannot hold");
  return Status::ok();
}

// Empty documents are added too, so document d of the corpus is document d of the input.
kernel::Corpus id_corpus(const Documents& docs) {
  kernel::Corpus corpus;
  for (const auto& d : docs.ids) corpus.add_doc(d);
  return corpus;
}

// The vocabulary and the corpus of text or token documents, by index's
// rules; `tokens` is the number of all their tokens (0: every document is
// empty).
Status index_docs(const Documents& docs, const VocabularySettings& ix, kernel::Corpus& corpus,
                  text::IndexSettings& settings, text::Vocabulary& vocab, long long& tokens) {
  text::DocLimit limit;
  Status st = text::parse_max_df(ix.max_df, limit, "max_df");
  if (!st.is_ok()) return st;
  // Refused before any document is read, as the search for phrases is part of the draft below.
  if (ix.phrases && docs.kind == Documents::Kind::tokens)
    return Status::usage("phrases are found in documents of text, not in token lists");
  text::StopWords stop;
  text::WordSplitter words(ix.tokenizer, ix.numbers, ix.emoji);
  // Stop words are read with the same splitter as the documents, so both follow one set of
  // tokenizer rules. The words listed in the settings are added to those from the defaults and the
  // file.
  st = text::StopWords::from_options(ix.no_default_stopwords, ix.stopwords_file, words, stop);
  if (!st.is_ok()) return st.prefixed("stopwords: ");
  for (const std::string& w : ix.stopwords) stop.add_text(w, words);
  text::VocabBuilder builder(stop, ix.min_length, keeps_emoji(ix));
  text::DraftDocs draft(builder, stop, ix.min_length, ix.phrases);
  // Phrases are off here because the splitter has none yet: `draft` finds them from the plain
  // tokens of all the documents.
  for_each_token_list(docs, words, false, [&](const std::vector<std::string>& d) { draft.add_doc(d); });
  // Must follow the last add_doc() and come before the builder is read: the token total, the
  // vocabulary and the document ends below all rely on the finished draft.
  const text::Phrases phrases = draft.finish(ix.phrase_words, ix.phrase_min_count, ix.phrase_threshold);
  tokens = builder.all_tokens();
  std::vector<int> new_id;
  // Fills new_id, which is indexed by the builder's own token ids: an entry of 0 or more is the
  // word's id in the vocabulary, a negative one marks a word that the limits dropped.
  vocab = builder.build(ix.min_count, ix.min_df, limit, static_cast<size_t>(ix.max_vocab), new_id);
  std::vector<int> ws;
  size_t begin = 0;
  // The builder keeps the tokens of all documents in one array, and ends() says where each
  // document stops. With ends of 3, 3 and 5 the documents take tokens 0 to 2, none, and 3 to 4. A
  // document left without words is still added, which keeps the numbering.
  for (size_t end : builder.ends()) {
    ws.clear();
    for (size_t i = begin; i < end; ++i)
      if (new_id[builder.tokens()[i]] >= 0) ws.push_back(new_id[builder.tokens()[i]]);
    corpus.add_doc(ws);
    begin = end;
  }
  settings = index_record(ix, stop.size(), "", static_cast<long long>(docs.size()), phrases);
  return Status::ok();
}

}  // namespace

Status Model::Impl::to_ids(const Documents& docs, kernel::Corpus& out) const {
  // Clears `out` first, so after an error it holds no documents of an earlier call. On success it
  // has one document per input document, in the same order; transform(), top_documents() and the
  // groups of trends() depend on that.
  out = kernel::Corpus();
  if (model.K == 0) return Status::usage("the model is not fitted");
  if (docs.kind == Documents::Kind::ids) {
    Status st = check_ids(docs);
    if (!st.is_ok()) return st;
    out = id_corpus(docs);
    // The largest id is enough to check them all, since check_ids() has already refused negative
    // ones. With W = 100 an id of 99 passes and 100 is refused.
    if (out.max_id() >= model.W)
      return Status::usage("the word id " + std::to_string(out.max_id()) +
                           " is outside the model's vocabulary: ids lie in 0.." +
                           std::to_string(model.W - 1));
    return Status::ok();
  }
  // Text is split as the model's was: its rule and phrases (rule 1 for a
  // model that recorded none). Token lists need no splitting: only text is
  // refused by a rule this build does not have.
  text::WordSplitter splitter;
  Status st = text::WordSplitter::of_json(meta.tokenizer, "the model's tokenizer settings: ", splitter);
  if (!st.is_ok() && docs.kind == Documents::Kind::text)
    return Status::usage(st.message() + "; give the documents as token lists, split as the model's were");
  // Without a vocabulary only documents without words can be read.
  bool words = false;
  std::vector<int> ws;
  for_each_token_list(docs, splitter, true, [&](const std::vector<std::string>& d) {
    // Remembers whether any document had a word, as the error for a missing vocabulary is decided
    // after the loop.
    words = words || !d.empty();
    if (vocab) vocab->map(d, ws);
    // Without a vocabulary an empty document goes in, so that a set of empty documents passes with
    // its count intact.
    out.add_doc(vocab ? ws : std::vector<int>());
  });
  if (!vocab && words)
    return Status::usage(std::string("the model has no vocabulary (it was trained on word ids), so its "
                                     "documents must be word ids, not ") +
                         kind_name(docs.kind));
  return Status::ok();
}

Model::Model() : impl_(std::make_unique<Impl>()) {}
// Defined here, where Impl is complete: the header only declares it, and unique_ptr needs the full
// type to delete it.
Model::~Model() = default;
// The model moved from is left with a null impl_. It can be assigned to or destroyed, and fitted()
// returns false for it.
Model::Model(Model&&) noexcept = default;
Model& Model::operator=(Model&&) noexcept = default;

// Checks the settings, builds the corpus, checks sizes and memory, runs the chain, then records
// the run. The cheap checks come first, so a bad call fails before any large table is allocated.
Status Model::fit(const Documents& docs, const FitSettings& a, const VocabularySettings& ix, Model& result,
                  const FitControl& control) {
  Status st = validate(a);
  if (st.is_ok()) st = validate(ix);
  if (!st.is_ok()) return st;
  engine::Sampler sampler = engine::Sampler::exact;
  engine::parse_sampler(a.sampler, sampler);
  const int threads = thread_count(a.n_threads);
  if (docs.size() == 0) return Status::usage("docs holds no document");
  auto out = std::make_unique<Impl>();
  kernel::Corpus corpus;
  std::string tokenizer;  // the tokenizer's settings, for text
  long long W = 0;
  if (docs.kind == Documents::Kind::ids) {
    st = check_ids(docs);
    if (!st.is_ok()) return st;
    corpus = id_corpus(docs);
    if (corpus.tokens() == 0) return Status::usage("docs holds no word: every document is empty");
    const long long top = corpus.max_id();
    // A largest id of 7 gives W = 8 by default. A vocab_size of 10 keeps room for ids 8 and 9,
    // which these documents do not use, and one of 5 is refused below.
    W = a.vocab_size.value_or(top + 1);
    if (top >= W)
      return Status::usage("the word id " + std::to_string(top) +
                           " is outside the vocabulary: ids lie in 0.." + std::to_string(W - 1) +
                           " (vocab_size " + std::to_string(W) + ")");
  } else {
    if (docs.kind == Documents::Kind::tokens) st = check_tokens(docs);
    if (!st.is_ok()) return st;
    out->vocab.emplace();
    text::IndexSettings settings;
    long long tokens = 0;
    st = index_docs(docs, ix, corpus, settings, *out->vocab, tokens);
    // Comes before the test of W, so that documents with no tokens at all get a different message
    // from documents whose words were all removed by the limits.
    if (st.is_ok() && tokens == 0) st = Status::usage("docs holds no word: every document is empty");
    if (st.is_ok() && a.vocab_size)
      st = Status::usage("vocab_size is for documents of word ids; text and tokens build a vocabulary");
    if (!st.is_ok()) return st;
    W = static_cast<long long>(out->vocab->size());
    if (W == 0)
      return Status::usage(
          "no word is left after the stop words, min_length, min_count, min_df, max_df and "
          "max_vocab: the vocabulary is empty");
    // Token lists were not split by the tokenizer, so its settings do not
    // describe them.
    if (docs.kind == Documents::Kind::text) tokenizer = settings.json();
  }
  // W is a long long, so the product is not limited to the range of int: 50000 topics by 50000
  // words make 2500000000 cells, more than a 32-bit int holds.
  if (W * a.n_topics > engine::kMaxCountCells)
    return Status::usage("the model would have " + std::to_string(a.n_topics) + " x " + std::to_string(W) +
                         " counts, too many");
  // A finite beta can still overflow here: 1e305 times 10000 words is past the largest double and
  // becomes infinity.
  if (!std::isfinite(a.beta * static_cast<double>(W)))
    return Status::usage("beta is too large for the vocabulary");
  // Without a seed one is drawn at random. The same value goes to the trainer and into the record,
  // so such a run can be repeated from its own record.
  const uint32_t seed = a.seed ? static_cast<uint32_t>(*a.seed)
                               : static_cast<uint32_t>(std::random_device()());
  // These values are matched to the fields of TrainConfig by position, so their order counts.
  engine::TrainConfig cfg{a.n_topics, static_cast<int>(W), a.alpha, a.beta, a.window, seed, threads};
  cfg.sampler = sampler;
  cfg.mh_steps = a.mh_steps;
  cfg.optimize_every = a.optimize_priors;
  cfg.optimize_burn_in = a.optimize_burn_in;
  cfg.background = a.background;
  cfg.background_share = a.background_share;
  // The layout comes before the memory check, so that the check sees the configuration the trainer
  // will get.
  engine::choose_memory_layout(cfg, corpus, false);
  const std::string shortfall = engine::memory_shortfall(cfg, corpus, false);
  if (!shortfall.empty()) return Status::memory("fitting " + shortfall);

  uint64_t terms = 0;
  double final_ll = 0, learned_beta = a.beta;
  {
    // The trainer lives in this block alone and its tables are freed at the end of it. What is
    // needed later (the terms, the learned beta, the estimate, the counts and the last likelihood)
    // must be taken out before then.
    engine::Trainer trainer(corpus, cfg);
    trainer.set_stop_flag(control.stop);
    trainer.initialize();
    terms = trainer.terms();
    if (control.progress) control.progress(0, a.n_iter, terms);
    auto stopped = [&] { return control.stop && control.stop->load(); };
    for (int it = 1; it <= a.n_iter; ++it) {
      // Checked on both sides of the sweep: before it to avoid starting one in vain, after it
      // because the trainer watches the same flag and may have left the sweep unfinished. Such a
      // sweep adds no likelihood and reports no progress.
      if (stopped()) return Status::data("stopped");
      trainer.sweep();
      if (stopped()) return Status::data("stopped");
      if (a.track_likelihood) out->log_likelihood.push_back(trainer.log_likelihood_per_term());
      if (control.progress) control.progress(it, a.n_iter, terms);
    }
    trainer.release_threads();  // their count tables are not needed any more
    learned_beta = trainer.beta();
    out->model = trainer.estimate();
    const engine::CountModel view = trainer.count_model();
    // The counts are copied into an object of their own, shared by pointer, so that they outlive
    // the trainer and save() can write from them.
    out->counts.emplace(std::make_shared<const engine::TopicCounts>(view.counts()), view.K(), view.W(),
                        view.alpha(), view.beta(), view.background());
    // With tracking on, the last value is already known and is not computed twice. With n_iter = 0
    // the list is empty, so back() would be invalid and the likelihood of the initial state is
    // computed instead.
    final_ll = a.track_likelihood && a.n_iter > 0 ? out->log_likelihood.back()
                                                  : trainer.log_likelihood_per_term();
  }
  if (!a.track_likelihood) out->log_likelihood.assign(1, final_ll);

  // The interval passed here is at least 1 even for a fit of no iterations; the true number done
  // is set on its own just below.
  out->meta = run_meta(cfg, seed, a.n_iter, std::max(1, a.n_iter), static_cast<long long>(corpus.docs()),
                       static_cast<long long>(corpus.tokens()), terms);
  out->meta.iterations_done = a.n_iter;
  // Recorded only when the priors were optimized; otherwise the beta of the settings is the one in
  // use.
  if (out->meta.optimize_priors > 0) out->meta.beta_learned = learned_beta;
  out->meta.corpus_digest = store::hex64(store::corpus_digest(corpus));
  out->meta.log_likelihood = final_ll;
  out->meta.tokenizer = tokenizer;
  // The first change to the caller's model. Each return above leaves it as it was, and a model
  // that was fitted before can be passed in again.
  result.impl_ = std::move(out);
  return Status::ok();
}

// The record is read first, since the later steps take the sizes and the list of files from it.
// Each step runs only if those before it succeeded, and one return below reports the first error.
Status Model::load(const std::string& dir, Model& result) {
  auto out = std::make_unique<Impl>();
  Status st = store::read_meta(dir, out->meta);
  std::shared_ptr<engine::TopicCounts> counts;
  if (st.is_ok()) st = store::load_model(dir, out->meta, out->model, &counts);
  // A null pointer means the directory gave no counts, and the model is later saved as text.
  if (st.is_ok() && counts)
    out->counts.emplace(std::move(counts), out->meta.topics, out->meta.vocab_size, out->meta.alpha,
                        out->meta.model_beta());
  if (st.is_ok() && out->meta.extra(store::kVocabRole)) {
    out->vocab.emplace();
    st = text::model_vocabulary(dir, out->meta, "", *out->vocab);
    // Word ids index both the rows of p(w|z) and the vocabulary. With fewer words than vocab_size,
    // looking up the name of a high id would run past the end of the list.
    if (st.is_ok() && out->vocab->size() != static_cast<size_t>(out->meta.vocab_size))
      st = Status::data(dir + ": the model's vocabulary holds " + std::to_string(out->vocab->size()) +
                        " words, its vocab_size is " + std::to_string(out->meta.vocab_size));
  }
  if (!st.is_ok()) return st;
  if (out->meta.log_likelihood) out->log_likelihood.push_back(*out->meta.log_likelihood);
  result.impl_ = std::move(out);
  return Status::ok();
}

Status Model::save(const std::string& dir) const {
  if (!fitted()) return Status::usage("the model is not fitted");
  // As a train writes it: never while a train writes there, and after
  // finishing what a killed save left.
  store::DirLock train_lock;
  // The lock object lives until the function returns, so it spans the save_model() calls below.
  // Taking it in a smaller scope would let another writer in between.
  Status st = store::prepare_model_dir(dir, train_lock);
  if (!st.is_ok()) return st;
  std::vector<store::ExtraFile> extras;
  if (impl_->vocab) extras.push_back(text::vocab_extra(*impl_->vocab));
  // After from_state() or a load of a text model there are no counts, and the probabilities
  // themselves are written.
  if (!impl_->counts) return store::save_model(dir, impl_->model, impl_->meta, extras);
  // Counts with a background topic are written as text whatever their size; the size rule decides
  // for the others.
  const bool binary = !impl_->counts->background() &&
                      store::saves_binary(store::ModelFormat::automatic, impl_->meta.topics,
                                          impl_->meta.vocab_size);
  return store::save_model(dir, *impl_->counts, binary, impl_->meta, extras);
}

Status Model::state(ModelState& out) const {
  if (!fitted()) return Status::usage("the model is not fitted");
  // Starts from an empty state, so that words left from an earlier call do not stay in `out` when
  // this model has no vocabulary.
  out = ModelState();
  // The record of the run, not of files (the state is no model
  // directory): model.json's format 1, which has no file records.
  nlohmann::json meta = store::to_json(impl_->meta);
  meta.erase("files");
  meta["format_version"] = 1;
  out.meta = meta.dump();
  out.has_vocabulary = impl_->vocab.has_value();
  if (impl_->vocab) {
    out.words = impl_->vocab->words();
    out.counts = impl_->vocab->counts();
  }
  out.pz = impl_->model.pz;
  out.pw_z = impl_->model.pw_z;
  out.log_likelihood = impl_->log_likelihood;
  return Status::ok();
}

// Takes nothing in the state on trust: the record is parsed, then the sizes, the values and the
// vocabulary are checked against it before anything is kept. The counts are not part of a state,
// so the new model has none.
Status Model::from_state(const ModelState& state, Model& result) {
  auto out = std::make_unique<Impl>();
  // The last argument turns exceptions off: bad JSON comes back as a discarded value and is
  // reported as a Status.
  const nlohmann::json j = nlohmann::json::parse(state.meta, nullptr, false);
  if (j.is_discarded()) return Status::data("the model's state: its record is not JSON");
  Status st = store::meta_from_json(j, out->meta, "the model's state: ");
  if (!st.is_ok()) return st;
  const long long K = out->meta.topics, W = out->meta.vocab_size;
  // Later code finds p(w|z) at k * W + w with no range check, so the sizes must match exactly: K =
  // 2 and W = 3 need 2 and 6 values.
  if (static_cast<long long>(state.pz.size()) != K || static_cast<long long>(state.pw_z.size()) != K * W)
    return Status::data("the model's state: p(z) or p(w|z) does not have the recorded K = " +
                        std::to_string(K) + " and W = " + std::to_string(W));
  for (const std::vector<double>* v : {&state.pz, &state.pw_z})
    for (double x : *v)
      if (!(x > 0) || !std::isfinite(x)) return Status::data("the model's state: a value is not positive");
  if (state.has_vocabulary) {
    out->vocab.emplace();
    st = text::Vocabulary::of_words(state.words, state.counts, *out->vocab);
    if (!st.is_ok()) return st.prefixed("the model's state: ");
    if (static_cast<long long>(out->vocab->size()) != W)
      return Status::data("the model's state: the vocabulary holds " + std::to_string(out->vocab->size()) +
                          " words, W is " + std::to_string(W));
  }
  out->model.K = static_cast<int>(K);
  out->model.W = static_cast<int>(W);
  out->model.pz = state.pz;
  out->model.pw_z = state.pw_z;
  out->log_likelihood = state.log_likelihood;
  result.impl_ = std::move(out);
  return Status::ok();
}

// False both for a model that was moved from, which has no impl_, and for one that was never
// filled, where K is 0.
bool Model::fitted() const { return impl_ && impl_->model.K > 0; }
ModelInfo Model::info() const {
  const store::ModelMeta& m = impl_->meta;
  // The values fill ModelInfo by position, so this list and the fields of that struct must keep
  // the same order. Neighbours of one type, such as the two optimize values, could be swapped
  // without an error from the compiler.
  return {m.topics,
          m.vocab_size,
          m.alpha,
          m.beta,
          m.window,
          m.iterations_done,
          m.seed,
          m.threads,
          engine::sampler_name(m.sampler),
          m.sampler == engine::Sampler::mh ? m.mh_steps : 0,
          m.optimize_priors,
          m.optimize_burn_in,
          m.model_beta(),
          m.background_topic.value_or(-1),
          m.background_share.value_or(0),
          m.documents,
          m.tokens,
          m.terms};
}
// This and the other getters that return a reference or a pointer give access to the Impl itself:
// what they return ends when the model is destroyed or is given a new fit or load.
const std::vector<double>& Model::topic_prior() const { return impl_->model.pz; }
const std::vector<double>& Model::topic_word() const { return impl_->model.pw_z; }
const std::vector<std::string>* Model::vocabulary() const {
  return impl_->vocab ? &impl_->vocab->words() : nullptr;
}
const std::vector<double>& Model::log_likelihood() const { return impl_->log_likelihood; }

// The mode, the threads and the documents are checked before `out` is touched, so a failed call
// leaves the caller's values in place.
Status Model::transform(const Documents& docs, const std::string& mode_name, int n_threads,
                        std::vector<double>& out) const {
  if (!fitted()) return Status::usage("the model is not fitted");
  kernel::InferMode mode;
  if (!kernel::parse_infer_mode(mode_name, mode))
    return Status::usage("mode must be " + kernel::infer_mode_list("\"") + ", not \"" + mode_name + "\"");
  Status st = validate_threads(n_threads);
  if (!st.is_ok()) return st;
  const int threads = thread_count(n_threads);
  kernel::Corpus corpus;
  st = impl_->to_ids(docs, corpus);
  if (!st.is_ok()) return st;
  const int K = impl_->model.K;
  // Room for one row of K values per document: with K = 20, document 3 has entries 60 to 79.
  out.assign(corpus.docs() * static_cast<size_t>(K), 0.0);
  engine::Inferencer(impl_->scored(), mode, impl_->meta.window).infer_all(corpus, threads, out.data());
  return Status::ok();
}

// Needs no test of its own for an unfitted model, as to_ids() makes it. The sizes are read after
// the mapping, when unknown words are already gone.
Status Model::known_words(const Documents& docs, std::vector<long long>& out) const {
  kernel::Corpus corpus;
  Status st = impl_->to_ids(docs, corpus);
  if (!st.is_ok()) return st;
  out.resize(corpus.docs());
  for (size_t d = 0; d < corpus.docs(); ++d) out[d] = static_cast<long long>(corpus.doc_size(d));
  return Status::ok();
}

Status Model::top_word_ids(int n, std::vector<std::vector<int>>& out) const {
  if (!fitted()) return Status::usage("the model is not fitted");
  if (n < 1) return Status::usage("n must be 1 or more, not " + std::to_string(n));
  // Ranks by the estimated p(w|z) and not by scored(), so that a background topic's words are not
  // mixed into the lists of the others.
  out = eval::all_top_words(impl_->model, n);
  return Status::ok();
}

Status Model::top_words(int n, std::vector<std::vector<std::pair<std::string, double>>>& out) const {
  std::vector<std::vector<int>> ids;
  Status st = top_word_ids(n, ids);
  if (!st.is_ok()) return st;
  out.assign(ids.size(), {});
  const int W = impl_->model.W;
  // The rows of p(w|z) are W long: with W = 5, word 3 of topic 2 is at 2 * 5 + 3 = 13.
  for (size_t k = 0; k < ids.size(); ++k)
    for (int w : ids[k])
      out[k].emplace_back(impl_->vocab ? impl_->vocab->word(w) : std::to_string(w),
                          impl_->model.pw_z[k * static_cast<size_t>(W) + static_cast<size_t>(w)]);
  return Status::ok();
}

Status Model::coherence(const Documents& docs, const std::string& measure, int top,
                        std::vector<double>& per_topic) const {
  if (!fitted()) return Status::usage("the model is not fitted");
  if (measure != "npmi" && measure != "umass")
    return Status::usage("measure must be \"npmi\" or \"umass\", not \"" + measure + "\"");
  // Coherence is a score of pairs of words, and a single word has no pair.
  if (top < 2) return Status::usage("top must be 2 or more, not " + std::to_string(top));
  kernel::Corpus corpus;
  Status st = impl_->to_ids(docs, corpus);
  if (!st.is_ok()) return st;
  const kernel::TopicModel& model = impl_->model;
  // The counter is given the top words of each topic at the start, so one pass over the documents
  // serves all topics and either measure.
  eval::CoherenceCounter counter(eval::all_top_words(model, top), model.W);
  for (size_t d = 0; d < corpus.docs(); ++d) counter.add_doc(corpus.doc_begin(d), corpus.doc_size(d));
  per_topic.assign(model.K, 0.0);
  for (int k = 0; k < model.K; ++k) {
    const std::optional<double> v = measure == "npmi" ? counter.npmi(k) : counter.umass(k);
    // A topic without a score becomes NaN and not 0, which would read as a real score.
    per_topic[k] = v ? *v : std::nan("");
  }
  return Status::ok();
}

Status Model::top_documents(const Documents& docs, int n, const std::string& mode_name,
                            std::vector<std::vector<std::pair<long long, double>>>& out) const {
  return top_documents(docs, n, mode_name, eval::kDefaultMinWords, out);
}

Status Model::top_documents(const Documents& docs, int n, const std::string& mode_name, int min_words,
                            std::vector<std::vector<std::pair<long long, double>>>& out) const {
  if (!fitted()) return Status::usage("the model is not fitted");
  if (n < 1) return Status::usage("n must be 1 or more, not " + std::to_string(n));
  if (min_words < 1) return Status::usage("min_words must be 1 or more, not " + std::to_string(min_words));
  kernel::InferMode mode;
  if (!kernel::parse_infer_mode(mode_name, mode))
    return Status::usage("mode must be " + kernel::infer_mode_list("\"") + ", not \"" + mode_name + "\"");
  kernel::Corpus corpus;
  Status st = impl_->to_ids(docs, corpus);
  if (!st.is_ok()) return st;
  const size_t K = static_cast<size_t>(impl_->model.K);
  // Holds p(z|d) for all documents at once, D * K doubles, so memory grows with both.
  std::vector<double> theta(corpus.docs() * K);
  engine::Inferencer(impl_->scored(), mode, impl_->meta.window)
      .infer_all(corpus, thread_count(0), theta.data());
  // One ranking per topic, each with room for n documents, so that the documents need not be
  // sorted in full for every topic. The order puts documents of min_words or more known words
  // first.
  std::vector<eval::TopDocs<>> tops(K, eval::TopDocs<>(static_cast<size_t>(n), eval::DocOrder(min_words)));
  for (size_t d = 0; d < corpus.docs(); ++d) {
    const long long words = static_cast<long long>(corpus.doc_size(d));
    // Each document is offered to each topic. With K = 3, document 2 has its value for topic 1 at
    // 2 * 3 + 1 = 7.
    for (size_t k = 0; k < K; ++k) tops[k].offer({theta[d * K + k], static_cast<long long>(d), words});
  }
  out.assign(K, {});
  for (size_t k = 0; k < K; ++k)
    for (const auto& e : tops[k].sorted()) out[k].emplace_back(e.key.doc, e.key.p);
  return Status::ok();
}

namespace {

// The share table of `docs` and their `groups`, the values checked and
// binned as btm-cli trends does.
Status trend_table(const kernel::TopicModel& m, int window, const kernel::Corpus& corpus,
                   const std::vector<std::string>& groups, const std::string& bin_name,
                   report::TrendTable& out) {
  report::Bin bin = report::Bin::automatic;
  if (!report::parse_bin(bin_name, bin))
    return Status::usage("bin must be \"auto\", \"day\", \"week\", \"month\" or \"year\", not \"" +
                         bin_name + "\"");
  // Groups are matched to documents by position alone, so the counts must agree. Documents without
  // known words count here too, as to_ids() keeps them.
  if (groups.size() != corpus.docs())
    return Status::usage("groups holds " + std::to_string(groups.size()) + " values for " +
                         std::to_string(corpus.docs()) + " documents: one group per document");
  report::Groups parsed;
  Status st = report::make_groups(groups, bin, "groups", parsed);
  if (!st.is_ok()) return st;
  // Uses the default inference mode, as report() does for its top documents, so the shares and the
  // lists on one page come from the same kind of p(z|d).
  kernel::TopicPosterior posterior(m, engine::kDefaultInferMode, window);
  report::TrendCounter counter(posterior, parsed);
  for (size_t d = 0; d < corpus.docs(); ++d) counter.add(d, corpus.doc_begin(d), corpus.doc_size(d));
  out = counter.table();
  return Status::ok();
}

}  // namespace

const char* Model::default_mode() { return kernel::infer_mode_name(engine::kDefaultInferMode); }

Status Model::trends(const Documents& docs, const std::vector<std::string>& groups, const std::string& bin,
                     Trends& out) const {
  if (!fitted()) return Status::usage("the model is not fitted");
  kernel::Corpus corpus;
  Status st = impl_->to_ids(docs, corpus);
  report::TrendTable t;
  // Runs only when the mapping succeeded; the check below then covers both steps, and `out` is
  // reset after it.
  if (st.is_ok()) st = trend_table(impl_->scored(), impl_->meta.window, corpus, groups, bin, t);
  if (!st.is_ok()) return st;
  out = Trends();
  out.time = t.time;
  out.bin = t.bin;
  out.groups = std::move(t.names);
  out.docs = std::move(t.docs);
  out.share = std::move(t.share);
  out.skipped = t.skipped;
  return Status::ok();
}

Status Model::report(const std::string& path, const Documents* docs, int top, int n_docs,
                     const std::string& name, const std::vector<std::string>* groups,
                     const std::string& bin) const {
  return report(path, docs, top, n_docs, name, groups, bin, eval::kDefaultMinWords);
}

// Gathers the contents of the page in `c` and writes in the last statement, so a bad argument or
// document is refused before the file is touched.
Status Model::report(const std::string& path, const Documents* docs, int top, int n_docs,
                     const std::string& name, const std::vector<std::string>* groups,
                     const std::string& bin, int min_words, const TuneResult* tune) const {
  if (!fitted()) return Status::usage("the model is not fitted");
  // The groups are read inside the block for documents below; without this check they would be
  // ignored in silence.
  if (groups && !docs) return Status::usage("groups need the documents they are the groups of");
  if (top < 1) return Status::usage("top must be 1 or more, not " + std::to_string(top));
  if (n_docs < 1) return Status::usage("n_docs must be 1 or more, not " + std::to_string(n_docs));
  const kernel::TopicModel& m = impl_->model;
  std::vector<std::string> words;
  if (impl_->vocab) words = impl_->vocab->words();
  else
    for (int w = 0; w < m.W; ++w) words.push_back(std::to_string(w));
  report::Contents c;
  c.model = name;
  c.top = top;
  c.docs_per_topic = n_docs;
  c.background_topic = impl_->meta.background_topic;
  if (tune) {
    // Tested before the pick is used as an index. It also refuses a result with no rows: a pick of
    // 0 is not below a size of 0.
    if (tune->pick >= tune->rows.size())
      return Status::usage("tune: its pick is row " + std::to_string(tune->pick) + " of " +
                           std::to_string(tune->rows.size()) + " rows");
    c.tune.emplace();
    for (const TuneRow& row : tune->rows)
      c.tune->points.push_back({row.topics, row.heldout_perplexity, row.npmi, row.diversity, row.seconds});
    // The pick arrives as a row index and is passed on as the K of that row: pick 1 of rows with
    // 10, 20 and 40 topics becomes 20.
    c.tune->pick = tune->rows[tune->pick].topics;
    c.tune->reason = tune->reason;
    Status st = report::check_tune_curve(*c.tune);
    if (!st.is_ok()) return Status::usage("tune: " + st.message());
  }
  if (docs) {
    kernel::Corpus corpus;
    Status st = impl_->to_ids(*docs, corpus);
    if (!st.is_ok()) return st;
    eval::CoherenceCounter counter = report::coherence_counter(m);
    for (size_t d = 0; d < corpus.docs(); ++d) counter.add_doc(corpus.doc_begin(d), corpus.doc_size(d));
    c.npmi = report::topic_npmi(counter, m.K);
    std::vector<std::vector<std::pair<long long, double>>> ranked;
    // Maps the documents a second time on its own. The numbers it returns are positions in `docs`,
    // which is why they can index the texts and tokens below.
    st = top_documents(*docs, n_docs, kernel::infer_mode_name(engine::kDefaultInferMode), min_words,
                       ranked);
    if (!st.is_ok()) return st;
    c.docs.emplace(m.K);
    for (int k = 0; k < m.K; ++k)
      for (const auto& [d, p] : ranked[k]) {
        std::string text;
        if (docs->kind == Documents::Kind::text) {
          // Shows the document as it was given, including the words that the vocabulary does not
          // hold.
          text = docs->texts[d];
        } else {
          const size_t n = docs->kind == Documents::Kind::tokens ? docs->tokens[d].size()
                                                                 : docs->ids[d].size();
          // Puts a space between the items and none at the ends: the ids 4, 0 and 7 become "4 0
          // 7".
          for (size_t i = 0; i < n; ++i) {
            if (i > 0) text += ' ';
            text += docs->kind == Documents::Kind::tokens ? docs->tokens[d][i]
                                                          : std::to_string(docs->ids[d][i]);
          }
        }
        (*c.docs)[k].push_back({d, p, text});
      }
    if (groups) {
      c.trends.emplace();
      st = trend_table(impl_->scored(), impl_->meta.window, corpus, *groups, bin, *c.trends);
      if (!st.is_ok()) return st;
    }
  }
  return report::write_report(path, report::report_data(m, words, c));
}

Status Model::perplexity(const Documents& docs, double& out) const {
  kernel::Corpus corpus;
  Status st = impl_->to_ids(docs, corpus);
  if (!st.is_ok()) return st;
  // The sum runs over the terms of all documents, so long documents weigh more; it is not a mean
  // of one value per document.
  eval::TermLikelihood::Sum sum;
  const eval::TermLikelihood likelihood(impl_->scored(), impl_->meta.window);
  for (size_t d = 0; d < corpus.docs(); ++d)
    likelihood.add_doc(corpus.doc_begin(d), corpus.doc_size(d), sum);
  // Without a term there is nothing to average. This is an error here, while heldout_perplexity()
  // returns its value in the same case.
  if (sum.terms == 0) return Status::usage("the documents hold no term: no document has two known words");
  out = sum.perplexity();
  return Status::ok();
}

// Works like perplexity(), with to_ids() refusing an unfitted model, but it passes the result on
// without a test for an empty sum. Callers should expect NaN next to an ok Status.
Status Model::heldout_perplexity(const Documents& docs, double& out) const {
  kernel::Corpus corpus;
  Status st = impl_->to_ids(docs, corpus);
  if (!st.is_ok()) return st;
  eval::HeldoutLikelihood::Sum sum;
  const eval::HeldoutLikelihood likelihood(impl_->scored(), impl_->meta.window);
  for (size_t d = 0; d < corpus.docs(); ++d)
    likelihood.add_doc(corpus.doc_begin(d), corpus.doc_size(d), sum);
  out = sum.perplexity();
  return Status::ok();
}

}  // namespace btm
