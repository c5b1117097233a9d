// The Python module btm._btm: training, inference, evaluation and the model
// directory, on the C++ API (btm::Model). The pure-Python package btm wraps
// it in the scikit-learn style class BTM.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "api/model.h"
#include "api/progress.h"
#include "api/tune.h"
#include "base/version.h"
#include "eval/top_docs.h"
#include "python/docs_input.h"
#include "report/report_data.h"

namespace py = pybind11;
using btm_py::Docs;

namespace {

// Must be called with the GIL held, since it sets or throws a Python exception. The memory kind is
// tested first because it would otherwise fall into the general failure below and reach Python as
// a ValueError instead of a MemoryError.
void check(const base::Status& st) {
  if (st.kind() == base::Status::Kind::memory) {
    // error_already_set captures the error pending in the interpreter, so the error has to be set
    // before the throw.
    PyErr_SetString(PyExc_MemoryError, st.message().c_str());
    throw py::error_already_set();
  }
  if (!st.is_ok()) throw py::value_error(st.message());
}

// Runs `call` with the GIL released; its failure is a ValueError.
void check_without_gil(const std::function<base::Status()>& call) {
  // Declared outside the inner scope so that it survives the release: check() then runs after the
  // GIL has been taken back. `call` itself runs without the GIL and must not touch Python objects,
  // which is why callers read their documents first.
  base::Status st = base::Status::ok();
  {
    py::gil_scoped_release nogil;
    st = call();
  }
  check(st);
}

// Runs `work` on a thread of its own while the calling thread, the GIL
// released, wakes every 50 ms to let Python handle signals and to call
// `tick` (with the GIL; it reports progress): a KeyboardInterrupt (or any
// exception a signal handler or `tick` raises) sets `stop`, waits for
// `work` to return and is raised here. `tick` is called once more after
// `work` has returned.
void run_interruptible(const std::function<void()>& work, std::atomic<bool>& stop,
                       const std::function<void()>& tick) {
  // The mutex guards `done` alone. `error` is written by the worker and read only after the join,
  // and `interrupted` belongs to the calling thread, so neither needs it.
  std::mutex m;
  std::condition_variable cv;
  bool done = false;
  std::exception_ptr error;
  bool interrupted = false;
  {
    py::gil_scoped_release nogil;
    // An exception that left the thread's function would terminate the process, so it is caught
    // here and carried over to the calling thread in `error`.
    std::thread worker([&] {
      try {
        work();
      } catch (...) {
        error = std::current_exception();
      }
      // Setting `done` under the lock means the waiting thread cannot test it, find it false and
      // then miss the notification before it sleeps.
      std::lock_guard<std::mutex> lock(m);
      done = true;
      cv.notify_all();
    });
    std::unique_lock<std::mutex> lock(m);
    while (!done) {
      // Returns true as soon as `done` is set, so a short job does not pay the full 50 ms; false
      // means the time ran out and it is the turn of signals and `tick`.
      if (cv.wait_for(lock, std::chrono::milliseconds(50), [&] { return done; })) break;
      // Released before Python code runs, so that a slow `tick` does not hold up a worker that is
      // trying to set `done`.
      lock.unlock();
      {
        py::gil_scoped_acquire gil;
        if (PyErr_CheckSignals() != 0) interrupted = true;  // the exception stays set
        // With an exception already pending no further Python code may run, so `tick` is skipped
        // in that case.
        if (!interrupted) {
          try {
            tick();
          } catch (py::error_already_set& e) {
            // Puts the caught exception back as the interpreter's pending error. Both ways of
            // being interrupted then leave the same state, which the throw after the join picks
            // up.
            e.restore();
            interrupted = true;
          }
        }
      }
      lock.lock();
      if (interrupted) {
        // This only asks: `work` must look at `stop` itself and return. The join below waits for
        // that however long it takes, because `work` uses variables of the callers' stack frames.
        stop = true;
        break;
      }
    }
    // The worker needs this mutex to set `done`, so joining while holding it would deadlock after
    // an interrupt.
    lock.unlock();
    worker.join();
  }
  // Outside the inner scope the GIL is held again, as throwing a Python error requires. An
  // interrupt wins over an exception of the worker, which may be no more than a result of being
  // stopped.
  if (interrupted) throw py::error_already_set();
  if (error) std::rethrow_exception(error);
  // Delivers what was reported between the last wake and the end. For work shorter than 50 ms this
  // can be the only call. It is not reached after an interrupt or an exception, and the worker is
  // gone by now, so an exception from it simply propagates.
  tick();
}

// The progress of a fit as Python sees it: the sweeps call done() on their
// thread; the calling thread's report(), with the GIL, writes the lines of
// btm::Progress (on Python's sys.stderr, so that a notebook shows them) and
// calls the user's callback with the latest iteration, at most every
// kCallbackInterval seconds and for the last iteration.
class FitProgress {
 public:
  FitProgress(bool verbose, py::object callback) : verbose_(verbose), callback_(std::move(callback)) {}

