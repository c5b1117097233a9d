#include "cli/topic_table.h"

#include <algorithm>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "cli/json_text.h"
#include "cli/tokenizer.h"
#include "eval/top_words.h"

namespace btm_cli {

namespace {

std::string fixed4(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.4f", v);
  return buf;
}

std::string general6(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.6g", v);
  return buf;
}

std::string pad_right(const std::string& s, size_t width) {
  size_t n = Tokenizer::char_count(s);
  return n >= width ? s : s + std::string(width - n, ' ');
}

std::string pad_left(const std::string& s, size_t width) {
  return s.size() >= width ? s : std::string(width - s.size(), ' ') + s;
}

// "word 0.0612", the cell of one word in the text table.
std::string cell(const TopicRow& r, size_t i) { return r.words[i] + " " + fixed4(r.probs[i]); }

}  // namespace

std::vector<TopicRow> topic_rows(const kernel::TopicModel& m, const Vocabulary& vocab, int n) {
  std::vector<TopicRow> rows;
  for (int k : eval::topics_by_weight(m)) {
    TopicRow r;
    r.topic = k;
    r.pz = m.pz[k];
    for (int w : eval::top_words(m, k, n)) {
      r.words.push_back(vocab.word(w));
      r.probs.push_back(m.pw(k, w));
    }
    rows.push_back(std::move(r));
  }
  return rows;
}

void print_text(const std::vector<TopicRow>& rows, std::ostream& out) {
  std::vector<size_t> width;
  for (const auto& r : rows)
    for (size_t i = 0; i < r.words.size(); ++i) {
      if (width.size() <= i) width.push_back(0);
      width[i] = std::max(width[i], Tokenizer::char_count(cell(r, i)));
    }
  out << "topic    p(z)  words\n";
  for (const auto& r : rows) {
    std::string line = pad_left(std::to_string(r.topic), 5) + "  " + fixed4(r.pz);
    for (size_t i = 0; i < r.words.size(); ++i)
      line += "  " + (i + 1 < r.words.size() ? pad_right(cell(r, i), width[i]) : cell(r, i));
    out << line << '\n';
  }
}

void print_tsv(const std::vector<TopicRow>& rows, std::ostream& out) {
  out << "topic\tp_z\trank\tword\tp_w_z\n";
  for (const auto& r : rows)
    for (size_t i = 0; i < r.words.size(); ++i)
      out << r.topic << '\t' << general6(r.pz) << '\t' << i + 1 << '\t' << r.words[i] << '\t'
          << general6(r.probs[i]) << '\n';
}

void print_json(const std::vector<TopicRow>& rows, std::ostream& out) {
  nlohmann::json topics = nlohmann::json::array();
  for (const auto& r : rows) {
    nlohmann::json words = nlohmann::json::array();
    for (size_t i = 0; i < r.words.size(); ++i)
      words.push_back({{"word", r.words[i]}, {"p", r.probs[i]}});
    topics.push_back({{"topic", r.topic}, {"p_z", r.pz}, {"words", words}});
  }
  out << json_text(nlohmann::json{{"topics", topics}}) << '\n';
}

}  // namespace btm_cli
