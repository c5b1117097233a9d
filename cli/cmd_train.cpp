/*
 * Trains a topic model by sampling and saves it, as a single process or as one of several ranks.
 * train_on settles the options, from the command line or from a saved run, reads this rank's share
 * of the corpus, derives the vocabulary size and checks that the run is possible; run_sweeps then
 * alternates sweeps with checkpoints and does the last save. Errors that may strike one rank alone
 * are carried along in a status until the cluster has made them common, so that the ranks stop
 * together. For the same reason, calls on the cluster must be reached by every rank in the same
 * order.
 */
#include "cli/cmd_train.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <random>
#include <sstream>

#include "api/progress.h"
#include "api/run_meta.h"
#include "base/version.h"
#include "cli/corpus_bound.h"
#include "cli/option_checks.h"
#include "cli/prior_options.h"
#include "dist/cluster.h"
#include "engine/memory_check.h"
#include "engine/trainer.h"
#include "eval/convergence.h"
#include "store/atomic_file.h"
#include "store/checksum.h"
#include "store/corpus_reader.h"
#include "store/dir_commit.h"
#include "store/file_identity.h"
#include "store/model_dir.h"
#include "store/model_format.h"
#include "text/corpus_source.h"
#include "text/index_settings.h"
#include "text/model_vocab.h"
#include "text/vocabulary.h"

