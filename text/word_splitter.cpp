/*
 * Picks a tokenizer from recorded settings, runs lines through it and joins phrases in the result.
 * of_json parses the settings and hands them to of, which checks them and builds the splitter;
 * split then calls tokens and applies the phrases to its output.
 */
#include "text/word_splitter.h"

#include <algorithm>

#include "text/index_settings.h"

namespace text {

bool WordSplitter::has_rule(int rule) {
  return std::find(std::begin(kRules), std::end(kRules), rule) != std::end(kRules);
}

std::string WordSplitter::rule_list() {
  std::string s;
  const size_t n = std::size(kRules);
  // The separator goes before each number but the first, so three rules would read "1, 2 and 3".
  for (size_t i = 0; i < n; ++i)
    s += (i == 0 ? "" : i + 1 == n ? " and " : ", ") + std::to_string(kRules[i]);
  return s;
}

WordSplitter::WordSplitter(int rule, bool numbers, bool emoji) : rule_(rule) {
  // unicode_ stays null for any other rule, and tokens chooses by that alone: an unknown rule
  // would be split by ascii_ without complaint, so of checks has_rule first.
  if (rule == UnicodeTokenizer::kRuleVersion) unicode_ = std::make_unique<UnicodeTokenizer>(numbers, emoji);
}

base::Status WordSplitter::of(const IndexSettings& s, const std::string& at, WordSplitter& out) {
  if (!has_rule(s.rule_version))
    return base::Status::data(at + "the model's words were split by tokenizer rule " +
                              std::to_string(s.rule_version) + ", this btm-cli has rules " + rule_list());
  if (!s.lowercase)
    return base::Status::data(at +
                              "the model's words were not lowercased (\"lowercase\": false), "
                              "and this btm-cli always lowercases");
  // Assigned only after both checks, so refused settings leave out as it was.
  out = WordSplitter(s.rule_version, s.numbers, s.emoji);
  out.set_phrases(s.phrases);
  return base::Status::ok();
}

base::Status WordSplitter::of_json(const std::string& json, const std::string& at, WordSplitter& out) {
  if (json.empty()) {
    out = WordSplitter();
    return base::Status::ok();
  }
  IndexSettings s;
  base::Status st = IndexSettings::from_json(json, at, s);
  if (!st.is_ok()) return st;
  return of(s, at, out);
}

void WordSplitter::tokens(std::string_view line, std::vector<std::string>& out) {
  if (unicode_) unicode_->split(line, out);
  else ascii_.split(line, out);
}

void WordSplitter::split(std::string_view line, std::vector<std::string>& out) {
  tokens(line, out);
  if (!phrases_.empty()) phrases_.apply(out);
}

}  // namespace text
