// The Python module btm._btm: training, inference, evaluation and the model
// directory of btm-cli, on the engine and btm-cli's library. The pure-Python
// package btm wraps it in the scikit-learn style class BTM.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "text/index_settings.h"
#include "store/model_dir.h"
#include "text/model_vocab.h"
#include "api/progress.h"
#include "text/stop_words.h"
#include "base/thread_count.h"
#include "base/version.h"
#include "text/vocab_builder.h"
#include "text/vocabulary.h"
#include "engine/trainer.h"
#include "eval/coherence.h"
#include "eval/term_likelihood.h"
#include "eval/top_words.h"
#include "kernel/corpus.h"
#include "kernel/thread_pool.h"
#include "kernel/topic_model.h"
#include "kernel/topic_posterior.h"
#include "python/docs_input.h"

namespace py = pybind11;
using btm_py::Docs;
using btm_py::DocsKind;

namespace {

void check(const base::Status& st) {
  if (!st.is_ok()) throw py::value_error(st.message());
}

int thread_count(int n_threads) {
  // The range of btm-cli's --threads, and 0 for all cores.
  if (n_threads < 0 || n_threads > base::kMaxThreads)
    throw py::value_error("n_threads must be 0 (all cores) to " + std::to_string(base::kMaxThreads) +
                          ", not " + std::to_string(n_threads));
  return n_threads == 0 ? base::hardware_threads() : n_threads;
}

// How text becomes words: index's options.
struct IndexArgs {
  int min_length = 2;
  long long min_count = 1;
  long long min_df = 1;
  std::string max_df;  // as index's --max-df; empty: no limit
  long long max_vocab = 0;
  std::optional<std::string> stopwords_file;
  std::vector<std::string> stopword_list;
  bool no_default_stopwords = false;
};

struct FitArgs {
  int n_topics = 50;
  double alpha = 5, beta = 0.1;
  int window = 15, n_iter = 500;
  std::optional<long long> seed;
  int n_threads = 0;
  bool verbose = false, track_likelihood = false;
  std::optional<long long> vocab_size;
  std::string sampler = "exact";  // or "mh"
  int mh_steps = engine::kDefaultMhSteps;
};

class Model {
 public:
  kernel::TopicModel model;
  std::optional<text::Vocabulary> vocab;  // none: a model of word ids
  store::ModelMeta meta;
  std::vector<double> log_likelihood;  // per iteration when tracked, else the final one

  static std::shared_ptr<Model> fit(py::handle docs_in, const FitArgs& a, const IndexArgs& ix);
  static std::shared_ptr<Model> load(const std::string& dir);
  void save(const std::string& dir) const;

  py::array_t<double> transform(py::handle docs, const std::string& mode, int n_threads) const;
  py::object coherence(py::handle docs, const std::string& measure, int top, bool per_topic) const;
  double perplexity(py::handle docs) const;
  std::vector<std::vector<int>> top_words(int n) const {
    if (n < 1) throw py::value_error("n must be 1 or more, not " + std::to_string(n));
    return eval::all_top_words(model, n);
  }