  // Runs on the fitting thread without the GIL, so it touches no Python object: it only leaves
  // text in `lines_` and numbers in `it_` and `total_` for report() to collect.
  void done(int it, int total, uint64_t terms) {
    std::lock_guard<std::mutex> lock(m_);
    // Iteration 0 announces a run and creates the line writer with its totals; later iterations
    // advance it. A call that comes before any iteration 0 just records its numbers.
    if (it == 0) progress_ = std::make_unique<btm::Progress>(lines_, false, !verbose_, total, terms);
    else if (progress_) progress_->iteration_done(it);
    it_ = it;
    total_ = total;
  }

  // Works in two steps: it copies the shared state under the lock, then calls Python with the lock
  // released. If several iterations finished since the last call, the callback sees just the
  // latest one, while the text holds the lines of all of them.
  void report() {
    std::string text;
    int it = 0, total = 0;
    btm::Progress::Pace pace;
    double elapsed = 0;
    {
      // Held for the copying only. Writing to sys.stderr or running the user's callback under it
      // would stall the sweeps in done().
      std::lock_guard<std::mutex> lock(m_);
      text = lines_.str();
      // Emptied in the same locked section as it is read, so that no line is lost or written
      // twice.
      lines_.str("");
      it = it_;
      total = total_;
      if (progress_) {
        elapsed = progress_->elapsed();
        pace = progress_->pace(it, elapsed);
      }
    }
    if (!text.empty()) {
      // Looked up at each write, so that a sys.stderr replaced during the fit, as notebooks and
      // test runners do, receives the text.
      py::object err = py::module_::import("sys").attr("stderr");
      err.attr("write")(text);
      err.attr("flush")();
    }
    // `reported_` starts at 0, so iteration 0 never reaches the callback, and a tick that finds no
    // new iteration does not repeat the last one. This also keeps the final tick from reporting
    // the last iteration twice.
    if (callback_.is_none() || it <= reported_) return;
    // For example, with the last call at 0.9 s, iteration 40 of 100 seen at 1.2 s is skipped
    // because 0.3 is below 0.5, while iteration 100 of 100 at the same moment is passed on.
    if (it != total && elapsed - last_call_ < kCallbackInterval) return;
    reported_ = it;
    last_call_ = elapsed;
    py::dict info;
    info["iteration"] = it;
    info["n_iter"] = total;
    info["elapsed"] = elapsed;
    info["seconds_left"] = pace.left;
    info["terms_per_second"] = pace.terms_per_second;
    callback_(info);
  }

 private:
  static constexpr double kCallbackInterval = 0.5;
  bool verbose_;
  // A Python object, so the FitProgress must be created and destroyed with the GIL held; fit()
  // keeps it on the calling thread's stack for that reason. None means no callback.
  py::object callback_;
  // Guards `lines_`, `progress_`, `it_` and `total_`, which both threads use. `reported_` and
  // `last_call_` are touched by report() alone and need no lock.
  std::mutex m_;
  // `progress_` writes into this stream, so the stream is declared first and thereby destroyed
  // last.
  std::ostringstream lines_;
  std::unique_ptr<btm::Progress> progress_;
  int it_ = 0, total_ = 0;
  int reported_ = 0;
  // Far enough in the past that the first new iteration passes the interval test whatever the
  // elapsed time is.
  double last_call_ = -1e9;
};

// The settings of a fit as Python gives them.
struct RunSettings {
  // Filled once from Python's keywords and then used by both Model.fit and tune, which copies the
  // two parts into its own settings.
  btm::FitSettings fit;
  btm::VocabularySettings vocab;
};

// A fitted or loaded btm::Model, shared with the arrays that view it.
struct Model {
  btm::Model model;

