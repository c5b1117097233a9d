/*
 * Compares topic counts on one corpus and reports a table of scores with the K picked from them.
 * The options are checked first, then the whole corpus is read into memory as ids and copied with
 * the settings into a btm::TuneSettings run. btm::tune does the training and scoring, calling back
 * once a row is ready so that progress can go to standard error. The result is then rendered as
 * text or JSON and written to the output, which is opened only after tuning has succeeded. The
 * seed is settled once, before the split is counted and the models are trained.
 */
#include "cli/cmd_tune.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <random>

#include "cli/corpus_bound.h"
#include "cli/doc_source.h"
#include "cli/option_checks.h"
#include "cli/prior_options.h"
#include "store/file_identity.h"
#include "store/json_text.h"
#include "store/output_file.h"
#include "text/corpus_source.h"
#include "text/vocabulary.h"

namespace btm_cli {

// Each option writes straight into a field of o, so o must outlive the parsing of app. Captured
// defaults are the values o holds at the time of this call.
void add_tune_options(CLI::App& app, TuneOptions& o) {
  app.footer(
      "Holds out a share of the corpus's documents (--heldout-share, chosen by --seed), trains a\n"
      "model of each K of --topics on the rest with the same settings and seed, and shows per K:\n"
      "  heldout_perplexity  held-out perplexity per word of the held-out documents, by document\n"
      "                      completion as evaluate --heldout computes it\n"
      "  npmi                mean NPMI coherence of the topics' top 10 words over the training\n"
      "                      documents, as evaluate computes it\n"
      "  diversity           distinct words among all topics' top 25 / (K * 25), as evaluate\n"
      "  seconds             the training time\n"
      "With --restarts R, each K takes the best of R chains by training log-likelihood.\n"
      "Then the K it picks: the smallest K whose held-out perplexity is within 1% of the lowest\n"
      "(more topics than that hardly predict the held-out words better; too few predict them\n"
      "clearly worse).");
  app.add_option("--corpus", o.corpus, "word ids, one document per line (- for standard input)")
      ->type_name("FILE")
      ->required();
  app.add_option("--vocab", o.vocab, "vocabulary file of the ids; its size is the default --vocab-size")
      ->type_name("FILE");
  app.add_option("--vocab-size", o.vocab_size,
                 "vocabulary size W [default: the size of --vocab, else the largest id plus one]")
      ->check(CLI::Range(1, INT_MAX));
  // The delimiter splits one argument into several values, so 10,20,50 gives three entries, and
  // the range is checked for each of them. Repeated values pass here and are refused by run_tune.
  app.add_option("--topics,-k", o.topics,
                 "the numbers of topics to try, separated by commas (10,20,50,100)")
      ->type_name("K,K,...")
      ->delimiter(',')
      ->required()
      ->check(CLI::Range(1, 1000000));
  // The range check includes both ends, so 0 and 1 get through the parser; run_tune turns them
  // down.
  app.add_option("--heldout-share", o.heldout_share,
                 "share of the documents held out for the held-out perplexity, above 0 and below 1")
      ->capture_default_str()
      ->check(CLI::Range(0.0, 1.0));
  app.add_option(
         "--restarts", o.restarts,
         "chains per K (--seed, then seeds drawn from it): the one of the highest training log-likelihood per term "
         "is scored, against a chain that settled with two topics in one")
      ->capture_default_str()
      ->check(CLI::Range(1, 1000));
  app.add_option("--alpha", o.alpha, "prior on p(z)")->capture_default_str()->check(positive_number());
  app.add_option("--beta", o.beta, "prior on p(w|z)")->capture_default_str()->check(positive_number());
  app.add_option("--iterations,-n", o.iterations, "Gibbs sampling iterations of each model")
      ->capture_default_str()
      ->check(CLI::Range(0, INT_MAX));
  app.add_option("--window", o.window, "pair window in positions (the triple window is 10)")
      ->capture_default_str()
      ->check(CLI::Range(2, INT_MAX));
  // The upper limit is the largest unsigned 32-bit value, which does not fit a 32-bit int, hence
  // the long long field. Negative values are refused, so the default of -1 can only mean that no
  // seed was given.
  app.add_option("--seed", o.seed,
                 "chooses the held-out documents and seeds every model, 0..4294967295 [default: random, "
                 "printed]")
      ->check(CLI::Range(0LL, 4294967295LL));
  app.add_option("--threads", o.threads, "sweep threads of each model")
      ->capture_default_str()
      ->check(CLI::Range(1, base::kMaxThreads));
  app.add_option("--sampler", o.sampler, "exact or mh, as train --sampler")
      ->capture_default_str()
      ->check(CLI::IsMember({engine::sampler_name(engine::Sampler::exact),
                             engine::sampler_name(engine::Sampler::mh)}));
  app.add_option("--mh-steps", o.mh_steps, "with --sampler mh: Metropolis-Hastings steps per term")
      ->capture_default_str()
      ->check(CLI::Range(1, 1000000));
  add_prior_options(app, {o.optimize_priors, o.optimize_burn_in, o.background, o.background_share}, false);
  app.add_option("--format", o.format, "text (a table, then the pick) or json (one object)")
      ->capture_default_str()
      ->check(CLI::IsMember({"text", "json"}));
  app.add_option("--output,-o", o.output, "where the table goes (- for standard output)")
      ->capture_default_str()
      ->type_name("FILE");
  app.add_flag("--quiet,-q", o.quiet, "no line per K on standard error (the seed is still printed)");
}

namespace {

// Formats one double. The format must hold exactly one floating-point conversion, and text beyond
// 63 characters is cut to fit the buffer.
std::string number(const char* format, double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, format, v);
  return buf;
}

// JSON has no notation for NaN or infinity, so such a score becomes null, where the text table
// shows a dash.
nlohmann::json value(double v) { return std::isfinite(v) ? nlohmann::json(v) : nlohmann::json(nullptr); }

// NaN (no topic with a coherence) shows as "-".
std::string cell(const char* format, double v) { return std::isfinite(v) ? number(format, v) : "-"; }

// Lays out one line per K under a fixed header. The column widths in the row format match the
// header's: 6, 18, 8, 9 and 8 characters, with two spaces between them, so a change to one needs
// the same change to the other.
std::string text_table(const btm::TuneResult& r) {
  std::string out = "topics  heldout_perplexity      npmi  diversity   seconds\n";
  for (const btm::TuneRow& row : r.rows) {
    char line[160];
    // The strings made by cell are temporaries that live until the end of this statement, so their
    // c_str pointers stay valid for the call but must not be kept.
    std::snprintf(line, sizeof line, "%6d  %18s  %8s  %9s  %8s\n", row.topics,
                  cell("%.4f", row.heldout_perplexity).c_str(), cell("%.4f", row.npmi).c_str(),
                  cell("%.4f", row.diversity).c_str(), cell("%.2f", row.seconds).c_str());
    out += line;
  }
  return out + "pick: " + r.reason + "\n";
}

// Puts the inputs needed to repeat the run next to the scores. The seed is taken from the result,
// since the one in the options is -1 when a random seed was drawn.
std::string json_object(const TuneOptions& o, const btm::TuneResult& r) {
  nlohmann::json rows = nlohmann::json::array();
  for (const btm::TuneRow& row : r.rows)
    rows.push_back({{"topics", row.topics},
                    {"heldout_perplexity", value(row.heldout_perplexity)},
                    {"npmi", value(row.npmi)},
                    {"diversity", value(row.diversity)},
                    {"seconds", row.seconds}});
  // r.pick is an index into the rows, while the JSON holds the K found there: with rows for 10, 20
  // and 50 and a pick of 1, it says 20. The rows must therefore not be empty.
  const nlohmann::json j = {{"corpus", o.corpus},
                            {"seed", r.seed},
                            {"heldout_share", o.heldout_share},
                            {"train_documents", r.train_docs},
                            {"heldout_documents", r.heldout_docs},
                            {"iterations", o.iterations},
                            {"restarts", o.restarts},
                            {"rows", rows},
                            {"pick", r.rows[r.pick].topics},
                            {"reason", r.reason}};
  return store::json_text(j) + "\n";
}

// The corpus's documents as ids, below the bound of --vocab or
// --vocab-size.
base::Status read_corpus(const TuneOptions& o, std::vector<std::vector<int>>& docs, long long& vocab_size) {
  text::Vocabulary vocab;
  store::IdBound bound;
  base::Status st = corpus_id_bound(o.vocab, o.vocab_size, bound, vocab);
  if (!st.is_ok()) return st;
  // Passed on even when no size is known; the caller uses it only if it is above zero.
  vocab_size = bound.size;
  DocSource source;
  st = source.open_ids(o.corpus, bound);
  if (!st.is_ok()) return st;
  // One buffer serves every document, and push_back stores a copy of it. The loop ends both at the
  // end of the corpus and on an error, so the status has to be tested afterwards to tell them
  // apart.
  std::vector<int> ws;
  while (source.next(ws, st)) docs.push_back(ws);
  if (!st.is_ok()) return st;
  // The digest is asked for after the loop has gone through the corpus. Without --vocab there is
  // no vocabulary to compare the corpus with, and the check is skipped.
  if (!o.vocab.empty())
    st = text::check_corpus_source(
        o.corpus, source.digest(),
        [&](text::Vocabulary& v) {
          // Hands over the vocabulary already loaded for the bound, so the file is not read a
          // second time.
          v = vocab;
          return base::Status::ok();
        },
        o.vocab);
  return st;
}

}  // namespace

