/*
 * Turns the settings a vocabulary was built with into JSON and back, for the record kept beside
 * the vocabulary file. Writing leaves out settings that do not apply, and reading gives absent
 * optional ones their defaults, so the two sides must agree on what a missing key means. Reading
 * checks in stages: nesting depth, syntax, the two required keys, whole numbers, then the kind of
 * each value. read_index_settings uses that parser as its check, but returns the record's own JSON
 * in compact form.
 */
#include "text/index_settings.h"

#include <nlohmann/json.hpp>

#include <climits>
#include <cstdint>

#include "store/file_identity.h"
#include "store/input_file.h"
#include "store/json_text.h"
#include "text/stop_words.h"

namespace text {

using nlohmann::json;

void IndexSettings::set_stopwords(bool no_default_stopwords, const std::string& stopwords_option,
                                  size_t count) {
  // The defaults can be turned off in two ways, by the flag or by the option value "none".
  default_stopwords = !no_default_stopwords && stopwords_option != "none";
  // Made absolute so that the recorded path still names the same file when read from another
  // working directory. It is empty when the option names no file.
  stopwords_file = StopWords::names_file(stopwords_option) ? store::absolute_path(stopwords_option) : "";
  stopword_count = count;
}

std::string IndexSettings::json() const {
  nlohmann::json j = {
      {"rule_version", rule_version},
      {"lowercase", lowercase},
      {"min_length", min_length},
      {"default_stopwords", default_stopwords},
      {"stopwords_file", stopwords_file},
      {"stopword_count", stopword_count},
      {"min_count", min_count},
      {"min_df", min_df},
      {"max_df", max_df},
      {"max_vocab", max_vocab},
      {"input", input},
      {"documents", documents},
  };
  // These two are recorded only for rules other than Tokenizer's own, so a record of that rule
  // does not mention them.
  if (rule_version != Tokenizer::kRuleVersion) {
    j["numbers"] = numbers;
    j["emoji"] = emoji;
  }
  // The presence of "phrases" is what from_json turns back into find_phrases, so the key must be
  // written exactly when phrases were looked for.
  if (find_phrases) {
    j["phrase_words"] = phrase_words;
    j["phrase_min_count"] = phrase_min_count;
    j["phrase_threshold"] = phrase_threshold;
    j["phrases"] = phrases.passes();
  }
  // Gives one line without indentation. A path can hold bytes that are not UTF-8, on which dump
  // would throw by default; with `replace` they become U+FFFD instead.
  return j.dump(-1, ' ', false, json::error_handler_t::replace);
}

base::Status IndexSettings::from_json(const std::string& text, const std::string& at, IndexSettings& out) {
  // Starts from the defaults, so absent keys keep them and nothing is left from an earlier use of
  // `out`. After an error `out` may be partly filled.
  out = IndexSettings();
  nlohmann::json j;
  if (!store::json_depth_ok(text))
    return base::Status::data(at + "the tokenizer settings are nested more than " +
                              std::to_string(store::kMaxJsonDepth) + " levels deep");
  // The false turns exceptions off: bad syntax gives a discarded value, tested next.
  j = json::parse(text, nullptr, false);
  if (j.is_discarded() || !j.is_object())
    return base::Status::data(at + "the tokenizer settings are not a JSON object");
  auto rule = j.find("rule_version");
  auto lower = j.find("lowercase");
  // A rule version beyond an int is no rule this tool knows, not one to
  // truncate into a known one.
  const bool rule_ok = rule != j.end() && rule->is_number_integer() &&
                       (rule->is_number_unsigned()
                            ? rule->get<uint64_t>() <= INT_MAX
                            : rule->get<int64_t>() >= 0 && rule->get<int64_t>() <= INT_MAX);
  if (!rule_ok || lower == j.end() || !lower->is_boolean())
    return base::Status::data(at + "the tokenizer settings need \"rule_version\" (an integer from 0 to " +
                              std::to_string(INT_MAX) + ") and \"lowercase\" (true or false)");
  // The range check above keeps this conversion exact; 4294967297, for one, would otherwise come
  // out as 1.
  out.rule_version = rule->get<int>();
  out.lowercase = lower->get<bool>();
  // Counts are whole numbers of 0 or more: nlohmann would take 1e3 for 1000
  // and -5 for a count.
  for (const char* name : {"min_length", "stopword_count", "min_count", "min_df", "max_vocab", "documents",
                           "phrase_words", "phrase_min_count"}) {
    auto it = j.find(name);
    if (it != j.end() && !it->is_number_unsigned())
      return base::Status::data(at + "the setting \"" + name + "\" must be a whole number of 0 or more");
  }
  // get throws when a value has the wrong kind, for example a string where a bool is wanted, and
  // the one handler below turns all of these into a data error.
  try {
    if (j.contains("min_length")) out.min_length = j["min_length"].get<int>();
    if (j.contains("default_stopwords")) out.default_stopwords = j["default_stopwords"].get<bool>();
    if (j.contains("stopwords_file")) out.stopwords_file = j["stopwords_file"].get<std::string>();
    if (j.contains("stopword_count")) out.stopword_count = j["stopword_count"].get<size_t>();
    if (j.contains("min_count")) out.min_count = j["min_count"].get<long long>();
    if (j.contains("min_df")) out.min_df = j["min_df"].get<long long>();
    if (j.contains("max_df")) out.max_df = j["max_df"].get<std::string>();
    if (j.contains("max_vocab")) out.max_vocab = j["max_vocab"].get<long long>();
    if (j.contains("input")) out.input = j["input"].get<std::string>();
    if (j.contains("documents")) out.documents = j["documents"].get<long long>();
    if (j.contains("numbers")) out.numbers = j["numbers"].get<bool>();
    if (j.contains("emoji")) out.emoji = j["emoji"].get<bool>();
    if (j.contains("phrases")) {
      // Tested by hand because a range-for also accepts values that are not arrays. The exception
      // only leads to the handler below, which does not use its text.
      if (!j["phrases"].is_array()) throw json::type_error::create(302, "phrases", nullptr);
      out.find_phrases = true;
      // Passes are added in the order of the array, which is the order they were written in.
      for (const auto& pass : j["phrases"]) out.phrases.add_pass(pass.get<std::vector<Phrases::Pair>>());
    }
    if (j.contains("phrase_words")) out.phrase_words = j["phrase_words"].get<int>();
    if (j.contains("phrase_min_count")) out.phrase_min_count = j["phrase_min_count"].get<long long>();
    if (j.contains("phrase_threshold")) out.phrase_threshold = j["phrase_threshold"].get<double>();
  } catch (const json::exception&) {
    return base::Status::data(at + "a tokenizer setting has the wrong kind of value");
  }
  return base::Status::ok();
}

std::string index_settings_path(const std::string& vocab_path) { return vocab_path + ".json"; }

base::Status read_index_settings(const std::string& vocab_path, std::string& json_text) {
  // Cleared first, so a missing file gives ok with an empty text, and an error leaves no old
  // settings behind.
  json_text.clear();
  const std::string path = index_settings_path(vocab_path);
  std::string text;
  bool found = false;
  base::Status s = store::read_optional_file(path, text, found);
  if (!s.is_ok() || !found) return s;
  IndexSettings settings;
  s = IndexSettings::from_json(text, path + ": ", settings);
  if (!s.is_ok()) return s;
  // from_json has already parsed this text, so the parse cannot fail here. Dumping the parsed
  // record, and not settings.json(), keeps keys that IndexSettings does not read.
  json_text = json::parse(text).dump(-1, ' ', false, json::error_handler_t::replace);
  return base::Status::ok();
}

}  // namespace text
