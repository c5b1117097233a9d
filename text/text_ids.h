// TextIds: lines of raw text as word ids under a vocabulary, read the way
// both `index --vocab` and `infer --input` read them: WordSplitter::split
// (the vocabulary's rule and phrases), then Vocabulary::map. Tokens outside
// the vocabulary are dropped and counted.
#pragma once

#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "base/status.h"
#include "text/vocabulary.h"
#include "text/word_splitter.h"

namespace text {

class TextIds {
 public:
  // `vocab` must outlive the object; `words` splits the text.
  TextIds(const Vocabulary& vocab, WordSplitter words) : vocab_(vocab), words_(std::move(words)) {}

  // The ids of the known tokens of `line`, in text order, into `ids`
  // (cleared first).
  void map(std::string_view line, std::vector<int>& ids);

  // Over all lines so far: the tokens, those not in the vocabulary, and the
  // distinct words among them.
  long long tokens() const { return tokens_; }
  long long unknown() const { return unknown_; }
  long long unknown_words() const { return static_cast<long long>(unknown_words_.size()); }

 private:
  const Vocabulary& vocab_;
  WordSplitter words_;
  std::vector<std::string> split_, missing_;  // scratch, reused per line
  std::unordered_set<std::string> unknown_words_;
  long long tokens_ = 0;
  long long unknown_ = 0;
};

// Refuses tokenizer settings recorded with a model (compact IndexSettings
// JSON; empty when none were recorded, which is accepted) that this build
// does not reproduce: a rule_version it does not have, or lowercase false.
// The data error starts with `at` (e.g. "model/model.json: "); `fault`,
// when given, says which setting was refused, for the advice a front end
// adds (none when the settings could not be read or were accepted).
enum class TokenizerFault { none, rule_version, lowercase };
base::Status check_tokenizer_settings(const std::string& json, const std::string& at,
                                      TokenizerFault* fault = nullptr);

}  // namespace text