 private:
  // The documents as ids of this model: text and tokens through the
  // vocabulary (unknown words dropped), ids checked against W.
  kernel::Corpus to_ids(py::handle docs) const;
};

// The vocabulary and the corpus of text or token documents, by index's
// rules.
text::Vocabulary index_docs(const Docs& docs, const IndexArgs& ix, kernel::Corpus& corpus,
                               text::IndexSettings& settings) {
  if (ix.min_length < 1) throw py::value_error("min_length must be 1 or more");
  if (ix.min_count < 1) throw py::value_error("min_count must be 1 or more");
  if (ix.min_df < 1) throw py::value_error("min_df must be 1 or more");
  if (ix.max_vocab < 0 || ix.max_vocab > INT_MAX) throw py::value_error("max_vocab must be 0 (no limit) or more");
  text::DocLimit limit;
  check(text::parse_max_df(ix.max_df, limit, "max_df"));
  text::StopWords stop;
  const std::string file = ix.stopwords_file.value_or("");
  base::Status st = text::StopWords::from_options(ix.no_default_stopwords, file, stop);
  // The message names index's option; here the parameter is called stopwords.
  if (!st.is_ok()) throw py::value_error(st.message().substr(st.message().rfind("--", 0) == 0 ? 2 : 0));
  for (const std::string& w : ix.stopword_list) stop.add_text(w);
  text::VocabBuilder builder(stop, ix.min_length);
  for (const auto& d : docs.tokens) builder.add_doc(d);
  std::vector<int> new_id;
  text::Vocabulary vocab =
      builder.build(ix.min_count, ix.min_df, limit, static_cast<size_t>(ix.max_vocab), new_id);
  std::vector<int> ws;
  size_t begin = 0;
  for (size_t end : builder.ends()) {
    ws.clear();
    for (size_t i = begin; i < end; ++i)
      if (new_id[builder.tokens()[i]] >= 0) ws.push_back(new_id[builder.tokens()[i]]);
    corpus.add_doc(ws);
    begin = end;
  }
  settings.min_length = ix.min_length;
  settings.set_stopwords(ix.no_default_stopwords, file, stop.size());
  settings.min_count = ix.min_count;
  settings.min_df = ix.min_df;
  settings.max_df = ix.max_df;
  settings.max_vocab = ix.max_vocab;
  settings.input = "";
  settings.documents = static_cast<long long>(docs.count);
  return vocab;
}

void check_fit_args(const FitArgs& a) {
  if (a.n_topics < 1) throw py::value_error("n_topics must be 1 or more, not " + std::to_string(a.n_topics));
  if (!(a.alpha > 0) || !std::isfinite(a.alpha * a.n_topics))
    throw py::value_error("alpha must be a positive finite number (and alpha * n_topics finite)");
  if (!(a.beta > 0) || !std::isfinite(a.beta)) throw py::value_error("beta must be a positive finite number");
  if (a.window < 2) throw py::value_error("window must be 2 or more, not " + std::to_string(a.window));
  if (a.n_iter < 0) throw py::value_error("n_iter must be 0 or more, not " + std::to_string(a.n_iter));
  if (a.seed && (*a.seed < 0 || *a.seed > 4294967295LL))
    throw py::value_error("seed must be None or an integer from 0 to 4294967295");
  if (a.vocab_size && *a.vocab_size < 1) throw py::value_error("vocab_size must be 1 or more");
}

// Runs `work` on a thread of its own while the calling thread, the GIL
// released, wakes every 50 ms to let Python handle signals: a
// KeyboardInterrupt (or any exception a signal handler raises) sets `stop`,
// waits for `work` to return and is raised here.
void run_interruptible(const std::function<void()>& work, std::atomic<bool>& stop) {
  std::mutex m;
  std::condition_variable cv;
  bool done = false;
  std::exception_ptr error;
  bool interrupted = false;
  {
    py::gil_scoped_release nogil;
    std::thread worker([&] {
      try {
        work();
      } catch (...) {
        error = std::current_exception();
      }
      std::lock_guard<std::mutex> lock(m);
      done = true;
      cv.notify_all();
    });
    std::unique_lock<std::mutex> lock(m);
    while (!done) {
      if (cv.wait_for(lock, std::chrono::milliseconds(50), [&] { return done; })) break;
      lock.unlock();
      {
        py::gil_scoped_acquire gil;
        if (PyErr_CheckSignals() != 0) interrupted = true;  // the exception stays set
      }
      lock.lock();
      if (interrupted) {
        stop = true;
        break;
      }
    }
    lock.unlock();
    worker.join();
  }
  if (interrupted) throw py::error_already_set();
  if (error) std::rethrow_exception(error);
}

std::shared_ptr<Model> Model::fit(py::handle docs_in, const FitArgs& a, const IndexArgs& ix) {
  check_fit_args(a);
  const int threads = thread_count(a.n_threads);
  Docs docs = btm_py::read_docs(docs_in);
  if (docs.count == 0) throw py::value_error("docs holds no document");
  if (docs.kind == DocsKind::empty) throw py::value_error("docs holds no word: every document is empty");
  auto out = std::make_shared<Model>();
  kernel::Corpus corpus;
  text::IndexSettings settings;
  long long W = 0;
  if (docs.kind == DocsKind::ids) {
    corpus = std::move(docs.ids);
    const long long top = corpus.max_id();
    W = a.vocab_size.value_or(top + 1);
    if (top >= W)
      throw py::value_error("the word id " + std::to_string(top) + " is outside the vocabulary: ids lie in 0.." +
                            std::to_string(W - 1) + " (vocab_size " + std::to_string(W) + ")");
  } else {
    if (a.vocab_size) throw py::value_error("vocab_size is for documents of word ids; text and tokens build a vocabulary");
    out->vocab = index_docs(docs, ix, corpus, settings);
    W = static_cast<long long>(out->vocab->size());
    if (W == 0)
      throw py::value_error("no word is left after the stop words, min_length, min_count, min_df, max_df and "
                            "max_vocab: the vocabulary is empty");
    // Token lists were not split by the tokenizer, so its settings do
    // not describe them.
    if (docs.kind == DocsKind::text) out->meta.tokenizer = settings.json();
  }
  if (W * a.n_topics > engine::kMaxCountCells)
    throw py::value_error("the model would have " + std::to_string(a.n_topics) + " x " + std::to_string(W) +
                          " counts, too many");
  if (!std::isfinite(a.beta * static_cast<double>(W))) throw py::value_error("beta is too large for the vocabulary");
  const uint32_t seed = a.seed ? static_cast<uint32_t>(*a.seed) : static_cast<uint32_t>(std::random_device()());
  engine::TrainConfig cfg{a.n_topics, static_cast<int>(W), a.alpha, a.beta, a.window, seed, threads};
  cfg.sampler = a.sampler == "mh" ? engine::Sampler::mh : engine::Sampler::exact;
  cfg.mh_steps = a.mh_steps;

  std::atomic<bool> stop{false};
  uint64_t terms = 0;
  double final_ll = 0;
  run_interruptible(
      [&] {
        engine::Trainer trainer(corpus, cfg);
        trainer.set_stop_flag(&stop);
        trainer.initialize();
        terms = trainer.terms();
        btm_cli::btm::Progress progress(std::cerr, isatty(2), !a.verbose, a.n_iter, terms);
        for (int it = 1; it <= a.n_iter && !stop; ++it) {
          trainer.sweep();
          if (stop) return;
          if (a.track_likelihood) out->log_likelihood.push_back(trainer.log_likelihood_per_term());
          progress.iteration_done(it);
        }
        progress.finish();
        trainer.release_threads();  // their count tables are not needed any more
        out->model = trainer.estimate();
        final_ll = a.track_likelihood && a.n_iter > 0 ? out->log_likelihood.back()
                                                       : trainer.log_likelihood_per_term();
      },
      stop);
  if (!a.track_likelihood) out->log_likelihood.assign(1, final_ll);

  store::ModelMeta& m = out->meta;
  m.topics = a.n_topics;
  m.vocab_size = static_cast<int>(W);
  m.alpha = a.alpha;
  m.beta = a.beta;
  m.iterations = a.n_iter;
  m.iterations_done = a.n_iter;
  m.save_every = std::max(1, a.n_iter);
  m.window = a.window;
  m.seed = seed;
  m.threads = threads;
  m.sampler = a.sampler;
  m.mh_steps = a.sampler == "mh" ? a.mh_steps : 0;
  m.documents = static_cast<long long>(corpus.docs());
  m.tokens = static_cast<long long>(corpus.tokens());
  m.terms = terms;
  m.log_likelihood = final_ll;
  m.tool_version = base::kToolVersion;
  return out;
}

std::shared_ptr<Model> Model::load(const std::string& dir) {
  auto out = std::make_shared<Model>();
  check(store::read_meta(dir, out->meta));
  check(store::load_model(dir, out->meta, out->model));
  if (out->meta.extra(store::kVocabRole)) {
    out->vocab.emplace();
    check(text::model_vocabulary(dir, out->meta, "", *out->vocab));
    if (out->vocab->size() != static_cast<size_t>(out->meta.vocab_size))
      throw py::value_error(dir + ": the model's vocabulary holds " + std::to_string(out->vocab->size()) +
                            " words, its vocab_size is " + std::to_string(out->meta.vocab_size));
  }
  if (out->meta.log_likelihood) out->log_likelihood.push_back(*out->meta.log_likelihood);
  return out;
}

void Model::save(const std::string& dir) const {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) throw py::value_error("cannot create the model directory " + dir + ": " + ec.message());
  std::vector<store::ExtraFile> extras;
  if (vocab) extras.push_back(text::vocab_extra(*vocab));
  check(store::save_model(dir, model, meta, extras));
}