namespace btm_cli {

namespace fs = std::filesystem;

namespace {

// `max_id` is the largest id of the corpus (of all ranks' shares).
base::Status choose_vocab_size(const TrainOptions& o, const store::IdBound& bound, long long max_id,
                               int& W) {
  // A negative bound.size means that nothing but the corpus tells the size. A largest id of 258
  // then gives W = 259, since ids start at 0, and a largest id of -1 gives 0, which is refused
  // below.
  long long w = bound.size >= 0 ? bound.size : max_id + 1LL;
  // An empty vocabulary gets a message of its own, as the next one says that no vocabulary was
  // given.
  if (bound.size == 0)
    return base::Status::data(bound.source +
                              " holds no word: the model needs a vocabulary of one word or more");
  if (w <= 0)
    return base::Status::data("cannot tell the vocabulary size: " + o.corpus +
                              " holds no word and neither --vocab nor --vocab-size is given");
  // The product is formed in long long because it soon exceeds an int: 100000 topics of 50000
  // words are 5 billion cells.
  if (w * o.topics > engine::kMaxCountCells)
    return base::Status::data("the model would have " + std::to_string(o.topics) + " x " +
                              std::to_string(w) + " counts, too many (the largest word id in " + o.corpus +
                              " is " + std::to_string(max_id) + ")");
  W = static_cast<int>(w);
  return base::Status::ok();
}

// The priors enter the sampler as alpha * K and beta * W; beyond the range
// of a double the model would hold only zeros.
base::Status check_priors(const TrainOptions& o, int W) {
  auto text = [](double v) {
    std::ostringstream s;
    s << v;
    return s.str();
  };
  // A finite prior can still overflow once multiplied: 1e307 times 100 topics is infinite.
  if (!std::isfinite(o.alpha * o.topics))
    return base::Status::usage("--alpha " + text(o.alpha) + " is too large for " +
                               std::to_string(o.topics) + " topics");
  // This half needs the final W, so the function can run only after choose_vocab_size has
  // succeeded.
  if (!std::isfinite(o.beta * W))
    return base::Status::usage("--beta " + text(o.beta) + " is too large for " + std::to_string(W) +
                               " words");
  return base::Status::ok();
}

// v in the fewest digits that show it (6 significant at most).
std::string number_text(double v) {
  std::ostringstream s;
  s << v;
  return s.str();
}

// A background topic needs another topic beside it, and its p(w|z) does
// not follow from the counts that the binary form saves.
base::Status check_background(const TrainOptions& o) {
  if (!o.background) return base::Status::ok();
  if (o.topics < 2)
    return base::Status::usage(
        "--background needs --topics 2 or more: the background topic and the others");
  // Only an explicit request for binary clashes. With auto or no form given, saves_binary picks
  // text for a background model by itself, whatever its size.
  if (o.model_format == "binary")
    return base::Status::usage("--background saves p(w|z) as text: --model-format binary cannot hold it");
  return base::Status::ok();
}

// Refuses, before anything is allocated, a run whose tables would not fit.
base::Status check_memory(const TrainOptions& o, const engine::TrainConfig& cfg,
                          const kernel::Corpus& corpus, bool distributed) {
  // An empty text means that the tables fit; otherwise it continues the sentence that begins with
  // "training".
  const std::string shortfall = engine::memory_shortfall(cfg, corpus, distributed);
  if (shortfall.empty()) return base::Status::ok();
  return base::Status::memory("training " + shortfall +
                              (o.vocab_size > 0 ? ""
                                                : " (the vocabulary size comes from the largest word id, " +
                                                      std::to_string(corpus.max_id()) + ")"));
}

// A negative o.seed means that none was given. A given one lies within 32 bits by the option's
// range, so the cast loses nothing. Only the leader calls this, as each rank would draw a
// different number.
uint32_t choose_seed(const TrainOptions& o) {
  if (o.seed >= 0) return static_cast<uint32_t>(o.seed);
  std::random_device rd;
  return static_cast<uint32_t>(rd());
}

// The counts of the whole corpus: of all ranks' shares.
struct CorpusCounts {
  // The -1 makes max_id + 1, the default vocabulary size, come out as 0 when there is no word.
  long long docs = 0, tokens = 0, max_id = -1;
};

// Rounds n up to two significant digits: an estimate shown as such.
long long round_up_two_digits(long long n) {
  // step grows tenfold until at most two digits of n lie above it, and the division then rounds up
  // to a multiple of step. For 1234 step is 100 and (1234 + 99) / 100 * 100 gives 1300; 995
  // becomes 1000, and 87 stays 87 with step 1.
  long long step = 1;
  while (n / step >= 100) step *= 10;
  return (n + step - 1) / step * step;
}

// Warns, in one line, when the run has not settled by the rule of
// eval/convergence.h (the last quarter's share of the log-likelihood's
// whole rise), with the iterations that would likely settle it.
void warn_if_unsettled(int iterations, const eval::ConvergencePoints& points,
                       const std::map<int, double>& course, double last) {
  // at() throws for a missing key, so run_sweeps must have recorded all three points before it
  // calls this. Where two points are the same iteration, one entry serves both.
  const eval::Convergence c = eval::check_convergence(iterations, course.at(points.start),
                                                      course.at(points.earlier), course.at(points.quarter),
                                                      last);
  if (c.settled) return;
  char head[320];
  std::snprintf(head, sizeof head,
                "btm-cli train: warning: not settled: the last %d of %d iterations gave %.1f%% of the "
                "log-likelihood's rise (%.4f to %.4f per term; settled is %.1f%% or less); ",
                c.last_quarter, iterations, 100 * c.share, course.at(points.start), last,
                100 * eval::kSettledShare);
  std::string advice;
  if (c.settles_at) {
    // The maximum keeps the advice above the run that has just proved too short, even if the
    // estimate is not. With 200 iterations done and an estimate of 1234, the total is 1300 and the
    // text says about 1100 more.
    const long long total = std::max<long long>(round_up_two_digits(*c.settles_at), iterations + 1);
    advice = "about " + std::to_string(total - iterations) +
             " more iterations would likely help (--iterations " + std::to_string(total) + ")";
  } else {
    // Doubling in long long, as an int would overflow from 1073741824 iterations on.
    advice = "the rise is not slowing yet: give at least twice the iterations (--iterations " +
             std::to_string(2LL * iterations) + " or more)";
  }
  std::cerr << head << advice << "\n";
}

// Where a run starts: from the beginning, or after the iterations of a
// saved run it resumes.
struct RunStart {
  // The number of the first sweep to do, counted from 1, so first - 1 iterations are already done:
  // a run resumed after 200 has 201 here.
  int first = 1;
  bool resumed = false;
};

// Whether the run saves p(w|z) binary: by --model-format (empty: auto);
// never with a background topic.
bool saves_binary(const TrainOptions& o, const store::ModelMeta& meta) {
  // Comes before the look at the format because auto could choose binary for a large model. That
  // choice depends on K and W, so meta must hold both by the time this is called.
  if (o.background) return false;
  store::ModelFormat format = store::ModelFormat::automatic;
  store::parse_model_format(o.model_format, format);
  return store::saves_binary(format, meta.topics, meta.vocab_size);
}

// Rank 0 saves the model (with the state of all ranks, which the others
// hand over when it asks); the outcome is rank 0's on every rank.
base::Status save_on_cluster(dist::Cluster& cluster, const TrainOptions& o, const engine::Trainer& trainer,
                             store::ModelMeta& meta, const std::vector<store::ExtraFile>& extras) {
  // Brings what the trainer has learned so far into meta, which has to happen before save_model
  // writes it.
  btm::record_learned(trainer, meta);
  base::Status st = base::Status::ok();
  if (cluster.leader())
    st = store::save_model(o.model_dir, trainer.count_model(), saves_binary(o, meta), meta, extras);
  // The leader gets here after save_model, whose state file is written through
  // cluster.write_state; the other ranks come straight here to hand over their state. The
  // condition is the one under which run_sweeps adds the state file, so both sides take part or
  // neither does.
  if (o.save_state) cluster.state_written(trainer);
  // On the other ranks st is still ok at this point; taking the leader's outcome makes them stop
  // too when, say, its disk is full.
  return cluster.from_leader(st);
}

// Sweeps from start.first to o.iterations, both included, and saves the model at the end; a failed
// checkpoint ends the run at once. With --iterations 0 a new run does no sweep and saves its
// initial state.
base::Status run_sweeps(const TrainOptions& o, const RunStart& start, engine::Trainer& trainer,
                        store::ModelMeta& meta, const std::vector<store::ExtraFile>& model_extras,
                        dist::Cluster& cluster) {
  // A copy, so that the state writer can be added to it. The writer holds references and runs anew
  // at each save, so each checkpoint gets the trainer's state of that moment, not the one at this
  // line.
  std::vector<store::ExtraFile> extras = model_extras;
  if (o.save_state)
    extras.push_back({store::ModelFile::state,
                      [&trainer, &cluster](std::ostream& out) { cluster.write_state(trainer, out); }});
  // The log-likelihood at the points of the convergence check. A resumed
  // run is not checked: the saved run does not keep its start's value.
  const bool check = !start.resumed && o.iterations >= 1;
  const eval::ConvergencePoints points = eval::convergence_points(o.iterations);
  auto checked = [&](int it) {
    return check && (it == points.start || it == points.earlier || it == points.quarter);
  };
  std::map<int, double> course;
  // The value before the first sweep is where the rise is measured from. It must be taken here, as
  // no later step can recover it.
  if (checked(start.first - 1)) course[start.first - 1] = trainer.log_likelihood_per_term();
  btm::Progress progress(std::cerr, isatty(2), o.quiet, o.iterations, meta.terms, start.first);
  double sweep_seconds = 0;
  for (int it = start.first; it <= o.iterations; ++it) {
    // Only the sweep is timed, not the log-likelihoods or the saves, and the sum goes to the
    // exchange summary after the loop. The steady clock is not upset by changes to the system
    // time.
    const auto sweep_start = std::chrono::steady_clock::now();
    trainer.sweep();
    sweep_seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - sweep_start).count();
    std::optional<double> loglik;
    // The value is computed at most once per iteration, for either of two uses. In a run of 200
    // with --loglik-every 40, iteration 150 is computed for the convergence check alone.
    if ((o.loglik_every > 0 && it % o.loglik_every == 0 && !o.quiet) || checked(it))
      loglik = trainer.log_likelihood_per_term();
    // checked(it) is part of the condition above, so loglik holds a value here even with --quiet.
    if (checked(it)) course[it] = *loglik;
    // A value computed only for the check is held back, so lines appear just at the interval the
    // user asked for.
    progress.iteration_done(it, o.loglik_every > 0 && it % o.loglik_every == 0 ? loglik : std::nullopt);
    // With --save-every 50 and 200 iterations, checkpoints fall at 50, 100 and 150. The save at
    // 200 is left to the code after the loop, which first adds the log-likelihood.
    if (it % o.save_every != 0 || it == o.iterations) continue;  // the end saves below
    // Has to be set before the save: a resumed run continues after this number, so it must match
    // the state written with it.
    meta.iterations_done = it;
    base::Status st = save_on_cluster(cluster, o, trainer, meta, extras);
    if (!st.is_ok()) {
      progress.finish();
      return st;
    }
  }
  progress.finish();
  meta.iterations_done = o.iterations;
  trainer.release_threads();  // their count tables are not needed for the last save
  const double last = trainer.log_likelihood_per_term();
  // Set only now, so the checkpoints written inside the loop go out before this value exists.
  meta.log_likelihood = last;
  if (!o.quiet) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.4f", last);
    std::cerr << "btm-cli train: log-likelihood per term " << buf << " after " << o.iterations
              << " iterations\n";
  }
  // The warning does not depend on --quiet.
  if (check) warn_if_unsettled(o.iterations, points, course, last);
  // Called outside the test of --quiet, which may differ between ranks because settings_text
  // leaves it out. The count is of the sweeps done by this process: 100 when a run resumes at 201
  // and ends at 300.
  const std::string exchange = cluster.exchange_summary(sweep_seconds, o.iterations - start.first + 1);
  if (!o.quiet && !exchange.empty()) std::cerr << "btm-cli train: " << exchange << "\n";
  return save_on_cluster(cluster, o, trainer, meta, extras);
}

}  // namespace

