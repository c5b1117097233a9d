/*
 * Builds the set of words that indexing drops, from a compiled-in English list, a file, or both.
 * from_options picks the starting list and then lets load add the file's words, line by line
 * through add_text. Text from outside goes through the caller's WordSplitter, because lookups
 * compare exact strings and would miss an entry in another form than the corpus tokens.
 */
#include "text/stop_words.h"

#include <algorithm>
#include <vector>

#include "store/input_file.h"

namespace text {

namespace {

// Pronouns, articles, auxiliaries, conjunctions, prepositions, common
// adverbs and the pieces that contractions leave after tokenizing.
// The list is filled to the width: one word a line would not read better.
// clang-format off
const char* const kEnglish[] = {
    "a", "about", "above", "after", "again", "against", "all", "almost", "also", "although",
    "always", "am", "among", "an", "and", "another", "any", "anyone", "anything", "are",
    "around", "as", "at", "be", "because", "been", "before", "being", "below", "between",
    "both", "but", "by", "can", "cannot", "could", "did", "do", "does", "doing", "done",
    "down", "during", "each", "either", "else", "enough", "even", "ever", "every", "few",
    "for", "from", "further", "get", "gets", "got", "had", "has", "have", "having", "he",
    "her", "here", "hers", "herself", "him", "himself", "his", "how", "however", "i", "if",
    "in", "into", "is", "it", "its", "itself", "just", "least", "less", "let", "like",
    "many", "may", "me", "might", "more", "most", "much", "must", "my", "myself", "neither",
    "never", "no", "nobody", "none", "nor", "not", "nothing", "now", "of", "off", "often",
    "on", "once", "one", "only", "onto", "or", "other", "others", "otherwise", "our", "ours",
    "ourselves", "out", "over", "own", "per", "perhaps", "quite", "rather", "same", "shall",
    "she", "should", "since", "so", "some", "someone", "something", "still", "such", "than",
    "that", "the", "their", "theirs", "them", "themselves", "then", "there", "therefore",
    "these", "they", "this", "those", "though", "through", "thus", "to", "too", "toward",
    "towards", "under", "until", "up", "upon", "us", "very", "was", "we", "were", "what",
    "whatever", "when", "whenever", "where", "whether", "which", "while", "who", "whoever",
    "whom", "whose", "why", "will", "with", "within", "without", "would", "yet", "you",
    "your", "yours", "yourself", "yourselves",
    // contraction pieces: don't -> don t, we'll -> we ll, ...
    "s", "t", "d", "ll", "m", "re", "ve", "don", "doesn", "didn", "isn", "aren", "wasn",
    "weren", "won", "wouldn", "couldn", "shouldn", "hasn", "haven", "hadn", "can", "ain",
};
// clang-format on

}  // namespace

StopWords StopWords::english() {
  StopWords s;
  // Inserted as they stand, without tokenizing, so entries of the list must already be in token
  // form. A repeated entry does no harm in a set.
  for (const char* w : kEnglish) s.words_.insert(w);
  return s;
}

// Adds to `out` without clearing it, which from_options needs to keep the built-in words. After a
// read error, words from the lines already read remain in `out`.
base::Status StopWords::load(const std::string& path, WordSplitter& words, StopWords& out) {
  store::InputFile in;
  base::Status st = in.open(path);
  if (!st.is_ok()) return st;
  std::string line;
  while (in.next_line(line)) out.add_text(line, words);
  // The loop also stops on a read error, which must not pass for the end of the file.
  if (in.failed()) return in.read_status();
  return base::Status::ok();
}

// One entry can give several stop words: "don't" adds "don" and "t".
void StopWords::add_text(const std::string& text, WordSplitter& words) {
  std::vector<std::string> tokens;
  words.tokens(text, tokens);
  for (auto& t : tokens) words_.insert(std::move(t));
}

base::Status StopWords::from_options(bool no_defaults, const std::string& file, WordSplitter& words,
                                     StopWords& out) {
  // Replaces whatever `out` held. With my.txt the result is the built-in list plus the file, or
  // the file alone under `no_defaults`; "none" gives an empty set either way.
  out = no_defaults || file == "none" ? StopWords() : english();
  if (!names_file(file)) return base::Status::ok();
  return load(file, words, out);
}

// A file literally called none or english has to be given with a path, such as ./none.
bool StopWords::names_file(const std::string& value) {
  return !value.empty() && value != "english" && value != "none";
}

std::vector<std::string> StopWords::sorted() const {
  std::vector<std::string> words(words_.begin(), words_.end());
  // Set order is unspecified, so sorting gives equal sets the same output.
  std::sort(words.begin(), words.end());
  return words;
}

}  // namespace text