kernel::Corpus Model::to_ids(py::handle docs_in) const {
  Docs docs = btm_py::read_docs(docs_in);
  if (docs.kind == DocsKind::ids) {
    if (docs.ids.max_id() >= model.W)
      throw py::value_error("the word id " + std::to_string(docs.ids.max_id()) +
                            " is outside the model's vocabulary: ids lie in 0.." + std::to_string(model.W - 1));
    return std::move(docs.ids);
  }
  kernel::Corpus corpus;
  if (docs.kind == DocsKind::empty) {
    for (size_t i = 0; i < docs.count; ++i) corpus.add_doc(nullptr, 0);
    return corpus;
  }
  if (!vocab)
    throw py::value_error(std::string("the model has no vocabulary (it was trained on word ids), so its "
                                      "documents must be word ids, not ") + btm_py::kind_name(docs.kind));
  std::vector<int> ws;
  for (const auto& d : docs.tokens) {
    vocab->map(d, ws);
    corpus.add_doc(ws);
  }
  return corpus;
}

py::array_t<double> Model::transform(py::handle docs, const std::string& mode_name, int n_threads) const {
  kernel::InferMode mode;
  if (!kernel::parse_infer_mode(mode_name, mode))
    throw py::value_error("mode must be \"sum_b\", \"sub_w\" or \"mix\", not \"" + mode_name + "\"");
  const int threads = thread_count(n_threads);
  const kernel::Corpus corpus = to_ids(docs);
  const int K = model.K;
  py::array_t<double> out({static_cast<py::ssize_t>(corpus.docs()), static_cast<py::ssize_t>(K)});
  double* p = out.mutable_data();
  {
    py::gil_scoped_release nogil;
    const kernel::TopicPosterior posterior(model, mode, meta.window);
    const size_t n = corpus.docs();
    const int parts = static_cast<int>(std::max<size_t>(1, std::min<size_t>(threads, n / 64 + 1)));
    kernel::ThreadPool pool(parts);
    pool.run([&](int i) {
      for (size_t d = n * i / parts; d < n * (i + 1) / parts; ++d)
        posterior.infer(corpus.doc_begin(d), corpus.doc_size(d), p + d * K);
    });
  }
  return out;
}