  // The fitted model and the known words of each training document.
  static py::tuple fit(py::handle docs_in, const btm::FitSettings& a, const btm::VocabularySettings& ix,
                       bool verbose, py::object callback) {
    // The settings first: a bad one is named before the documents are read.
    check(btm::validate(a));
    check(btm::validate(ix));
    Docs docs = btm_py::read_docs(docs_in);
    // Filled in place by the fit. If the fit fails or is interrupted, the exception drops this
    // pointer and Python never sees a half-made model.
    auto out = std::make_shared<Model>();
    std::atomic<bool> stop{false};
    FitProgress progress(verbose, std::move(callback));
    btm::FitControl control;
    // `control` and the lambdas refer to locals of this function. That holds because
    // run_interruptible joins the worker before it returns or throws.
    control.stop = &stop;
    control.progress = [&](int done, int total, uint64_t terms) { progress.done(done, total, terms); };
    base::Status st = base::Status::ok();
    std::vector<long long> known;
    run_interruptible(
        [&] {
          // Both steps run inside the one interruptible call, so counting the known words also
          // happens without the GIL. They are counted only after a successful fit, since they need
          // the new model's vocabulary.
          st = btm::Model::fit(docs.docs, a, ix, out->model, control);
          if (st.is_ok()) st = out->model.known_words(docs.docs, known);
        },
        stop, [&] { progress.report(); });
    check(st);
    // An array built from a pointer without an owner copies the values, so `known` may go out of
    // scope.
    return py::make_tuple(out, py::array_t<long long>(known.size(), known.data()));
  }

  // The five items are read back by position in from_state: meta, vocabulary, p(z), p(w|z), log
  // likelihood. A change to their number, order or type must be made in both. The vocabulary is
  // None, not an empty pair, for a model without one.
  py::tuple state() const {
    btm::ModelState s;
    check(model.state(s));
    py::object vocab = py::none();
    if (s.has_vocabulary) vocab = py::make_tuple(s.words, s.counts);
    // The meta goes out as bytes, so that Python does not decode it and from_state gets back
    // exactly the same content.
    return py::make_tuple(py::bytes(s.meta), vocab, py::array_t<double>(s.pz.size(), s.pz.data()),
                          py::array_t<double>(s.pw_z.size(), s.pw_z.data()), s.log_likelihood);
  }

  static std::shared_ptr<Model> from_state(const py::tuple& t) {
    // Checked before the items are read by index. The types of the items are checked by the casts
    // below, and what they say by btm::Model::from_state.
    if (t.size() != 5) throw py::value_error("not the state of a btm model");
    btm::ModelState s;
    s.meta = t[0].cast<std::string>();
    if (!t[1].is_none()) {
      s.has_vocabulary = true;
      auto v = t[1].cast<std::pair<std::vector<std::string>, std::vector<long long>>>();
      s.words = std::move(v.first);
      s.counts = std::move(v.second);
    }
    // The casts copy the values element by element into vectors, so the new model does not depend
    // on the arrays in the tuple.
    s.pz = t[2].cast<std::vector<double>>();
    s.pw_z = t[3].cast<std::vector<double>>();
    s.log_likelihood = t[4].cast<std::vector<double>>();
    auto out = std::make_shared<Model>();
    check(btm::Model::from_state(s, out->model));
    return out;
  }

  // The order here is the one every method taking documents follows: read_docs turns the Python
  // objects into C++ data with the GIL held, the computation runs on that data without it, and the
  // result becomes a Python object once it is back.
  py::array_t<long long> known_words(py::handle docs_in) const {
    Docs docs = btm_py::read_docs(docs_in);
    std::vector<long long> known;
    check_without_gil([&] { return model.known_words(docs.docs, known); });
    return py::array_t<long long>(known.size(), known.data());
  }

