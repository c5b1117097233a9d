// WordSplitter: raw text into the tokens of a vocabulary, by the rule its
// settings name (VOCAB.json, model.json's "tokenizer"): the tokenizer of
// that rule, then the vocabulary's phrases joined. Every reader of raw text
// uses one (index, infer, evaluate and topics --input, the API), so that
// text is always split as the model's words were.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/status.h"
#include "text/phrases.h"
#include "text/tokenizer.h"
#include "text/unicode_tokenizer.h"

namespace text {

struct IndexSettings;

class WordSplitter {
 public:
  // The rules this build has, oldest first.
  static constexpr int kRules[] = {Tokenizer::kRuleVersion, UnicodeTokenizer::kRuleVersion};
  static bool has_rule(int rule);
  // "1 and 2", for messages.
  static std::string rule_list();

  // Rule 1, no phrases: text of models that recorded no settings.
  WordSplitter() = default;
  // `rule` must be one of kRules.
  WordSplitter(int rule, bool numbers, bool emoji);

  // The splitter that `s` describes; a rule this build does not have is a
  // data error starting with `at`.
  static base::Status of(const IndexSettings& s, const std::string& at, WordSplitter& out);
  // The same from the compact JSON of IndexSettings; empty: rule 1.
  static base::Status of_json(const std::string& json, const std::string& at, WordSplitter& out);

  void set_phrases(Phrases phrases) { phrases_ = std::move(phrases); }
  int rule() const { return rule_; }
  bool has_phrases() const { return !phrases_.empty(); }

  // The tokens of `line` with the phrases joined, into `out` (cleared first).
  void split(std::string_view line, std::vector<std::string>& out);
  // Joins the phrases in `tokens`, in place.
  void join_phrases(std::vector<std::string>& tokens) const { phrases_.apply(tokens); }
  // The tokens alone, without phrases (stop words, finding phrases).
  void tokens(std::string_view line, std::vector<std::string>& out);

 private:
  int rule_ = Tokenizer::kRuleVersion;
  Tokenizer ascii_;
  std::unique_ptr<UnicodeTokenizer> unicode_;
  Phrases phrases_;
};

}  // namespace text
