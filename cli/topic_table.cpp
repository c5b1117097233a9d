/*
 * Turns a topic model into rows of words with probabilities and prints the rows as an aligned
 * table, TSV or JSON. The topic_rows overloads build the rows in order of descending p(z); callers
 * may then mark the background row and fill in documents before a print function runs. DocColumn
 * decides in each printer whether documents appear and in which form. The printers don't change
 * the rows, so one set can be printed several ways.
 */
#include "cli/topic_table.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>

#include "eval/top_words.h"
#include "store/input_file.h"
#include "store/json_text.h"
#include "text/tokenizer.h"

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

// Counts characters and not bytes, the measure print_text takes for its column widths, so words
// with multi-byte letters still line up.
std::string pad_right(const std::string& s, size_t width) {
  size_t n = text::Tokenizer::char_count(s);
  return n >= width ? s : s + std::string(width - n, ' ');
}

// Counts bytes, which is enough for the decimal numbers it is given here.
std::string pad_left(const std::string& s, size_t width) {
  return s.size() >= width ? s : std::string(width - s.size(), ' ') + s;
}

// "word 0.0612", the cell of one word in the text table.
std::string cell(const TopicRow& r, size_t i) { return r.words[i] + " " + fixed4(r.probs[i]); }

std::string joined_ids(const std::vector<int>& ids) {
  std::string s;
  for (size_t i = 0; i < ids.size(); ++i) {
    if (i > 0) s.push_back(' ');
    s += std::to_string(ids[i]);
  }
  return s;
}

// The document as the text and TSV forms show it, before their escapes.
const std::string& doc_text(const TopicDoc& d, DocColumn docs, std::string& scratch) {
  if (docs == DocColumn::text) return d.text;
  // The result refers to scratch in this case, so it holds until the next call with the same
  // scratch; for raw text it refers to the document itself.
  scratch = joined_ids(d.ids);
  return scratch;
}

}  // namespace

// The backslash is escaped too, so that a literal backslash followed by t in the text stays
// distinct from an escaped tab. One document thus keeps to one line and one field.
std::string tsv_field(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default: out.push_back(c);
    }
  }
  return out;
}

// The lambda holds vocab by reference, which is fine because it is used only during this call.
std::vector<TopicRow> topic_rows(const kernel::TopicModel& m, const text::Vocabulary& vocab, int n) {
  return topic_rows(
      m, [&vocab](int w) { return vocab.word(w); }, n);
}

std::vector<TopicRow> topic_rows(const kernel::TopicModel& m, const std::function<std::string(int)>& word,
                                 int n) {
  std::vector<TopicRow> rows;
  for (int k : eval::topics_by_weight(m)) {
    TopicRow r;
    r.topic = k;
    r.pz = m.pz[k];
    // words and probs grow together, so entry i of one belongs to entry i of the other; the
    // printers index both with the same i.
    for (int w : eval::top_words(m, k, n)) {
      r.words.push_back(word(w));
      r.probs.push_back(m.pw(k, w));
    }
    rows.push_back(std::move(r));
  }
  return rows;
}

std::vector<TopicRow> topic_rows(const std::vector<double>& pz, const std::vector<std::vector<int>>& ids,
                                 const std::vector<std::vector<double>>& probs,
                                 const std::function<std::string(int)>& word) {
  std::vector<TopicRow> rows;
  // The size is passed both as the number of values and as the number wanted, so the topics are
  // ordered by p(z) and none is cut off.
  for (int k : eval::top_ids(pz.data(), static_cast<int>(pz.size()), static_cast<int>(pz.size()))) {
    TopicRow r;
    r.topic = k;
    r.pz = pz[k];
    for (size_t i = 0; i < ids[k].size(); ++i) {
      r.words.push_back(word(ids[k][i]));
      r.probs.push_back(probs[k][i]);
    }
    rows.push_back(std::move(r));
  }
  return rows;
}

// Sets the flag on every row, so a second call replaces the first and an empty optional clears all
// marks. The optional itself is tested, not its value, because topic 0 can be the background
// topic.
void mark_background(std::vector<TopicRow>& rows, std::optional<int> topic) {
  for (auto& r : rows) r.background = topic && r.topic == *topic;
}