  double heldout_perplexity(py::handle docs_in) const {
    Docs docs = btm_py::read_docs(docs_in);
    double out = 0;
    check_without_gil([&] { return model.heldout_perplexity(docs.docs, out); });
    return out;
  }

  std::vector<std::vector<std::pair<long long, double>>> top_documents(py::handle docs_in, int n,
                                                                       const std::string& mode,
                                                                       int min_words) const {
    Docs docs = btm_py::read_docs(docs_in);
    std::vector<std::vector<std::pair<long long, double>>> out;
    check_without_gil([&] { return model.top_documents(docs.docs, n, mode, min_words, out); });
    return out;
  }

  // `tune`: None, the path of btm-cli tune's JSON, or a dict of the shape
  // that tune() returns (rows of the five columns, pick as the K of one of
  // them, reason).
  void report(const std::string& path, py::handle docs_in, int top, int n_docs, const std::string& name,
              const std::optional<std::vector<std::string>>& groups, const std::string& bin, int min_words,
              py::handle tune_in) const {
    // Left unset for None, which is passed on below as a null pointer; an empty iterable is
    // instead a set of zero documents.
    std::optional<Docs> docs;
    if (!docs_in.is_none()) docs = btm_py::read_docs(docs_in);
    std::optional<btm::TuneResult> tune;
    // A string is a path and must be tested for first: the other branch takes everything that is
    // not None for a dict.
    if (py::isinstance<py::str>(tune_in)) {
      tune.emplace();
      const std::string tune_path = tune_in.cast<std::string>();
      check_without_gil([&] { return btm::read_tune(tune_path, *tune); });
    } else if (!tune_in.is_none()) {
      tune.emplace();
      const py::dict d = tune_in.cast<py::dict>();
      // Python names the pick by its number of topics, whereas btm::TuneResult wants the index of
      // a row, so the loop translates it.
      const int pick = d["pick"].cast<int>();
      tune->pick = py::len(d["rows"]);  // none of the rows (refused) unless one is the pick's
      for (py::handle h : d["rows"]) {
        const py::dict row = h.cast<py::dict>();
        btm::TuneRow r;
        r.topics = row["topics"].cast<int>();
        r.heldout_perplexity = row["heldout_perplexity"].cast<double>();
        r.npmi = row["npmi"].cast<double>();
        r.diversity = row["diversity"].cast<double>();
        r.seconds = row["seconds"].cast<double>();
        // The index is taken before the row is appended. With rows for 10, 20 and 30 topics and a
        // pick of 20, `pick` starts at 3 and becomes 1. If two rows have the picked number of
        // topics, the later one counts.
        if (r.topics == pick) tune->pick = tune->rows.size();
        tune->rows.push_back(r);
      }
      tune->reason = d["reason"].cast<std::string>();
    }
    check_without_gil([&] {
      // The pointers lead into the optionals of this function, which live until the call has
      // returned.
      return model.report(path, docs ? &docs->docs : nullptr, top, n_docs, name,
                          groups ? &*groups : nullptr, bin, min_words, tune ? &*tune : nullptr);
    });
  }

  // (time, bin, groups, docs, share as groups x K, skipped) of btm::Model::trends.
  py::tuple trends(py::handle docs_in, const std::vector<std::string>& groups,
                   const std::string& bin) const {
    Docs docs = btm_py::read_docs(docs_in);
    btm::Trends t;
    check_without_gil([&] { return model.trends(docs.docs, groups, bin, t); });
    const py::ssize_t K = model.info().n_topics;
    py::array_t<double> share({static_cast<py::ssize_t>(t.groups.size()), K});
    // The array has room for groups x K values and is filled row by row, so `t.share` has to hold
    // no more than that. With K = 4, the share of topic 2 in group 1 comes from t.share[6].
    std::copy(t.share.begin(), t.share.end(), share.mutable_data());
    return py::make_tuple(t.time, t.bin, t.groups, py::array_t<long long>(t.docs.size(), t.docs.data()),
                          share, t.skipped);
  }

  std::vector<std::vector<std::pair<std::string, double>>> top_words_p(int n) const {
    std::vector<std::vector<std::pair<std::string, double>>> out;
    check(model.top_words(n, out));
    return out;
  }