py::object Model::coherence(py::handle docs, const std::string& measure, int top, bool per_topic) const {
  if (measure != "npmi" && measure != "umass")
    throw py::value_error("measure must be \"npmi\" or \"umass\", not \"" + measure + "\"");
  if (top < 2) throw py::value_error("top must be 2 or more, not " + std::to_string(top));
  const kernel::Corpus corpus = to_ids(docs);
  std::vector<double> values(model.K);
  {
    py::gil_scoped_release nogil;
    eval::CoherenceCounter counter(eval::all_top_words(model, top), model.W);
    for (size_t d = 0; d < corpus.docs(); ++d) counter.add_doc(corpus.doc_begin(d), corpus.doc_size(d));
    for (int k = 0; k < model.K; ++k) {
      const std::optional<double> v = measure == "npmi" ? counter.npmi(k) : counter.umass(k);
      values[k] = v ? *v : std::nan("");
    }
  }
  if (per_topic) return py::array_t<double>(values.size(), values.data());
  // The mean over the topics that have a value, as evaluate reports it.
  double sum = 0;
  int n = 0;
  for (double v : values)
    if (!std::isnan(v)) sum += v, ++n;
  return py::float_(n ? sum / n : std::nan(""));
}

double Model::perplexity(py::handle docs) const {
  const kernel::Corpus corpus = to_ids(docs);
  eval::TermLikelihood::Sum sum;
  {
    py::gil_scoped_release nogil;
    const eval::TermLikelihood likelihood(model, meta.window);
    for (size_t d = 0; d < corpus.docs(); ++d) likelihood.add_doc(corpus.doc_begin(d), corpus.doc_size(d), sum);
  }
  if (sum.terms == 0) throw py::value_error("the documents hold no term: no document has two known words");
  return sum.perplexity();
}

// A read-only array over the model's own values, kept alive by the model.
py::array view(const std::shared_ptr<Model>& owner, const std::vector<double>& v, std::vector<py::ssize_t> shape) {
  py::array a(py::dtype::of<double>(), shape, {}, v.data(), py::cast(owner));
  a.attr("flags").attr("writeable") = false;
  return a;
}

}  // namespace

