/*
 * Scores a trained model against documents: coherence, diversity and term likelihood over a
 * corpus, word perplexity over held-out documents, or both in one run. run_evaluate checks the
 * options, loads the model, opens the inputs, hands each DocSource to evaluate or
 * evaluate_heldout, and prints the results as text or JSON. Coherence and the words shown use the
 * topics as stored, while the likelihoods may read a copy with the background topic mixed in. One
 * Status runs through the steps: after a failure the later ones are skipped, and results are
 * printed only once all have passed.
 */
#include "cli/cmd_evaluate.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>
#include <iostream>
#include <optional>

#include "cli/doc_source.h"
#include "cli/model_options.h"
#include "engine/count_model.h"
#include "eval/coherence.h"
#include "eval/heldout.h"
#include "eval/term_likelihood.h"
#include "eval/top_words.h"
#include "store/corpus_reader.h"
#include "store/json_text.h"
#include "store/model_dir.h"
#include "text/model_vocab.h"
#include "text/vocabulary.h"

namespace btm_cli {

// Shown as the footer of the help, so a change to a computation or its limits has to be made here
// too. The numbers in it, such as the top 25, are plain text and do not follow the constants.
const char kEvaluateFormulas[] =
    "For each topic, w_1..w_N are its N most probable words; over the D non-empty documents\n"
    "of --corpus, D(w) counts the documents holding w and D(a,b) those holding both.\n"
    "  UMass     = mean over i<j of log((D(w_i,w_j) + 1) / D(w_i))   (pairs with D(w_i) = 0 left out)\n"
    "  NPMI      = mean over i<j of log(P(w_i,w_j) / (P(w_i) P(w_j))) / -log P(w_i,w_j),\n"
    "              P(w) = D(w)/D, P(a,b) = D(a,b)/D; -1 for a pair never together, 1 for one always together\n"
    "  diversity = distinct words among all topics' top 25 / (K * 25)   (top W if W < 25)\n"
    "Terms are generated as in training (pairs within the model's window, triples within 10):\n"
    "  p(b)      = sum_k p(z=k) * prod over the words w of b of p(w|z=k)\n"
    "  log-likelihood per term = (1/T) sum over the T terms of log p(b)\n"
    "  perplexity = exp(-log-likelihood per term)\n"
    "Means are over the topics that have a value.\n"
    "Held-out documents (--heldout) are scored by completion: in each document the words at even\n"
    "positions (0, 2, 4, ...) are the observed half, those at odd positions the held-out half.\n"
    "p(z|d) is inferred from the observed half alone, as infer --mode sum_b does: its terms as above,\n"
    "over the observed words in order (a single observed word w: p(z|d) proportional to p(z) * p(w|z)).\n"
    "Each held-out word w then scores\n"
    "  log p(w|d) = log sum_k p(z=k|d) * p(w|z=k)\n"
    "  held-out perplexity = exp(-(1/N) sum over the N held-out words of all documents of log p(w|d))\n"
    "Documents of fewer than 2 words are not scored.";

namespace {

// Figures from one pass over the corpus. umass, npmi and top are indexed by topic id, and order
// holds topic ids, so a printer walks order and looks the rest up by id. An empty optional is a
// topic without a value, which is not the same as a value of 0.
struct Evaluation {
  std::vector<int> order;  // topics by descending p(z)
  std::vector<std::optional<double>> umass, npmi;
  std::vector<std::vector<int>> top;
  std::optional<double> mean_umass, mean_npmi;
  double diversity = 0;
  long long docs = 0, nonempty = 0;
  uint64_t terms = 0;
  double loglik = 0, perplexity = 0;
};

struct HeldoutEvaluation {
  long long docs = 0;  // lines read
  eval::HeldoutLikelihood::Sum sum;
};

// Averages the topics that have a value: {-1, none, -3} gives -4 / 2 = -2, not -4 / 3. With no
// value at all the result is none, which prints as - or null.
std::optional<double> mean(const std::vector<std::optional<double>>& v) {
  double s = 0;
  int n = 0;
  for (const auto& x : v)
    if (x) s += *x, ++n;
  if (n == 0) return std::nullopt;
  return s / n;
}

// `m` the model's topics, `scored` the same as likelihoods read them.
base::Status evaluate(const EvaluateOptions& o, const store::ModelMeta& meta, const kernel::TopicModel& m,
                      const kernel::TopicModel& scored, DocSource& reader, Evaluation& e) {
  base::Status st = base::Status::ok();
  // The top words are fixed before any document is read, because the counter is built from them
  // and then counts in a single pass.
  e.top = eval::all_top_words(m, o.top);
  eval::CoherenceCounter coherence(e.top, m.W);
  const eval::TermLikelihood likelihood(scored, meta.window);
  eval::TermLikelihood::Sum loglik;
  std::vector<int> ws;
  // Both scorers are fed from the same pass, as standard input can be read just once. The loop
  // also ends on a failed read, which st tells apart from the end of the input.
  while (reader.next(ws, st)) {
    coherence.add_doc(ws.data(), ws.size());
    likelihood.add_doc(ws.data(), ws.size(), loglik);
  }
  if (!st.is_ok()) return st;
  // Pushed in topic order, so that the index in umass and npmi is the topic id.
  for (int k = 0; k < m.K; ++k) {
    e.umass.push_back(coherence.umass(k));
    e.npmi.push_back(coherence.npmi(k));
  }
  e.order = eval::topics_by_weight(m);
  e.mean_umass = mean(e.umass);
  e.mean_npmi = mean(e.npmi);
  // Diversity takes its own list of kDiversityTop words, so --top changes the coherence but not
  // this figure.
  e.diversity = eval::diversity(eval::all_top_words(m, eval::kDiversityTop));
  e.docs = reader.docs();
  e.nonempty = coherence.docs();
  e.terms = loglik.terms;
  e.loglik = loglik.per_term();
  e.perplexity = loglik.perplexity();
  return base::Status::ok();
}

base::Status evaluate_heldout(const store::ModelMeta& meta, const kernel::TopicModel& m, DocSource& reader,
                              HeldoutEvaluation& h) {
  // sum_b is the inference mode that the help states for the observed half; another mode here
  // would make the two disagree.
  const eval::HeldoutLikelihood likelihood(m, meta.window, kernel::InferMode::sum_b);
  base::Status st = base::Status::ok();
  std::vector<int> ws;
  while (reader.next(ws, st)) likelihood.add_doc(ws.data(), ws.size(), h.sum);
  if (!st.is_ok()) return st;
  h.docs = reader.docs();
  return base::Status::ok();
}

// JSON has no NaN or infinity, so a missing or non-finite figure is written as null and its key
// stays in place.
nlohmann::json value(const std::optional<double>& v) {
  return v && std::isfinite(*v) ? nlohmann::json(*v) : nlohmann::json(nullptr);
}

// The same rule for plain doubles: a log-likelihood of -710 per term makes the perplexity
// exp(710), which overflows to infinity and is written as null.
nlohmann::json value(double v) { return std::isfinite(v) ? nlohmann::json(v) : nlohmann::json(nullptr); }

nlohmann::json heldout_json(const EvaluateOptions& o, const HeldoutEvaluation& h) {
  return {{"file", heldout_name(o)},
          {"documents", h.docs},
          {"scored_documents", h.sum.documents},
          {"words", h.sum.words},
          {"log_likelihood_per_word", value(h.sum.per_word())},
          {"perplexity", value(h.sum.perplexity())}};
}

nlohmann::json corpus_json(const EvaluateOptions& o, const kernel::TopicModel& m,
                           const text::Vocabulary* vocab, const Evaluation& e) {
  nlohmann::json topics = nlohmann::json::array();
  // Topics are listed by descending p(z), so a reader must go by the topic field, not by the
  // position in the array.
  for (int k : e.order) {
    nlohmann::json t = {
        {"topic", k}, {"p_z", m.pz[k]}, {"umass", value(e.umass[k])}, {"npmi", value(e.npmi[k])}};
    if (vocab) {
      t["words"] = nlohmann::json::array();
      for (int w : e.top[k]) t["words"].push_back(vocab->word(w));
    }
    topics.push_back(t);
  }
  nlohmann::json j = {{"corpus", corpus_name(o)},
                      {"documents", e.docs},
                      {"nonempty_documents", e.nonempty},
                      {"terms", e.terms},
                      {"top", o.top},
                      {"topics", topics},
                      {"mean_umass", value(e.mean_umass)},
                      {"mean_npmi", value(e.mean_npmi)},
                      {"diversity", e.diversity},
                      {"log_likelihood_per_term", value(e.loglik)},
                      {"perplexity", value(e.perplexity)}};
  return j;
}

// The corpus's figures, with the held-out ones under "heldout"; only the
// latter when no corpus is given.
void print_json(const EvaluateOptions& o, const kernel::TopicModel& m, const text::Vocabulary* vocab,
                const Evaluation* e, const HeldoutEvaluation* h) {
  nlohmann::json j = e ? corpus_json(o, m, vocab, *e) : nlohmann::json::object();
  if (h) j["heldout"] = heldout_json(o, *h);
  std::cout << store::json_text(j) << '\n';
}

// Formats a figure for the text output, with - for a missing or non-finite one. fmt must take
// exactly one double; a plain double argument converts to the optional on the call.
std::string num(const char* fmt, const std::optional<double>& v) {
  if (!v || !std::isfinite(*v)) return "-";
  char buf[48];
  std::snprintf(buf, sizeof buf, fmt, *v);
  return buf;
}

// h.docs counts the lines read and sum.documents those scored, so the two differ when some
// documents are too short to split into halves.
void print_heldout_text(const EvaluateOptions& o, const HeldoutEvaluation& h) {
  std::cout << "held-out        " << heldout_name(o) << ": " << h.docs << " documents, " << h.sum.documents
            << " of them scored (2 words or more), " << h.sum.words << " held-out words\n";
  if (h.sum.words == 0)
    std::cout << "                no held-out word to score: no document has 2 words or more\n";
  else
    std::cout << "                log-likelihood " << num("%.4f", h.sum.per_word())
              << " per held-out word, perplexity " << num("%.6g", h.sum.perplexity()) << "\n";
}

// The corpus's summary, the held-out lines after it, then the topic table;
// only the held-out lines when no corpus is given.
void print_text(const EvaluateOptions& o, const kernel::TopicModel& m, const text::Vocabulary* vocab,
                const Evaluation* ep, const HeldoutEvaluation* h) {
  // h is dereferenced without a test: run_evaluate refuses a run with neither input, so a null ep
  // means that h is set.
  if (!ep) {
    print_heldout_text(o, *h);
    return;
  }
  const Evaluation& e = *ep;
  std::cout << "corpus          " << corpus_name(o) << ": " << e.docs << " documents (" << e.nonempty
            << " not empty), " << e.terms << " terms\n"
            << "coherence       top " << o.top << " words: UMass mean " << num("%.4f", e.mean_umass)
            << ", NPMI mean " << num("%.4f", e.mean_npmi) << "\n"
            << "diversity       " << num("%.4f", e.diversity) << " (distinct share of the top "
            << eval::kDiversityTop << " words)\n"
            << "log-likelihood  " << num("%.4f", e.loglik) << " per term\n"
            << "perplexity      " << num("%.6g", e.perplexity) << "\n";
  if (h) print_heldout_text(o, *h);
  std::cout << "\n"
            << "topic    p(z)     UMass     NPMI" << (vocab ? "  words" : "") << "\n";
  for (int k : e.order) {
    char buf[96];
    // The strings from num are temporaries that live until the end of this statement, long enough
    // for snprintf to read them. They are passed as %8s and %7s so that a - keeps the columns
    // aligned.
    std::snprintf(buf, sizeof buf, "%5d  %.4f  %8s  %7s", k, m.pz[k], num("%.4f", e.umass[k]).c_str(),
                  num("%.4f", e.npmi[k]).c_str());
    std::cout << buf;
    if (vocab) {
      std::cout << " ";
      for (int w : e.top[k]) std::cout << " " << vocab->word(w);
    }
    std::cout << '\n';
  }
}

}  // namespace

// The options are bound to o by reference and filled in when app parses, so o must outlive the
// parsing. An ids option and its raw-text twin exclude each other, which lets run_evaluate take
// whichever is not empty.
void add_evaluate_options(CLI::App& app, EvaluateOptions& o) {
  app.footer(kEvaluateFormulas);
  add_model_dir_option(app, o.model_dir);
  CLI::Option* corpus =
      app.add_option(
             "--corpus", o.corpus,
             "word ids, one document per line, for co-occurrence and likelihood (- for standard input)")
          ->type_name("FILE");
  app.add_option("--input", o.input,
                 "the corpus as raw text instead, one document per line, read with the model's tokenizer "
                 "settings and vocabulary as infer --input reads it")
      ->type_name("FILE")
      ->excludes(corpus);
  CLI::Option* heldout =
      app.add_option("--heldout", o.heldout,
                     "held-out word ids, one document per line, for per-word perplexity by document "
                     "completion; alone or with --corpus (- for standard input)")
          ->type_name("FILE");
  app.add_option("--heldout-input", o.heldout_input,
                 "the held-out documents as raw text instead, read as --input is")
      ->type_name("FILE")
      ->excludes(heldout);
  app.add_option("--vocab", o.vocab,
                 "vocabulary, to show each topic's top words and to read raw text [default: the model's "
                 "own, if it has one]")
      ->type_name("FILE");
  // The callback runs when --top is on the command line. The value alone could not show that,
  // since giving the default looks the same as giving nothing.
  app.add_option("--top,-n", o.top, "top words per topic for coherence")
      ->capture_default_str()
      ->check(CLI::Range(2, 100))
      ->each([&o](const std::string&) { o.top_given = true; });
  app.add_option("--format", o.format, "text (readable summary) or json (one JSON object)")
      ->capture_default_str()
      ->check(CLI::IsMember({"text", "json"}));
}

base::Status run_evaluate(const EvaluateOptions& o) {
  const bool has_corpus = !corpus_name(o).empty(), has_heldout = !heldout_name(o).empty();
  if (!has_corpus && !has_heldout)
    return base::Status::usage(
        "--corpus or --heldout is required (or both; --input and --heldout-input "
        "give them as raw text)");
  if (!has_corpus && o.top_given) return base::Status::usage("--top needs --corpus or --input");
  const bool text_input = !o.input.empty() || !o.heldout_input.empty();
  // Held-out ids alone neither show words nor need text mapped, so a vocabulary would have no use
  // and is refused.
  if (!has_corpus && !text_input && !o.vocab.empty())
    return base::Status::usage("--vocab needs --corpus, --input or --heldout-input");
  store::ModelMeta meta;
  base::Status st = store::read_meta(o.model_dir, meta);
  kernel::TopicModel model;
  if (st.is_ok()) st = store::load_model(o.model_dir, meta, model);
  // Words are shown when the model holds its vocabulary or --vocab is
  // given; raw text needs them.
  text::Vocabulary vocab;
  // meta is looked at only after a good read. The flag decides both whether the vocabulary is
  // loaded and whether the printers get one, so the two cannot drift apart.
  const bool words = !o.vocab.empty() || (st.is_ok() && meta.extra(store::kVocabRole)) || text_input;
  if (st.is_ok() && words) st = model_vocabulary_for(o.model_dir, meta, o.vocab, vocab);
  const std::string vocab_name =
      o.vocab.empty() ? store::model_file_path(o.model_dir, store::ModelFile::vocab, meta.topics) : o.vocab;
  // Both inputs are opened before either is read, so that standard input
  // named twice is refused before any work.
  const store::IdBound bound{meta.vocab_size, store::meta_path(o.model_dir)};
  DocSource corpus_reader, heldout_reader;
  // Raw text is mapped through vocab, so this must be called after the vocabulary is loaded.
  auto open = [&](DocSource& source, const std::string& ids, const std::string& text) {
    return text.empty() ? source.open_ids(ids, bound)
                        : source.open_text(text, vocab, vocab_name, bound, o.model_dir, meta);
  };
  if (st.is_ok() && has_corpus) st = open(corpus_reader, o.corpus, o.input);
  if (st.is_ok() && has_heldout) st = open(heldout_reader, o.heldout, o.heldout_input);
  Evaluation e;
  HeldoutEvaluation h;
  // Likelihoods read a background topic's words into the other topics;
  // coherence and the topics shown are the topics' own words.
  kernel::TopicModel mixed;
  // This test is what makes the dereference of background_share below valid; st comes first
  // because meta may not have been filled.
  const bool mixes = st.is_ok() && meta.background_share;
  if (mixes) {
    // Mixing changes the topics in place, so it works on a copy and model keeps the topics' own
    // words. The copy holds a second p(w|z) table until the run ends.
    mixed = model;
    engine::CountModel::mix_background(mixed, *meta.background_share);
  }
  const kernel::TopicModel& scored = mixes ? mixed : model;
  if (st.is_ok() && has_corpus) st = evaluate(o, meta, model, scored, corpus_reader, e);
  // This check comes after the documents have been read but before any output, so a failure here
  // discards the figures computed above.
  if (st.is_ok() && has_corpus) st = corpus_reader.check_vocabulary(o.model_dir, meta, o.vocab);
  if (st.is_ok() && has_heldout) st = evaluate_heldout(meta, scored, heldout_reader, h);
  if (st.is_ok() && has_heldout) st = heldout_reader.check_vocabulary(o.model_dir, meta, o.vocab);
  if (!st.is_ok()) return st;
  const text::Vocabulary* v = words ? &vocab : nullptr;
  const Evaluation* ep = has_corpus ? &e : nullptr;
  const HeldoutEvaluation* hp = has_heldout ? &h : nullptr;
  if (o.format == "json") print_json(o, model, v, ep, hp);
  else print_text(o, model, v, ep, hp);
  // Flushing first brings a buffered write error, such as a full disk, into the stream state
  // tested next.
  std::cout.flush();
  return std::cout ? base::Status::ok() : base::Status::data("cannot write to standard output");
}

}  // namespace btm_cli
