/*
 * Turns documents into provisional ids and keeps the counts that later decide which words survive.
 * add_doc filters tokens by length and stop words and passes the rest to add_word, which extends
 * one flat array. build only reads this state, so it can be repeated with other limits.
 */
#include "text/vocab_builder.h"

#include <cmath>

#include "base/parse_number.h"
#include "text/tokenizer.h"
#include "text/unicode_tokenizer.h"

namespace text {

long long DocLimit::of(long long docs) const {
  if (!share) return static_cast<long long>(value);
  // The small addend keeps rounding from costing a document: 0.29 of 100 computes to just under
  // 29, which a bare floor would make 28.
  return static_cast<long long>(std::floor(value * static_cast<double>(docs) + 1e-9));
}

base::Status parse_max_df(const std::string& text, DocLimit& out, const std::string& name) {
  out = DocLimit();
  if (text.empty()) return base::Status::ok();
  double v = 0;
  const bool number = base::parse_number(text, v);
  // So "1" allows one document, "1.0" is a share meaning all of them, and "2.0" is refused as a
  // share above 1.
  out.share = text.find_first_of(".eE") != std::string::npos || v < 1;
  out.value = v;
  if (number && v > 0 && (out.share ? v <= 1 : v == std::floor(v))) return base::Status::ok();
  return base::Status::usage(name + " must be a count of documents or a share in (0, 1], not \"" + text +
                             "\"");
}

void VocabBuilder::add_doc(const std::vector<std::string>& tokens) {
  for (const auto& t : tokens) {
    ++all_tokens_;
    if (Tokenizer::char_count(t) < static_cast<size_t>(min_length_) &&
        !(keep_emoji_ && UnicodeTokenizer::is_emoji(t)))
      ++short_tokens_;
    else if (stop_.contains(t)) ++stop_tokens_;
    else add_word(t);
  }
  ends_.push_back(tokens_.size());
}

void VocabBuilder::add_word(const std::string& w) {
  auto [it, inserted] = ids_.emplace(w, static_cast<int>(words_.size()));
  if (inserted) {
    words_.push_back(w);
    counts_.push_back(0);
    df_.push_back(0);
    last_doc_.push_back(-1);
  }
  const int id = it->second;
  ++counts_[id];
  // ends_ grows only once a document is finished, so its size is the current one's index. A word
  // seen three times in it adds 3 to counts_ but 1 to df_.
  const long long doc = static_cast<long long>(ends_.size());
  if (last_doc_[id] != doc) {
    last_doc_[id] = doc;
    ++df_[id];
  }
  tokens_.push_back(id);
}

Vocabulary VocabBuilder::build(long long min_count, long long min_df, const DocLimit& max_df,
                               size_t max_vocab, std::vector<int>& new_id) const {
  // Words held by too few or too many documents drop out as if never
  // counted; max_vocab then keeps the most frequent of the rest.
  const long long most = max_df.of(docs());
  std::vector<long long> counts = counts_;
  // A zeroed count falls below any min_count of 1 or more, so from_counts leaves the word out.
  for (size_t i = 0; i < counts.size(); ++i)
    if (df_[i] < min_df || df_[i] > most) counts[i] = 0;
  return Vocabulary::from_counts(words_, counts, min_count, max_vocab, new_id);
}

}  // namespace text