// Cheap checks of the options come before the corpus is read, and all reading comes before any
// training, so a bad argument fails early. Each failure returns at once with its own status.
base::Status run_tune(const TuneOptions& o) {
  base::Status st =
      store::check_distinct({{"--corpus", o.corpus}, {"--vocab", o.vocab}, {"-o", o.output, true}});
  if (!st.is_ok()) return st;
  // Compares each K with those before it. For 10,20,10 the third entry meets the first, and the
  // error names 10.
  for (size_t i = 0; i < o.topics.size(); ++i)
    for (size_t j = 0; j < i; ++j)
      if (o.topics[i] == o.topics[j])
        return base::Status::usage("--topics names " + std::to_string(o.topics[i]) + " twice");
  // The smallest K decides for the whole list: 1,10 is refused because of the 1. Taking the
  // minimum needs a list that is not empty, which the required --topics option ensures.
  if (o.background && *std::min_element(o.topics.begin(), o.topics.end()) < 2)
    return base::Status::usage(
        "--background needs every K of --topics to be 2 or more: the background topic and the others");
  // Written as a negated range so that NaN, for which both comparisons are false, is refused as
  // well.
  if (!(o.heldout_share > 0 && o.heldout_share < 1))
    return base::Status::usage("--heldout-share must lie above 0 and below 1, not " +
                               number("%g", o.heldout_share));
  std::vector<std::vector<int>> ids;
  long long vocab_size = -1;
  st = read_corpus(o, ids, vocab_size);
  if (!st.is_ok()) return st;
  btm::TuneSettings s;
  s.topics = o.topics;
  s.heldout_share = o.heldout_share;
  s.restarts = o.restarts;
  s.fit.alpha = o.alpha;
  s.fit.beta = o.beta;
  s.fit.n_iter = o.iterations;
  s.fit.window = o.window;
  s.fit.n_threads = o.threads;
  s.fit.sampler = o.sampler;
  s.fit.mh_steps = o.mh_steps;
  s.fit.optimize_priors = o.optimize_priors;
  s.fit.optimize_burn_in = o.optimize_burn_in;
  s.fit.background = o.background;
  s.fit.background_share = o.background_share;
  // With no known size the field keeps its default, so -1 or 0 is never passed on as a vocabulary
  // size.
  if (vocab_size > 0) s.fit.vocab_size = vocab_size;
  // The random draw is an unsigned int, not negative, so it can be told from the -1 of an absent
  // seed. Storing it in the settings gives the split and the models one shared value, and printing
  // it even under --quiet lets the run be repeated with --seed.
  s.fit.seed = o.seed >= 0 ? o.seed : static_cast<long long>(std::random_device()());
  std::cerr << "btm-cli tune: seed " << *s.fit.seed << "\n";
  if (!o.quiet) {
    // This split is made just to count the two parts for the message: 1000 documents with 100
    // flags set print as 900 and 100. It has to happen before ids is moved into btm::tune below.
    const std::vector<bool> held = btm::heldout_split(ids.size(), o.heldout_share,
                                                      static_cast<uint32_t>(*s.fit.seed));
    const auto n = std::count(held.begin(), held.end(), true);
    std::cerr << "btm-cli tune: " << static_cast<long long>(ids.size()) - n << " documents to train on, "
              << n << " held out (--heldout-share " << o.heldout_share << "); " << o.iterations
              << " iterations per K\n";
  }
  btm::TuneResult result;
  // The quiet test sits inside the callback, so btm::tune gets the same callable either way.
  // Scores that are not finite show as a dash, as in the table.
  auto each = [&](const btm::TuneRow& row) {
    if (o.quiet) return;
    std::cerr << "btm-cli tune: K=" << row.topics << ": held-out perplexity "
              << cell("%.4f", row.heldout_perplexity) << ", NPMI " << cell("%.4f", row.npmi)
              << ", diversity " << cell("%.4f", row.diversity) << ", " << cell("%.2f", row.seconds)
              << "s\n";
  };
  // The documents are moved rather than copied, so ids must not be used after this call.
  st = btm::tune(btm::Documents::of_ids(std::move(ids)), s, result, each);
  if (!st.is_ok()) return st;
  store::OutputFile out;
  st = out.open(o.output);
  if (!st.is_ok()) return st;
  out.stream() << (o.format == "json" ? json_object(o, result) : text_table(result));
  // The write status is tested before the commit, so output that failed part way is never
  // committed. The commit can fail too, and its status becomes the command's.
  st = out.write_status();
  if (!st.is_ok()) return st;
  return out.commit();
}

}  // namespace btm_cli