void add_train_options(CLI::App& app, TrainOptions& o) {
  app.footer(
      "After the run, train warns in one line when the chain has not settled: when the last quarter\n"
      "of the iterations (m = ceil(n/4)) gave more than 0.5% of the log-likelihood's whole rise,\n"
      "  (L(n) - L(n-m)) / (L(n) - L(0)) > 0.005,\n"
      "with the iterations that would likely settle it (extrapolated from the last two quarters'\n"
      "rises), or twice the run when the rise is not slowing. A resumed run is not checked.");
  app.add_option("--corpus", o.corpus,
                 "word ids, one document per line (- for standard input); required unless --resume")
      ->type_name("FILE");
  auto* model_dir =
      app.add_option("--model-dir", o.model_dir,
                     "directory for the model files, created if missing; required unless --resume")
          ->type_name("DIR");
  auto* vocab =
      app.add_option(
             "--vocab", o.vocab,
             "vocabulary file, saved with the model (vocab.txt); its size is the default --vocab-size")
          ->type_name("FILE");
  // Collects the options that a saved run fixes, all of which --resume excludes further down, so
  // that resume_options never overrides something the user typed. A new option of that kind
  // belongs in this list. --corpus stays out, since a resumed run may be given another path to the
  // same corpus.
  std::vector<CLI::Option*> settings;
  settings.push_back(app.add_option("--topics,-k", o.topics, "number of topics K")
                         ->capture_default_str()
                         ->check(CLI::Range(1, 1000000)));
  settings.push_back(
      app.add_option("--vocab-size", o.vocab_size,
                     "vocabulary size W [default: the size of --vocab, else the largest id plus one]")
          ->check(CLI::Range(1, INT_MAX)));
  settings.push_back(
      app.add_option("--alpha", o.alpha, "prior on p(z)")->capture_default_str()->check(positive_number()));
  settings.push_back(
      app.add_option("--beta", o.beta, "prior on p(w|z)")->capture_default_str()->check(positive_number()));
  // iterations_given tells a typed number from the default. A resumed run needs the difference, as
  // it refuses to add a number of iterations that nobody asked for.
  app.add_option("--iterations,-n", o.iterations,
                 "Gibbs sampling iterations (btm's fixed run: 5); with --resume, the iterations to add")
      ->capture_default_str()
      ->check(CLI::Range(0, INT_MAX))
      ->each([&o](const std::string&) { o.iterations_given = true; });
  settings.push_back(app.add_option("--save-every", o.save_every,
                                    "also write the model after every N iterations")
                         ->capture_default_str()
                         ->check(CLI::Range(1, INT_MAX)));
  settings.push_back(app.add_option("--window", o.window,
                                    "pair window in positions (the triple window is 10)")
                         ->capture_default_str()
                         ->check(CLI::Range(2, INT_MAX)));
  settings.push_back(app.add_option("--seed", o.seed,
                                    "generator seed, 0..4294967295 [default: random, printed and recorded]")
                         ->check(CLI::Range(0LL, 4294967295LL)));
  settings.push_back(
      app.add_option("--threads", o.threads,
                     "sweep threads; 1 reproduces btm exactly, others repeat for the same seed and count")
          ->capture_default_str()
          ->check(CLI::Range(1, base::kMaxThreads)));
  // The accepted names come from sampler_name itself, which is why train_on can parse the choice
  // later without looking at the outcome.
  settings.push_back(
      app.add_option("--sampler", o.sampler,
                     "exact: draw each term's topic from all K conditional weights (btm's sampler); "
                     "mh: Metropolis-Hastings steps of O(1) from alias tables, much faster for many topics")
          ->capture_default_str()
          ->check(CLI::IsMember({engine::sampler_name(engine::Sampler::exact),
                                 engine::sampler_name(engine::Sampler::mh)})));
  settings.push_back(app.add_option("--mh-steps", o.mh_steps,
                                    "with --sampler mh: Metropolis-Hastings steps per term")
                         ->capture_default_str()
                         ->check(CLI::Range(1, 1000000)));
  for (CLI::Option* opt : add_prior_options(
           app, {o.optimize_priors, o.optimize_burn_in, o.background, o.background_share}, true))
    settings.push_back(opt);
  // No default is captured, because resume_options takes an empty value as a wish to keep the
  // saved run's form, while an explicit auto chooses afresh by size.
  app.add_option("--model-format", o.model_format,
                 "how p(w|z) is saved: text (k<K>.pw_z, K lines of W values), binary (k<K>.counts, the "
                 "topic-word counts it follows from exactly: a fraction of the text's size and load "
                 "time) or auto: text up to " +
                     std::to_string(store::kTextCells) +
                     " values (K x W), binary above [default: auto; with --resume, the saved run's form]; "
                     "btm-cli export writes the text of either")
      ->type_name("FORM")
      ->check(CLI::IsMember({"auto", "text", "binary"}));
  app.add_flag("--save-state", o.save_state,
               "also save the sampler's state (k<K>.state: every term's topic and the generators) with "
               "every checkpoint and at the end, so that the run can be resumed");
  auto* resume =
      app.add_option("--resume", o.resume,
                     "continue the saved run in DIR (trained with --save-state) for --iterations more, "
                     "with its own settings; the result is that of one run without a stop")
          ->type_name("DIR");
  // These two were created before the list. With --resume, the directory it names is also the one
  // written to, and the vocabulary is the one saved there.
  settings.push_back(model_dir);
  settings.push_back(vocab);
  for (CLI::Option* opt : settings) resume->excludes(opt);
  app.add_option("--loglik-every", o.loglik_every,
                 "print the log-likelihood per term every N iterations (0: never)")
      ->capture_default_str()
      ->check(CLI::Range(0, INT_MAX));
  app.add_flag("--quiet,-q", o.quiet, "no progress or summary lines (the seed is still printed)");
}

