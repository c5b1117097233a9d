#include "cli/cmd_summary.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <iostream>
#include <utility>
#include <vector>

#include "cli/model_options.h"
#include "cli/topic_table.h"
#include "kernel/fixed_run.h"
#include "store/json_text.h"
#include "store/model_dir.h"
#include "text/model_vocab.h"

namespace btm_cli {

using nlohmann::json;

void add_summary_options(CLI::App& app, SummaryOptions& o) {
  add_model_dir_option(app, o.model_dir);
  add_model_vocab_option(app, o.vocab, "; word ids when it has none");
  app.add_option("--top,-n", o.top, "words shown per topic")
      ->capture_default_str()
      ->check(CLI::Range(1, 1000000));
  app.add_option("--format", o.format, "text (aligned block) or json (one object)")
      ->capture_default_str()
      ->check(CLI::IsMember({"text", "json"}));
}

namespace {

std::string general(double v, int digits) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.*g", digits, v);
  return buf;
}

// A JSON value as the text block shows it: strings without quotes, an
// empty one (no stop word file, no --max-df) as "none"; the phrases (an
// array of passes, thousands of pairs) as their count in each pass.
std::string plain(const std::string& key, const json& v) {
  if (key == "phrases" && v.is_array()) {
    std::string counts;
    for (const json& pass : v) counts += (counts.empty() ? "" : ", ") + std::to_string(pass.size());
    return v.empty() ? "none" : counts + (v.size() == 1 ? " pairs" : " pairs by pass");
  }
  if (!v.is_string()) return v.dump();
  const std::string& s = v.get_ref<const std::string&>();
  return s.empty() ? "none" : s;
}

// The lines "name   value", names padded to one width; a name that starts
// with spaces is a detail of the line above it.
void print_block(const std::vector<std::pair<std::string, std::string>>& lines, std::ostream& out) {
  size_t width = 0;
  for (const auto& [name, value] : lines) width = std::max(width, name.size());
  for (const auto& [name, value] : lines) {
    std::string line = name + std::string(width - name.size() + 2, ' ') + value;
    while (!line.empty() && line.back() == ' ') line.pop_back();
    out << line << '\n';
  }
}

void print_text(const SummaryOptions& o, const store::ModelMeta& m, const json& tokenizer,
                const std::string& words, const std::vector<TopicRow>& rows, std::ostream& out) {
  std::vector<std::pair<std::string, std::string>> lines = {
      {"model", o.model_dir},
      {"topics (K)", std::to_string(m.topics)},
      {"words (W)", std::to_string(m.vocab_size)},
      {"alpha", general(m.alpha, 6)},
      {"beta",
       general(m.beta, 6) + (m.optimize_priors > 0
                                 ? ", learned " + general(m.model_beta(), 6) + " (every " +
                                       std::to_string(m.optimize_priors) + " iterations from iteration " +
                                       std::to_string(m.optimize_burn_in) + ")"
                                 : "")},
      {"pair window", std::to_string(m.window)},
      {"triple window", std::to_string(fixed_run::triple_window)},
      {"threads", std::to_string(m.threads) +
                      (m.ranks > 1 ? " on each of " + std::to_string(m.ranks) + " ranks" : "")},
      {"sampler", m.sampler == engine::Sampler::mh ? "mh, " + std::to_string(m.mh_steps) + " steps per term"
                                                   : std::string(engine::sampler_name(m.sampler))},
      {"save every", std::to_string(m.save_every) + " iterations"},
      {"seed", std::to_string(m.seed)},
      {"corpus", m.corpus},
      {"  documents", std::to_string(m.documents)},
      {"  tokens", std::to_string(m.tokens)},
      {"  terms", std::to_string(m.terms)},
      {"iterations", std::to_string(m.iterations_done) + " done of " + std::to_string(m.iterations)},
      {"log-likelihood per term", m.log_likelihood ? general(*m.log_likelihood, 8) : "not recorded"},
  };
  // Only a model with a background topic has the line, after the sampler.
  if (m.background_topic)
    lines.insert(lines.begin() + 9,
                 {"background topic",
                  std::to_string(*m.background_topic) + " (p(w|z) fixed to the corpus's word frequencies" +
                      (m.background_share ? "; a share of " + general(*m.background_share, 6) +
                                                " of the other topics' words"
                                          : "") +
                      ")"});
  if (tokenizer.is_object()) {
    lines.emplace_back("tokenizer", "");
    for (const auto& [key, value] : tokenizer.items()) lines.emplace_back("  " + key, plain(key, value));
  } else {
    lines.emplace_back("tokenizer", "not recorded");
  }
  lines.emplace_back("tool version", m.tool_version);
  lines.emplace_back("words", words);
  print_block(lines, out);
  out << '\n';
  print_text(rows, out);
}

void print_json(const SummaryOptions& o, const store::ModelMeta& m, const json& tokenizer, bool ids,
                const std::vector<TopicRow>& rows, std::ostream& out) {
  // The names of model.json for what it records, less what only the files
  // need; the settings of every run, whether or not model.json has them.
  json j = store::to_json(m);
  for (const char* key : {"format", "format_version", "vocab", "files"}) j.erase(key);
  j["model_dir"] = o.model_dir;
  j["ranks"] = m.ranks;
  if (!j.contains("mh_steps")) j["mh_steps"] = nullptr;
  j["tokenizer"] = tokenizer;
  j["words"] = ids ? "ids" : "vocabulary";
  j["topic_table"] = topics_json(rows);
  out << store::json_text(j) << '\n';
}

}  // namespace

base::Status run_summary(const SummaryOptions& o) {
  store::ModelMeta meta;
  base::Status st = store::read_meta(o.model_dir, meta);
  // The top words alone: from a binary model without the rows of p(w|z).
  std::vector<double> pz;
  store::TopWordLists top;
  if (st.is_ok()) st = store::load_top_words(o.model_dir, meta, o.top, pz, top);
  // Words from the model's vocabulary or --vocab; word ids when there is
  // neither, as a summary is still worth having then.
  const bool ids = !meta.extra(store::kVocabRole) && o.vocab.empty();
  text::Vocabulary vocab;
  if (st.is_ok() && !ids) st = model_vocabulary_for(o.model_dir, meta, o.vocab, vocab);
  if (!st.is_ok()) return st;
  std::vector<TopicRow> rows =
      topic_rows(pz, top.ids, top.probs,
                 ids ? std::function<std::string(int)>([](int w) { return std::to_string(w); })
                     : std::function<std::string(int)>([&vocab](int w) { return vocab.word(w); }));
  mark_background(rows, meta.background_topic);
  // read_meta has checked that the settings are an object; null: none.
  json tokenizer = meta.tokenizer.empty() ? json(nullptr) : json::parse(meta.tokenizer, nullptr, false);
  if (!tokenizer.is_object()) tokenizer = nullptr;
  std::string words = ids ? "word ids (the model holds no vocabulary; give --vocab FILE for words)"
                      : o.vocab.empty() ? "from the model's vocabulary"
                                        : "from " + o.vocab;
  if (o.format == "json") print_json(o, meta, tokenizer, ids, rows, std::cout);
  else print_text(o, meta, tokenizer, words, rows, std::cout);
  std::cout.flush();
  return std::cout ? base::Status::ok() : base::Status::data("cannot write to standard output");
}

}  // namespace btm_cli
