#include "text/text_ids.h"

#include "text/index_settings.h"

namespace text {

void TextIds::map(std::string_view line, std::vector<int>& ids) {
  tokenizer_.split(line, split_);
  tokens_ += static_cast<long long>(split_.size());
  unknown_ += static_cast<long long>(vocab_.map(split_, ids, &missing_));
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
  if (fault && s.rule_version != Tokenizer::kRuleVersion) *fault = TokenizerFault::rule_version;
  if (s.rule_version != Tokenizer::kRuleVersion)
    return base::Status::data(at + "the model's words were split by tokenizer rule " +
                              std::to_string(s.rule_version) + ", this btm-cli splits text by rule " +
                              std::to_string(Tokenizer::kRuleVersion));
  if (!s.lowercase)
    return base::Status::data(at +
                              "the model's words were not lowercased (\"lowercase\": false), "
                              "and this btm-cli always lowercases");
  return base::Status::ok();
}

}  // namespace text