PYBIND11_MODULE(_btm, mod) {
  mod.doc() = "The compiled core of btm: training, inference, evaluation and the model directory.";
  mod.attr("__version__") = base::kToolVersion;

  py::class_<Model, std::shared_ptr<Model>>(mod, "Model", "A trained model: p(z), p(w|z) and the vocabulary.")
      .def_static(
          "fit",
          [](py::handle docs, int n_topics, double alpha, double beta, int window, int n_iter,
             std::optional<long long> seed, int n_threads, bool verbose, bool track_likelihood,
             std::optional<long long> vocab_size, int min_length, long long min_count, long long min_df,
             std::string max_df, long long max_vocab, std::optional<std::string> stopwords_file,
             std::vector<std::string> stopword_list, bool no_default_stopwords, std::string sampler,
             int mh_steps) {
            if (sampler != "exact" && sampler != "mh")
              throw py::value_error("sampler must be \"exact\" or \"mh\", not \"" + sampler + "\"");
            if (mh_steps < 1) throw py::value_error("mh_steps must be 1 or more, not " + std::to_string(mh_steps));
            FitArgs a{n_topics, alpha, beta, window, n_iter, seed, n_threads, verbose, track_likelihood, vocab_size,
                      sampler, mh_steps};
            IndexArgs ix{min_length, min_count, min_df, max_df, max_vocab, stopwords_file, stopword_list,
                         no_default_stopwords};
            return Model::fit(docs, a, ix);
          },
          py::arg("docs"), py::arg("n_topics"), py::arg("alpha"), py::arg("beta"), py::arg("window"),
          py::arg("n_iter"), py::arg("seed"), py::arg("n_threads"), py::arg("verbose"),
          py::arg("track_likelihood"), py::arg("vocab_size"), py::arg("min_length"), py::arg("min_count"),
          py::arg("min_df"), py::arg("max_df"), py::arg("max_vocab"), py::arg("stopwords_file"),
          py::arg("stopword_list"), py::arg("no_default_stopwords"), py::arg("sampler") = "exact",
          py::arg("mh_steps") = engine::kDefaultMhSteps)
      .def_static("load", &Model::load, py::arg("path"))
      .def("save", &Model::save, py::arg("path"))
      .def("transform", &Model::transform, py::arg("docs"), py::arg("mode"), py::arg("n_threads"))
      .def("coherence", &Model::coherence, py::arg("docs"), py::arg("measure"), py::arg("top"),
           py::arg("per_topic"))
      .def("perplexity", &Model::perplexity, py::arg("docs"))
      .def("top_words", &Model::top_words, py::arg("n"))
      .def_property_readonly("pz", [](const std::shared_ptr<Model>& m) {
        return view(m, m->model.pz, {m->model.K});
      })
      .def_property_readonly("pw_z", [](const std::shared_ptr<Model>& m) {
        return view(m, m->model.pw_z, {m->model.K, m->model.W});
      })
      .def_property_readonly("vocabulary", [](const Model& m) -> py::object {
        if (!m.vocab) return py::none();
        py::list words;
        for (size_t i = 0; i < m.vocab->size(); ++i) words.append(py::str(m.vocab->word(static_cast<int>(i))));
        return std::move(words);
      })
      .def_property_readonly("log_likelihood", [](const Model& m) { return m.log_likelihood; })
      .def_property_readonly("n_iter", [](const Model& m) { return m.meta.iterations_done; })
      .def_property_readonly("n_topics", [](const Model& m) { return m.meta.topics; })
      .def_property_readonly("alpha", [](const Model& m) { return m.meta.alpha; })
      .def_property_readonly("beta", [](const Model& m) { return m.meta.beta; })
      .def_property_readonly("window", [](const Model& m) { return m.meta.window; })
      .def_property_readonly("seed", [](const Model& m) { return m.meta.seed; })
      .def_property_readonly("threads", [](const Model& m) { return m.meta.threads; })
      .def_property_readonly("sampler", [](const Model& m) { return m.meta.sampler; })
      .def_property_readonly("mh_steps", [](const Model& m) {
        return m.meta.sampler == "mh" ? m.meta.mh_steps : engine::kDefaultMhSteps;
      });
}