  static std::shared_ptr<Model> load(const std::string& dir) {
    auto out = std::make_shared<Model>();
    check(btm::Model::load(dir, out->model));
    return out;
  }

  void save(const std::string& dir) const { check(model.save(dir)); }

  py::array_t<double> transform(py::handle docs_in, const std::string& mode, int n_threads) const {
    Docs docs = btm_py::read_docs(docs_in);
    std::vector<double> values;
    check_without_gil([&] { return model.transform(docs.docs, mode, n_threads, values); });
    const auto K = static_cast<py::ssize_t>(model.info().n_topics);
    // One row per document, empty ones included, because read_docs keeps their places. The values
    // are copied in row order: with K = 4, the row of document 2 starts at values[8].
    py::array_t<double> out({static_cast<py::ssize_t>(docs.docs.size()), K});
    std::copy(values.begin(), values.end(), out.mutable_data());
    return out;
  }

  py::object coherence(py::handle docs_in, const std::string& measure, int top, bool per_topic) const {
    Docs docs = btm_py::read_docs(docs_in);
    std::vector<double> values;
    check_without_gil([&] { return model.coherence(docs.docs, measure, top, values); });
    // A topic without a value stays NaN here, so that the position in the array is still the
    // topic's number.
    if (per_topic) return py::array_t<double>(values.size(), values.data());
    // The mean over the topics that have a value, as evaluate reports it.
    double sum = 0;
    // Counts just the topics that enter the sum. Values of 0.2, NaN and 0.4 give 0.6 / 2 = 0.3;
    // counting the NaN topic would give 0.2. With no value at all the result is NaN rather than a
    // division by zero.
    int n = 0;
    for (double v : values)
      if (!std::isnan(v)) sum += v, ++n;
    return py::float_(n ? sum / n : std::nan(""));
  }

  double perplexity(py::handle docs_in) const {
    Docs docs = btm_py::read_docs(docs_in);
    double out = 0;
    check_without_gil([&] { return model.perplexity(docs.docs, out); });
    return out;
  }

  std::vector<std::vector<int>> top_words(int n) const {
    std::vector<std::vector<int>> out;
    check(model.top_word_ids(n, out));
    return out;
  }
};

// A read-only array over the model's own values, kept alive by the model.
py::array view(const std::shared_ptr<Model>& owner, const std::vector<double>& v,
               std::vector<py::ssize_t> shape) {
  // Naming an owner makes this a view instead of a copy. The array holds a reference to the Python
  // model, so it may outlive the user's own variable. `v` must belong to that model and must not
  // be reallocated while arrays view it.
  py::array a(py::dtype::of<double>(), shape, {}, v.data(), py::cast(owner));
  // The memory is the model's own, so a write through the array would change the results of later
  // inference.
  a.attr("flags").attr("writeable") = false;
  return a;
}

}  // namespace