namespace {

// The options of a resumed run: the settings, corpus and vocabulary of the
// saved run, its iterations plus those asked for now.
base::Status resume_options(const TrainOptions& given, TrainOptions& o, store::ModelMeta& saved,
                            RunStart& start) {
  if (!given.iterations_given)
    return base::Status::usage("--resume needs --iterations N, the number of iterations to add");
  // With an error code passed in, a path that cannot be examined counts as no directory instead of
  // raising an exception.
  std::error_code ec;
  if (!fs::is_directory(given.resume, ec))
    return base::Status::data("cannot resume " + given.resume + ": it is not a model directory");
  base::Status st = store::read_meta(given.resume, saved);
  if (!st.is_ok()) return st;
  if (!saved.extra(store::kStateRole))
    return base::Status::data(
        "cannot resume " + given.resume +
        ": it holds no sampler state (train with --save-state to make a run resumable)");
  // Compared by subtraction because the sum itself could overflow: after 2147483000 iterations
  // there is room for 647 more.
  if (given.iterations > INT_MAX - saved.iterations_done)
    return base::Status::usage("--iterations " + std::to_string(given.iterations) +
                               " is too many to add to " + std::to_string(saved.iterations_done));
  // Begins with the options given now, so that those a saved run does not fix, such as --quiet and
  // --loglik-every, survive; the saved values then go on top.
  o = given;
  o.corpus = given.corpus.empty() ? saved.corpus : given.corpus;
  o.model_dir = given.resume;
  o.vocab = saved.vocab;
  o.topics = saved.topics;
  o.vocab_size = saved.vocab_size;
  o.alpha = saved.alpha;
  o.beta = saved.beta;
  o.save_every = saved.save_every;
  o.window = saved.window;
  o.seed = saved.seed;
  o.threads = saved.threads;
  o.sampler = engine::sampler_name(saved.sampler);
  // The saved steps count only if the run used that sampler; otherwise the option's value stays,
  // without effect. The burn-in below is treated alike when the priors are not optimized.
  o.mh_steps = saved.sampler == engine::Sampler::mh ? saved.mh_steps : given.mh_steps;
  o.optimize_priors = saved.optimize_priors;
  o.optimize_burn_in = saved.optimize_priors > 0 ? saved.optimize_burn_in : given.optimize_burn_in;
  o.background = saved.background_topic.has_value();
  o.background_share = saved.background_share.value_or(given.background_share);
  // From here on o.iterations is the total, as in a new run, and no longer the number to add: 200
  // done and 100 more give 300, with 201 as the first sweep.
  o.iterations = saved.iterations_done + given.iterations;
  if (given.model_format.empty()) o.model_format = saved.counts_format ? "binary" : "text";
  // The state is saved again even if --save-state was not repeated, so that the extended run can
  // itself be resumed.
  o.save_state = true;
  start.first = saved.iterations_done + 1;
  start.resumed = true;
  return base::Status::ok();
}

// The corpus that a resumed run reads must be the one it was trained on,
// by as many processes.
base::Status check_same_corpus(const TrainOptions& o, const store::ModelMeta& saved,
                               const CorpusCounts& corpus, const std::string& digest,
                               const dist::Cluster& cluster) {
  const int ranks = cluster.ranks();
  // The saved topics belong to the shares into which the corpus was divided among the ranks, and
  // another number of ranks would divide it differently.
  if (saved.ranks != ranks)
    return base::Status::usage(
        "the run in " + o.model_dir + " was trained by " + std::to_string(saved.ranks) +
        (saved.ranks == 1 ? " process; resume it without mpirun"
                          : " processes; resume it with mpirun -np " + std::to_string(saved.ranks)));
  if (corpus.docs != saved.documents || corpus.tokens != saved.tokens)
    return base::Status::data(o.corpus + " is not the corpus of the run in " + o.model_dir + ": it holds " +
                              std::to_string(corpus.docs) + " documents and " +
                              std::to_string(corpus.tokens) + " tokens, model.json records " +
                              std::to_string(saved.documents) + " and " + std::to_string(saved.tokens));
  // Runs saved before the digest was recorded are checked by their counts,
  // and the user is told that this is all that could be checked.
  if (saved.corpus_digest.empty() && !o.quiet && cluster.leader())
    std::cerr
        << "btm-cli train: " << store::meta_path(o.model_dir)
        << " records no corpus digest (saved by an earlier btm-cli): only the counts of documents and "
           "tokens tell that "
        << o.corpus << " is the run's corpus\n";
  // The counts are known to agree by now, so the message can say that the words alone differ.
  if (!saved.corpus_digest.empty() && saved.corpus_digest != digest)
    return base::Status::data(o.corpus + " is not the corpus of the run in " + o.model_dir +
                              ": its documents and tokens are as many, but their words differ (digest " +
                              digest + ", model.json records " + saved.corpus_digest + ")");
  return base::Status::ok();
}

// The options that decide what a run computes, as one text for the ranks
// to compare (--quiet does not).
std::string settings_text(const TrainOptions& o) {
  // Hexadecimal floats show every bit, so ranks whose priors differ at all get different texts; at
  // the usual six digits 0.1 and 0.1000001 would look the same. A new option that changes the
  // result must be added here, or ranks could disagree on it unnoticed.
  std::ostringstream s;
  s << std::hexfloat << o.corpus << '\n'
    << o.model_dir << '\n'
    << o.vocab << '\n'
    << o.topics << ' ' << o.vocab_size << ' ' << o.alpha << ' ' << o.beta << ' ' << o.iterations << ' '
    << o.save_every << ' ' << o.window << ' ' << o.seed << ' ' << o.threads << ' ' << o.loglik_every << ' '
    << o.save_state << ' ' << o.resume << ' ' << o.sampler << ' ' << o.mh_steps << ' ' << o.optimize_priors
    << ' ' << o.optimize_burn_in << ' ' << o.background << ' ' << o.background_share;
  return s.str();
}

base::Status train_on(const TrainOptions& given, dist::Cluster& cluster) {
  // Compared before anything else, since ranks with different options could take different
  // branches below and then wait for each other.
  base::Status same = cluster.same_settings(settings_text(given));
  if (!same.is_ok()) return same;
  TrainOptions o = given;
  store::ModelMeta saved;
  RunStart start;
  base::Status st = base::Status::ok();
  if (!given.resume.empty()) {
    st = cluster.leader_first([&] { return resume_options(given, o, saved, start); });
  } else if (o.corpus.empty()) st = base::Status::usage("--corpus is required");
  else if (o.model_dir.empty()) st = base::Status::usage("--model-dir is required");
  // The two errors of a new run follow from options that the ranks were just found to share, so
  // every rank returns here together.
  if (!st.is_ok()) return st;
  // Lists the files read beside those the run will write, so that a save cannot overwrite its own
  // input. On a resume o.vocab is only the path noted at training time and is not read, hence the
  // empty name.
  std::vector<store::NamedFile> files = {{"--corpus", o.corpus}, {"--vocab", start.resumed ? "" : o.vocab}};
  for (store::NamedFile& f : store::model_dir_files(o.model_dir, o.topics, true)) files.push_back(f);
  st = store::check_distinct(files);
  if (!st.is_ok()) return st;
  store::IdBound bound;
  text::Vocabulary vocab;
  std::string tokenizer;
  bool has_vocab = !o.vocab.empty();
  if (start.resumed) {
    // Ids are held to the saved W, with model.json named as the source of the limit, because the
    // saved counts have no room for further words.
    bound = {saved.vocab_size, store::meta_path(o.model_dir)};
    tokenizer = saved.tokenizer;
    // What counts is whether the model holds a vocabulary, not whether a path to one was recorded.
    has_vocab = saved.extra(store::kVocabRole) != nullptr;
    if (has_vocab) st = text::model_vocabulary(o.model_dir, saved, "", vocab);
  } else {
    st = corpus_id_bound(o.vocab, o.vocab_size, bound, vocab);
    if (st.is_ok() && has_vocab) st = text::read_index_settings(o.vocab, tokenizer);
  }
  // Each rank has read these files for itself, perhaps from its own disk, so one may have failed
  // alone. The outcome must be common before all of them join in reading the corpus.
  st = cluster.agree(st);
  if (!st.is_ok()) return st;
  kernel::Corpus corpus;
  st = cluster.read_corpus(o.corpus, bound, corpus);
  if (!st.is_ok()) return st;
  // Documents and tokens add up over the shares, but the ids need the maximum: a rank whose own
  // largest id is 90 must still make room for 259 words if another rank holds id 258.
  const CorpusCounts counts{cluster.sum(static_cast<long long>(corpus.docs())),
                            cluster.sum(static_cast<long long>(corpus.tokens())),
                            cluster.max(corpus.max_id())};
  const uint64_t digest_value = cluster.corpus_digest(corpus);
  const std::string digest = store::hex64(digest_value);
  if (start.resumed) st = check_same_corpus(o, saved, counts, digest, cluster);
  else if (has_vocab)
    st = text::check_corpus_source(
        o.corpus, digest_value,
        [&](text::Vocabulary& v) {
          // Hands over the vocabulary already loaded above instead of reading its file again.
          v = vocab;
          return base::Status::ok();
        },
        o.vocab);
  int W = 0;
  // After a failure W stays 0 and the function goes on rather than returning, because every rank
  // must reach the comparison below and the agreement on st.
  if (st.is_ok()) st = choose_vocab_size(o, bound, counts.max_id, W);
  // Every rank must count the same words: a vocabulary of another size or
  // other words on a rank's node would make the ranks' count tables differ.
  const base::Status same_words = cluster.same_text(
      std::to_string(W) + '\n' + (has_vocab ? store::hex64(text::words_digest(vocab)) : ""),
      base::Status::data("the ranks see different vocabularies (their sizes or their words differ); every "
                         "rank must read the same vocabulary"));
  // An earlier error of this rank takes precedence over the comparison, as it is likely the cause
  // of the mismatch.
  if (st.is_ok()) st = same_words;
  if (st.is_ok()) st = check_priors(o, W);
  if (st.is_ok()) st = check_background(o);
  engine::TrainConfig cfg{o.topics, W, o.alpha, o.beta, o.window, 0, o.threads};
  // --sampler took only the samplers' names.
  engine::parse_sampler(o.sampler, cfg.sampler);
  cfg.mh_steps = o.mh_steps;
  cfg.optimize_every = o.optimize_priors;
  cfg.optimize_burn_in = o.optimize_burn_in;
  cfg.background = o.background;
  cfg.background_share = o.background_share;
  // Comes before the memory check, which is given the same cfg and so judges the layout chosen
  // here.
  engine::choose_memory_layout(cfg, corpus, cluster.exchange() != nullptr);
  if (st.is_ok()) st = check_memory(o, cfg, corpus, cluster.exchange() != nullptr);
  // Memory may fall short on one node only. Agreeing here stops all ranks before the leader
  // touches the model directory.
  st = cluster.agree(st);
  // Declared at this level so that it lives until train_on returns and covers every checkpoint as
  // well as the last save.
  store::DirLock train_lock;  // rank 0 writes the model directory
  if (st.is_ok() && cluster.leader()) st = store::prepare_model_dir(o.model_dir, train_lock);
  st = cluster.from_leader(st);
  if (!st.is_ok()) return st;

  // The other ranks pass a 0 that is not used. The shared seed is the one printed and recorded;
  // the trainer gets the one that rank_seed derives from it for this rank.
  uint32_t seed = cluster.shared_seed(cluster.leader() ? choose_seed(o) : 0);
  cfg.seed = cluster.rank_seed(seed);
  std::cerr << "btm-cli train: seed " << seed << "\n";
  engine::Trainer trainer(corpus, cfg);
  // Set before the topics are restored or initialized, so that the trainer knows from the start
  // that it is one of several. There is no exchange when the run is not distributed.
  if (cluster.exchange()) trainer.set_count_exchange(cluster.exchange());
  if (start.resumed) st = cluster.restore_state(o.model_dir, saved, trainer);
  else trainer.initialize();
  if (!st.is_ok()) return st;
  // Records the shared seed and not cfg.seed, so that giving it to --seed repeats the run. The
  // terms are summed because this trainer counts only those of its own share.
  store::ModelMeta meta = btm::run_meta(cfg, seed, o.iterations, o.save_every, counts.docs, counts.tokens,
                                        cluster.sum(static_cast<long long>(trainer.terms())));
  // Made absolute because a resume without --corpus reads this path again, perhaps from another
  // working directory.
  meta.corpus = store::absolute_path(o.corpus);
  meta.corpus_digest = digest;
  meta.vocab = store::absolute_path(o.vocab);
  meta.ranks = cluster.ranks();
  meta.tokenizer = tokenizer;
  std::vector<store::ExtraFile> extras;
  // The vocabulary goes out with every save, also in a resumed run, where it was loaded from the
  // same directory.
  if (has_vocab) extras.push_back(text::vocab_extra(vocab));
  if (!o.quiet) {
    std::cerr << "btm-cli train: " << counts.docs << " documents, " << counts.tokens << " tokens, "
              << meta.terms << " terms; K=" << o.topics << ", W=" << W << ", alpha=" << o.alpha
              << ", beta=" << o.beta << ", window=" << o.window << ", iterations=" << o.iterations
              << ", threads=" << o.threads
              << (cfg.sampler == engine::Sampler::mh
                      ? ", sampler=mh, mh-steps=" + std::to_string(o.mh_steps)
                      : "")
              << (o.optimize_priors > 0 ? ", optimize-priors=" + std::to_string(o.optimize_priors) +
                                              " from iteration " + std::to_string(o.optimize_burn_in)
                                        : "")
              << (o.background ? ", background topic 0 of share " + number_text(o.background_share) : "")
              << (cluster.ranks() > 1 ? ", ranks=" + std::to_string(cluster.ranks()) : "") << "\n";
    if (start.resumed)
      std::cerr << "btm-cli train: resuming after iteration " << start.first - 1 << " of " << o.model_dir
                << "\n";
  }
  st = run_sweeps(o, start, trainer, meta, extras, cluster);
  // Asks saves_binary again, with the same options and sizes as the save did, so the name printed
  // is that of the file just written.
  if (st.is_ok() && !o.quiet)
    std::cerr << "btm-cli train: wrote "
              << store::model_file_path(o.model_dir, store::ModelFile::pz, o.topics) << ", "
              << store::model_file_path(o.model_dir,
                                        saves_binary(o, meta) ? store::ModelFile::counts
                                                              : store::ModelFile::pw_z,
                                        o.topics)
              << ", " << store::meta_path(o.model_dir) << "\n";
  return st;
}

}  // namespace

// train_on makes its own copy of the options, so o stays as the caller gave it even when a resume
// replaces most of the values.
base::Status run_train(const TrainOptions& o) {
  return dist::run_on_cluster("train", [&o](dist::Cluster& cluster) { return train_on(o, cluster); });
}

}  // namespace btm_cli
