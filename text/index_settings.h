// IndexSettings: how index turned text into the words of a vocabulary, kept
// beside the vocabulary as VOCAB.json so that train can record it in the
// model and text given to the model later is read the same way.
#pragma once

#include <string>

#include "base/status.h"
#include "text/phrases.h"
#include "text/tokenizer.h"

namespace text {

struct IndexSettings {
  int rule_version = Tokenizer::kRuleVersion;
  bool lowercase = true;  // ASCII letters lowercased (rule 1), all case folded (rule 2)
  // Rule 2 (recorded with it only): numbers and emoji kept as tokens.
  bool numbers = true;
  bool emoji = true;
  // Phrases: whether they were looked for, how, and those found (recorded
  // when looked for).
  bool find_phrases = false;
  int phrase_words = 2;
  long long phrase_min_count = 0;
  double phrase_threshold = 0;
  Phrases phrases;
  int min_length = 2;
  bool default_stopwords = true;
  std::string stopwords_file;  // absolute path, empty: none
  size_t stopword_count = 0;   // words in the list used
  long long min_count = 1;
  long long min_df = 1;
  std::string max_df;  // as given, empty: no limit
  long long max_vocab = 0;
  std::string input;  // absolute path of the text, or "-"
  long long documents = 0;

  // The stop-word fields from the options that chose the list: the
  // built-in list unless `no_default_stopwords` or the keyword "none", and
  // the file that `stopwords_option` names (if it names one); `count` words.
  void set_stopwords(bool no_default_stopwords, const std::string& stopwords_option, size_t count);

  // The compact JSON object that the file and model.json hold.
  std::string json() const;
  // Reads the object back; a field missing or of the wrong kind is an
  // error naming `at`.
  static base::Status from_json(const std::string& text, const std::string& at, IndexSettings& out);
};

// VOCAB.json for the vocabulary file VOCAB.
std::string index_settings_path(const std::string& vocab_path);

// Reads VOCAB.json into `json_text` (compact); empty and ok when there is no
// such file, so that vocabularies made otherwise still train.
base::Status read_index_settings(const std::string& vocab_path, std::string& json_text);

}  // namespace text