// The order of registration matters: a default argument is converted to a Python object when the
// function is defined, so TextSettings has to be registered before RunSettings, whose `text`
// argument defaults to one.
PYBIND11_MODULE(_btm, mod) {
  mod.doc() = "The compiled core of btm: training, inference, evaluation and the model directory.";
  mod.attr("__version__") = base::kToolVersion;
  // transform's mode when none is named, as btm-cli infer's.
  mod.attr("DEFAULT_MODE") = btm::Model::default_mode();
  // The defaults are read from freshly constructed settings, so that the Python package can take
  // them from here instead of keeping numbers of its own that could drift from the C++ ones.
  const btm::FitSettings fit_defaults;
  const btm::VocabularySettings vocab_defaults;
  py::dict defaults;
  defaults["n_topics"] = fit_defaults.n_topics;
  defaults["alpha"] = fit_defaults.alpha;
  defaults["beta"] = fit_defaults.beta;
  defaults["window"] = fit_defaults.window;
  defaults["n_iter"] = fit_defaults.n_iter;
  defaults["n_threads"] = fit_defaults.n_threads;
  defaults["sampler"] = fit_defaults.sampler;
  defaults["mh_steps"] = fit_defaults.mh_steps;
  defaults["optimize_priors"] = fit_defaults.optimize_priors;
  defaults["optimize_burn_in"] = fit_defaults.optimize_burn_in;
  defaults["background_share"] = fit_defaults.background_share;
  defaults["min_count"] = vocab_defaults.min_count;
  defaults["min_df"] = vocab_defaults.min_df;
  defaults["max_vocab"] = vocab_defaults.max_vocab;
  defaults["min_length"] = vocab_defaults.min_length;
  defaults["report_top"] = report::kDefaultTop;
  defaults["report_docs"] = report::kDefaultDocs;
  defaults["min_words"] = eval::kDefaultMinWords;
  defaults["heldout_share"] = btm::kDefaultHeldoutShare;
  defaults["restarts"] = btm::TuneSettings().restarts;
  defaults["tokenizer"] = vocab_defaults.tokenizer;
  defaults["phrase_words"] = vocab_defaults.phrase_words;
  defaults["phrase_min_count"] = vocab_defaults.phrase_min_count;
  defaults["phrase_threshold"] = vocab_defaults.phrase_threshold;
  mod.attr("defaults") = defaults;

  // The tokenizer rule and the phrases of a fit on text (the rest of
  // btm::VocabularySettings is given to fit one by one).
  py::class_<btm::VocabularySettings>(mod, "TextSettings")
      .def(py::init([](int tokenizer, bool numbers, bool emoji, bool phrases, int phrase_words,
                       long long phrase_min_count, double phrase_threshold) {
             // The names in the py::arg list are matched to the lambda's parameters by position,
             // here and for RunSettings. Swapping two of the same type on one side only would
             // compile and silently exchange the values.
             btm::VocabularySettings s;
             s.tokenizer = tokenizer;
             s.numbers = numbers;
             s.emoji = emoji;
             s.phrases = phrases;
             s.phrase_words = phrase_words;
             s.phrase_min_count = phrase_min_count;
             s.phrase_threshold = phrase_threshold;
             return s;
           }),
           py::arg("tokenizer"), py::arg("numbers"), py::arg("emoji"), py::arg("phrases"),
           py::arg("phrase_words"), py::arg("phrase_min_count"), py::arg("phrase_threshold"));

  // The settings of a fit (and of every fit of tune), from the keywords of
  // BTM's fit.
  py::class_<RunSettings>(mod, "RunSettings")
      .def(py::init([](int n_topics, double alpha, double beta, int window, int n_iter,
                       std::optional<long long> seed, int n_threads, bool track_likelihood,
                       std::optional<long long> vocab_size, int min_length, long long min_count,
                       long long min_df, std::string max_df, long long max_vocab,
                       std::optional<std::string> stopwords_file, std::vector<std::string> stopword_list,
                       bool no_default_stopwords, std::string sampler, int mh_steps,
                       const btm::VocabularySettings& text, int optimize_priors, int optimize_burn_in,
                       bool background, double background_share) {
             RunSettings s;
             btm::FitSettings& a = s.fit;
             a.n_topics = n_topics;
             a.alpha = alpha;
             a.beta = beta;
             a.window = window;
             a.n_iter = n_iter;
             // An absent seed is handed on as absent; no number is chosen here.
             a.seed = seed;
             a.n_threads = n_threads;
             a.sampler = sampler;
             a.mh_steps = mh_steps;
             a.optimize_priors = optimize_priors;
             a.optimize_burn_in = optimize_burn_in;
             a.background = background;
             a.background_share = background_share;
             a.track_likelihood = track_likelihood;
             a.vocab_size = vocab_size;
             btm::VocabularySettings& ix = s.vocab;
             // Assigns the whole struct, so it has to come before the single fields: placed after
             // them, it would put back the values `text` carries for min_length, min_count and the
             // others.
             ix = text;  // the tokenizer and phrase settings
             ix.min_length = min_length;
             ix.min_count = min_count;
             ix.min_df = min_df;
             ix.max_df = max_df;
             ix.max_vocab = max_vocab;
             ix.stopwords_file = stopwords_file.value_or("");
             ix.stopwords = stopword_list;
             ix.no_default_stopwords = no_default_stopwords;
             return s;
           }),
           py::arg("n_topics"), py::arg("alpha"), py::arg("beta"), py::arg("window"), py::arg("n_iter"),
           py::arg("seed"), py::arg("n_threads"), py::arg("track_likelihood"), py::arg("vocab_size"),
           py::arg("min_length"), py::arg("min_count"), py::arg("min_df"), py::arg("max_df"),
           py::arg("max_vocab"), py::arg("stopwords_file"), py::arg("stopword_list"),
           py::arg("no_default_stopwords"), py::arg("sampler") = btm::FitSettings().sampler,
           py::arg("mh_steps") = btm::FitSettings().mh_steps, py::arg("text") = btm::VocabularySettings(),
           py::arg("optimize_priors") = btm::FitSettings().optimize_priors,
           py::arg("optimize_burn_in") = btm::FitSettings().optimize_burn_in,
           py::arg("background") = btm::FitSettings().background,
           py::arg("background_share") = btm::FitSettings().background_share);

  // btm::tune: one dict per K (the columns of btm-cli tune), the pick and
  // why, the seed and the documents on each side.
  mod.def(
      "tune",
      [](py::handle docs_in, std::vector<int> topics, double heldout_share, int restarts,
         const RunSettings& s) {
        btm::TuneSettings t;
        t.topics = std::move(topics);
        t.heldout_share = heldout_share;
        t.restarts = restarts;
        t.fit = s.fit;
        t.vocab = s.vocab;
        // As in Model::fit, the settings are checked before the documents are read, which can take
        // long and uses up a generator.
        check(btm::validate(t.fit));
        check(btm::validate(t.vocab));
        Docs docs = btm_py::read_docs(docs_in);
        std::atomic<bool> stop{false};
        btm::FitControl control;
        control.stop = &stop;
        btm::TuneResult r;
        base::Status st = base::Status::ok();
        // The tick is empty, as tune reports no progress to Python; the thread is used so that
        // Ctrl-C can set `stop`. `st` is written by the worker and read after the join.
        run_interruptible([&] { st = btm::tune(docs.docs, t, r, {}, control); }, stop, [] {});
        check(st);
        py::list rows;
        for (const btm::TuneRow& row : r.rows) {
          py::dict d;
          d["topics"] = row.topics;
          d["heldout_perplexity"] = row.heldout_perplexity;
          d["npmi"] = row.npmi;
          d["diversity"] = row.diversity;
          d["seconds"] = row.seconds;
          rows.append(d);
        }
        py::dict out;
        out["rows"] = rows;
        // The index becomes the number of topics, the reverse of what Model::report does with this
        // dict: pick 1 of rows for 10, 20 and 30 topics is returned as 20. check() has to come
        // first, since a failed run need not have a row to index.
        out["pick"] = r.rows[r.pick].topics;
        out["reason"] = r.reason;
        out["seed"] = r.seed;
        out["train_documents"] = r.train_docs;
        out["heldout_documents"] = r.heldout_docs;
        return out;
      },
      py::arg("docs"), py::arg("topics"), py::arg("heldout_share"), py::arg("restarts"),
      py::arg("settings"));

  // Held by shared_ptr because fit, load and from_state return one, and because the array
  // properties need to share ownership with the arrays they hand out.
  py::class_<Model, std::shared_ptr<Model>>(mod, "Model",
                                            "A trained model: p(z), p(w|z) and the vocabulary.")
      .def_static(
          "fit",
          [](py::handle docs, const RunSettings& s, bool verbose, py::object callback) {
            return Model::fit(docs, s.fit, s.vocab, verbose, std::move(callback));
          },
          py::arg("docs"), py::arg("settings"), py::arg("verbose"), py::arg("callback") = py::none())
      .def("state", &Model::state)
      .def_static("from_state", &Model::from_state, py::arg("state"))
      .def("known_words", &Model::known_words, py::arg("docs"))
      .def("heldout_perplexity", &Model::heldout_perplexity, py::arg("docs"))
      .def("top_words_p", &Model::top_words_p, py::arg("n"))
      .def("top_documents", &Model::top_documents, py::arg("docs"), py::arg("n"), py::arg("mode"),
           py::arg("min_words"))
      .def("report", &Model::report, py::arg("path"), py::arg("docs"), py::arg("top"), py::arg("n_docs"),
           py::arg("name"), py::arg("groups") = py::none(), py::arg("bin") = "auto", py::arg("min_words"),
           py::arg("tune") = py::none())
      .def("trends", &Model::trends, py::arg("docs"), py::arg("groups"), py::arg("bin"))
      .def_static("load", &Model::load, py::arg("path"))
      .def("save", &Model::save, py::arg("path"))
      .def("transform", &Model::transform, py::arg("docs"), py::arg("mode"), py::arg("n_threads"))
      .def("coherence", &Model::coherence, py::arg("docs"), py::arg("measure"), py::arg("top"),
           py::arg("per_topic"))
      .def("perplexity", &Model::perplexity, py::arg("docs"))
      .def("top_words", &Model::top_words, py::arg("n"))
      .def_property_readonly("pz",
                             [](const std::shared_ptr<Model>& m) {
                               // A property that returns a view costs no copy however often it is
                               // read.
                               return view(m, m->model.topic_prior(), {m->model.info().n_topics});
                             })
      .def_property_readonly(
          "pw_z",
          [](const std::shared_ptr<Model>& m) {
            // One row per topic and one column per word, in C order: with a vocabulary of 5 words,
            // pw_z[1, 3] is the value at 1 * 5 + 3 = 8.
            return view(m, m->model.topic_word(), {m->model.info().n_topics, m->model.info().vocab_size});
          })
      .def_property_readonly("vocabulary",
                             [](const Model& m) -> py::object {
                               // A null pointer means the model has no vocabulary and becomes
                               // None. Otherwise each access builds a new list, so changing that
                               // list does not alter the model, and a loop should keep it rather
                               // than read the property again.
                               const std::vector<std::string>* words = m.model.vocabulary();
                               if (!words) return py::none();
                               py::list out;
                               for (const std::string& w : *words) out.append(py::str(w));
                               return std::move(out);
                             })
      .def_property_readonly("log_likelihood", [](const Model& m) { return m.model.log_likelihood(); })
      .def_property_readonly("n_iter", [](const Model& m) { return m.model.info().n_iter; })
      .def_property_readonly("n_topics", [](const Model& m) { return m.model.info().n_topics; })
      .def_property_readonly("alpha", [](const Model& m) { return m.model.info().alpha; })
      .def_property_readonly("beta", [](const Model& m) { return m.model.info().beta; })
      .def_property_readonly("window", [](const Model& m) { return m.model.info().window; })
      .def_property_readonly("seed", [](const Model& m) { return m.model.info().seed; })
      .def_property_readonly("threads", [](const Model& m) { return m.model.info().threads; })
      .def_property_readonly("sampler", [](const Model& m) { return m.model.info().sampler; })
      .def_property_readonly("optimize_priors",
                             [](const Model& m) { return m.model.info().optimize_priors; })
      .def_property_readonly("optimize_burn_in",
                             [](const Model& m) {
                               // A model that learned no beta records none: the default.
                               return m.model.info().optimize_priors > 0
                                          ? m.model.info().optimize_burn_in
                                          : btm::FitSettings().optimize_burn_in;
                             })
      .def_property_readonly("beta_learned",
                             [](const Model& m) -> py::object {
                               // None tells a model whose beta was not learned from one with a
                               // learned value, which `beta` alone would not show.
                               if (m.model.info().optimize_priors == 0) return py::none();
                               return py::float_(m.model.info().beta_learned);
                             })
      .def_property_readonly("background_topic",
                             [](const Model& m) -> py::object {
                               // Topic 0 can be the background topic, so absence is a negative
                               // number, turned into None: in Python, -1 would be a valid index
                               // and pick the last topic.
                               if (m.model.info().background_topic < 0) return py::none();
                               return py::int_(m.model.info().background_topic);
                             })
      .def_property_readonly("background_share",
                             [](const Model& m) -> py::object {
                               // Tied to the topic and not to the share's own value, so that both
                               // properties are None together.
                               if (m.model.info().background_topic < 0) return py::none();
                               return py::float_(m.model.info().background_share);
                             })
      .def_property_readonly("mh_steps", [](const Model& m) {
        // An exact model records none: the default, as the estimator's parameter.
        return m.model.info().mh_steps > 0 ? m.model.info().mh_steps : btm::FitSettings().mh_steps;
      });
}
