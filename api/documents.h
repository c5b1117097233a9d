// Documents handed to the C++ API: raw text (one string a document, split
// by the tokenizer), token lists (taken as they are) or word ids. One kind
// for all documents of a call.
#pragma once

#include <string>
#include <vector>

namespace btm {

struct Documents {
  enum class Kind { text, tokens, ids };

  Kind kind = Kind::ids;
  std::vector<std::string> texts;                // Kind::text
  std::vector<std::vector<std::string>> tokens;  // Kind::tokens
  std::vector<std::vector<int>> ids;             // Kind::ids: each id 0 or more

  static Documents of_text(std::vector<std::string> v) {
    Documents d;
    d.kind = Kind::text;
    d.texts = std::move(v);
    return d;
  }
  static Documents of_tokens(std::vector<std::vector<std::string>> v) {
    Documents d;
    d.kind = Kind::tokens;
    d.tokens = std::move(v);
    return d;
  }
  static Documents of_ids(std::vector<std::vector<int>> v) {
    Documents d;
    d.ids = std::move(v);
    return d;
  }

  size_t size() const {
    return kind == Kind::text ? texts.size() : kind == Kind::tokens ? tokens.size() : ids.size();
  }
};

// "text", "token lists", "word ids"
const char* kind_name(Documents::Kind kind);

}  // namespace btm
