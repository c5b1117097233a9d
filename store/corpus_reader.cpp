/*
 * Turns lines of text into vectors of word ids. After an open call has set the bound and the
 * input, next pulls one line into line_, parse_line cuts it at white space, and check_id converts
 * each token or returns a message with its position. The first bad token ends the line and makes
 * next return false, just as the end of input does, but with a failed status.
 */
#include "store/corpus_reader.h"

#include <climits>

namespace store {

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f' || c == '\n'; }

}  // namespace

base::Status CorpusReader::open(const std::string& path, IdBound bound) {
  bound_ = std::move(bound);
  return in_.open(path);
}

base::Status CorpusReader::open_share(const std::string& path, IdBound bound, uint64_t begin, uint64_t end,
                                      long long lines_before) {
  bound_ = std::move(bound);
  return in_.open_share(path, begin, end, lines_before);
}

bool CorpusReader::next(std::vector<int>& ws, base::Status& st) {
  st = base::Status::ok();
  if (!in_.next_line(line_)) {
    if (in_.failed()) st = in_.read_status();
    return false;
  }
  // A blank line yields an empty `ws` and true, so it counts as a document and later documents
  // keep their numbers.
  st = parse_line(line_, ws);
  return st.is_ok();
}

base::Status CorpusReader::parse_line(const std::string& line, std::vector<int>& ws) const {
  ws.clear();
  size_t i = 0;
  while (i < line.size()) {
    if (is_space(line[i])) {
      ++i;
      continue;
    }
    size_t start = i;
    while (i < line.size() && !is_space(line[i])) ++i;
    int id = 0;
    base::Status st = check_id(line.substr(start, i - start), start + 1, id);
    if (!st.is_ok()) return st;
    ws.push_back(id);
  }
  return base::Status::ok();
}

base::Status CorpusReader::check_id(const std::string& token, size_t column, int& id) const {
  std::string at = where(in_.name(), in_.line_number(), column);
  long long value = 0;
  for (char c : token) {
    if (c < '0' || c > '9')
      return base::Status::data(at + "\"" + shown(token) +
                                "\" is not a word id (expected a non-negative integer)");
    // Growth stops once the value passes INT_MAX, so long long cannot overflow however long the
    // token is; the loop still runs on to find a non-digit.
    if (value <= INT_MAX) value = value * 10 + (c - '0');
  }
  if (value > INT_MAX) return base::Status::data(at + "word id " + shown(token) + " is too large");
  if (bound_.size >= 0 && value >= bound_.size) {
    std::string range = bound_.size == 0 ? "the vocabulary is empty"
                                         : "ids lie in 0.." + std::to_string(bound_.size - 1);
    return base::Status::data(at + "word id " + std::to_string(value) +
                              " is outside the vocabulary: " + range + " (from " + bound_.source + ")");
  }
  id = static_cast<int>(value);
  return base::Status::ok();
}

// On an error `out` keeps the documents read before the bad line.
base::Status read_corpus(const std::string& path, const IdBound& bound, kernel::Corpus& out) {
  CorpusReader reader;
  base::Status st = reader.open(path, bound);
  if (!st.is_ok()) return st;
  std::vector<int> ws;
  while (reader.next(ws, st)) out.add_doc(ws);
  return st;
}

}  // namespace store
