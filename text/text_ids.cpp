/*
 * Turns lines into word ids while keeping running totals of what the vocabulary lacks, and checks
 * whether recorded tokenizer settings can be reproduced.
 */
#include "text/text_ids.h"

#include "text/index_settings.h"

namespace text {

void TextIds::map(std::string_view line, std::vector<int>& ids) {
  words_.split(line, split_);
  tokens_ += static_cast<long long>(split_.size());
  unknown_ += static_cast<long long>(vocab_.map(split_, ids, &missing_));
  // Repeats collapse in the set, while unknown_ goes on counting occurrences.
  for (std::string& w : missing_) unknown_words_.insert(std::move(w));
}

base::Status check_tokenizer_settings(const std::string& json, const std::string& at,
                                      TokenizerFault* fault) {
  if (fault) *fault = TokenizerFault::none;
  if (json.empty()) return base::Status::ok();
  IndexSettings s;
  base::Status st = IndexSettings::from_json(json, at, s);
  if (!st.is_ok()) return st;
  if (fault && !s.lowercase) *fault = TokenizerFault::lowercase;
  // Comes second, so rule_version is reported when both settings are refused.
  if (fault && !WordSplitter::has_rule(s.rule_version)) *fault = TokenizerFault::rule_version;
  WordSplitter words;
  st = WordSplitter::of(s, at, words);
  if (!st.is_ok()) return st;
  return base::Status::ok();
}

}  // namespace text
