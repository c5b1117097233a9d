// The word lists behind the sample texts: a few themes of content words,
// the function words that glue a sentence together, and everyday words that
// belong to no theme.
#pragma once

#include <string>
#include <vector>

namespace sample_text {

struct Theme {
  std::string name;
  std::vector<std::string> words;  // most frequent first
};

const std::vector<Theme>& themes();
// Articles, pronouns, prepositions: the built-in English stop words of
// btm-cli index drop all of them.
const std::vector<std::string>& glue_words();
// Everyday words shared by all themes.
const std::vector<std::string>& common_words();

}  // namespace sample_text