// Works in two passes: the first finds the width of each word column and of the document numbers,
// the second prints. Rows may hold different numbers of words. The last cell of a row isn't
// padded, which avoids trailing spaces.
void print_text(const std::vector<TopicRow>& rows, std::ostream& out, DocColumn docs) {
  std::vector<size_t> width;
  size_t doc_width = 0;
  for (const auto& r : rows) {
    for (size_t i = 0; i < r.words.size(); ++i) {
      if (width.size() <= i) width.push_back(0);
      // With "harvest 0.0612" (14 characters) and "wheat 0.0533" (12) in one column, the width is
      // 14 and the second cell gets two spaces.
      width[i] = std::max(width[i], text::Tokenizer::char_count(cell(r, i)));
    }
    for (const auto& d : r.docs) doc_width = std::max(doc_width, std::to_string(d.doc).size());
  }
  // The heading fits the rows: 5 characters of topic, 2 spaces and 6 of p(z) make 13, where "p(z)"
  // ends.
  out << "topic    p(z)  words\n";
  std::string scratch;
  for (const auto& r : rows) {
    std::string line = pad_left(std::to_string(r.topic), 5) + "  " + fixed4(r.pz);
    if (r.background) line += "  [background]";
    for (size_t i = 0; i < r.words.size(); ++i)
      line += "  " + (i + 1 < r.words.size() ? pad_right(cell(r, i), width[i]) : cell(r, i));
    out << line << '\n';
    if (docs == DocColumn::none) continue;
    // Under the topic's p(z): "doc", the line number, p(z|d) and the text.
    for (const auto& d : r.docs)
      out << "       doc " << pad_left(std::to_string(d.doc), doc_width) << "  " << fixed4(d.p) << "  "
          << cut_text(doc_text(d, docs, scratch)) << '\n';
  }
}

// Ranks count from 1 and start again with each topic. Without documents there is a line per word,
// with them a line per document, so the two forms have different headings.
void print_tsv(const std::vector<TopicRow>& rows, std::ostream& out, DocColumn docs) {
  if (docs == DocColumn::none) {
    out << "topic\tp_z\trank\tword\tp_w_z\n";
    for (const auto& r : rows)
      for (size_t i = 0; i < r.words.size(); ++i)
        out << r.topic << '\t' << general6(r.pz) << '\t' << i + 1 << '\t' << r.words[i] << '\t'
            << general6(r.probs[i]) << '\n';
    return;
  }
  out << "topic\tp_z\trank\tdoc\tp_z_d\t" << (docs == DocColumn::text ? "text" : "ids") << '\n';
  std::string scratch;
  for (const auto& r : rows)
    for (size_t i = 0; i < r.docs.size(); ++i)
      out << r.topic << '\t' << general6(r.pz) << '\t' << i + 1 << '\t' << r.docs[i].doc << '\t'
          << general6(r.docs[i].p) << '\t' << tsv_field(doc_text(r.docs[i], docs, scratch)) << '\n';
}

// Probabilities go in as doubles, without the rounding of the other two forms. The "background"
// key appears only on a marked topic, and "docs" appears, even as an empty list, whenever
// documents were asked for.
nlohmann::json topics_json(const std::vector<TopicRow>& rows, DocColumn docs) {
  nlohmann::json topics = nlohmann::json::array();
  for (const auto& r : rows) {
    nlohmann::json words = nlohmann::json::array();
    for (size_t i = 0; i < r.words.size(); ++i) words.push_back({{"word", r.words[i]}, {"p", r.probs[i]}});
    nlohmann::json t = {{"topic", r.topic}, {"p_z", r.pz}, {"words", words}};
    if (r.background) t["background"] = true;
    if (docs != DocColumn::none) {
      nlohmann::json list = nlohmann::json::array();
      for (const auto& d : r.docs) {
        nlohmann::json one = {{"doc", d.doc}, {"p", d.p}};
        if (docs == DocColumn::text) one["text"] = d.text;
        else one["ids"] = d.ids;
        list.push_back(std::move(one));
      }
      t["docs"] = std::move(list);
    }
    topics.push_back(std::move(t));
  }
  return topics;
}

void print_json(const std::vector<TopicRow>& rows, std::ostream& out, DocColumn docs) {
  out << store::json_text(nlohmann::json{{"topics", topics_json(rows, docs)}}) << '\n';
}

}  // namespace btm_cli
