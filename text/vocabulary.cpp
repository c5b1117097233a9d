/*
 * Keeps words, counts and a word-to-id map in step, an id being the word's position in both
 * vectors. from_counts, of_words and parse all store words through add, which hands out the next
 * id and refuses repeats, so ids run from 0 without gaps. of_words and parse start from an empty
 * result and stop at the first error, leaving in it the words accepted so far. Lookups go through
 * id, which map calls for each token.
 */
#include "text/vocabulary.h"

#include <algorithm>
#include <charconv>
#include <numeric>
#include <string_view>

#include "store/input_file.h"

namespace text {

namespace {

// A whole field of decimal digits as a non-negative integer.
bool parse_count(std::string_view text, long long& value) {
  if (text.empty()) return false;
  auto res = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops at the first non-digit and reports overflow, so "12x" and a number too large
  // both fail here. It does accept a minus sign, and "-0" would pass the value test, hence the
  // look at the first character.
  return res.ec == std::errc() && res.ptr == text.data() + text.size() && value >= 0 && text[0] != '-';
}

// Splits "a\tb\tc" into exactly three fields; false for any other count.
bool split3(std::string_view line, std::string_view f[3]) {
  size_t t1 = line.find('\t');
  if (t1 == std::string_view::npos) return false;
  size_t t2 = line.find('\t', t1 + 1);
  if (t2 == std::string_view::npos || line.find('\t', t2 + 1) != std::string_view::npos) return false;
  f[0] = line.substr(0, t1);
  f[1] = line.substr(t1 + 1, t2 - t1 - 1);
  f[2] = line.substr(t2 + 1);
  return true;
}

}  // namespace

Vocabulary Vocabulary::from_counts(const std::vector<std::string>& words,
                                   const std::vector<long long>& counts, long long min_count,
                                   size_t max_size, std::vector<int>& new_id) {
  std::vector<int> order(words.size());
  std::iota(order.begin(), order.end(), 0);
  // Sorting indexes instead of words keeps counts and new_id lined up with the input. With
  // distinct words the tie-break leaves no two equal, so the numbering is repeatable although
  // std::sort is not stable.
  std::sort(order.begin(), order.end(), [&](int a, int b) {
    if (counts[a] != counts[b]) return counts[a] > counts[b];
    return words[a] < words[b];
  });
  Vocabulary v;
  new_id.assign(words.size(), -1);
  for (int i : order) {
    // Counts only fall from here on, so the first word that is too rare ends the loop. Counts 5,
    // 2, 9 with min_count 3 are visited as indexes 2, 0, 1 and give new_id 1, -1, 0.
    if (counts[i] < min_count || (max_size > 0 && v.size() == max_size)) break;
    new_id[i] = static_cast<int>(v.size());
    // One count per word: the words are distinct, so add() cannot fail.
    static_cast<void>(v.add(words[i], counts[i]));
  }
  return v;
}

base::Status Vocabulary::add(std::string word, long long count) {
  // The map gets its own copy because word is moved into words_ below. A repeat leaves all three
  // members unchanged.
  auto [it, inserted] = ids_.emplace(word, static_cast<int>(words_.size()));
  if (!inserted)
    return base::Status::data("the word \"" + store::shown(word) + "\" appears twice (ids " +
                              std::to_string(it->second) + " and " + std::to_string(words_.size()) + ")");
  words_.push_back(std::move(word));
  counts_.push_back(count);
  return base::Status::ok();
}

base::Status Vocabulary::of_words(std::vector<std::string> words, const std::vector<long long>& counts,
                                  Vocabulary& out) {
  out = Vocabulary();
  if (words.size() != counts.size())
    return base::Status::data(std::to_string(words.size()) + " words but " + std::to_string(counts.size()) +
                              " counts");
  for (size_t i = 0; i < words.size(); ++i) {
    if (words[i].empty()) return base::Status::data("the word of id " + std::to_string(i) + " is empty");
    if (counts[i] < 0) return base::Status::data("the count of id " + std::to_string(i) + " is negative");
    base::Status st = out.add(std::move(words[i]), counts[i]);
    if (!st.is_ok()) return st;
  }
  return base::Status::ok();
}

base::Status Vocabulary::read(const std::string& path, Vocabulary& out) {
  out = Vocabulary();
  store::InputFile in;
  base::Status st = in.open(path);
  if (!st.is_ok()) return st;
  return parse(in, out);
}

base::Status Vocabulary::parse(store::InputFile& in, Vocabulary& out) {
  out = Vocabulary();
  base::Status st = base::Status::ok();
  std::string line;
  while (in.next_line(line)) {
    std::string at = store::where(in.name(), in.line_number());
    std::string_view f[3];
    if (!split3(line, f))
      return base::Status::data(at + "expected three tab-separated fields: id, word, count");
    long long id = 0, count = 0;
    // The expected id is the number of words read so far, so a skipped, repeated or reordered id
    // is reported at its own line.
    if (!parse_count(f[0], id) || id != static_cast<long long>(out.size()))
      return base::Status::data(at + "expected the id " + std::to_string(out.size()) + ", found \"" +
                                store::shown(std::string(f[0])) + "\"");
    if (f[1].empty()) return base::Status::data(at + "the word is empty");
    if (!parse_count(f[2], count))
      return base::Status::data(at + "the count \"" + store::shown(std::string(f[2])) +
                                "\" is not a non-negative integer");
    st = out.add(std::string(f[1]), count);
    if (!st.is_ok()) return base::Status::data(at + st.message());
  }
  // The loop also ends when reading breaks off, which would otherwise pass for a shorter
  // vocabulary.
  if (in.failed()) return in.read_status();
  return base::Status::ok();
}

void Vocabulary::write(std::ostream& out) const {
  for (size_t i = 0; i < words_.size(); ++i) out << i << '\t' << words_[i] << '\t' << counts_[i] << '\n';
}

size_t Vocabulary::map(const std::vector<std::string>& tokens, std::vector<int>& ids,
                       std::vector<std::string>* unknown) const {
  ids.clear();
  if (unknown) unknown->clear();
  size_t missing = 0;
  for (const std::string& t : tokens) {
    // An unknown token leaves no placeholder, so positions in ids need not match those in tokens.
    const int i = id(t);
    if (i >= 0) {
      ids.push_back(i);
      continue;
    }
    ++missing;
    if (unknown) unknown->push_back(t);
  }
  return missing;
}

int Vocabulary::id(const std::string& word) const {
  auto it = ids_.find(word);
  return it == ids_.end() ? -1 : it->second;
}

}  // namespace text
