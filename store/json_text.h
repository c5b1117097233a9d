// JSON as btm-cli reads and writes it. Written text is indented by two,
// with any bytes that are not UTF-8 (a word of a vocabulary, a path)
// replaced by U+FFFD instead of failing the whole output. Read text is
// checked for nesting first: the reader and every use of a value recurse
// once per level, so a file nested 100,000 levels deep would overflow the
// stack; no file of the tools nests more than a few levels.
#pragma once

#include <nlohmann/json.hpp>

#include <string>

namespace store {

inline std::string json_text(const nlohmann::json& j) {
  return j.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
}

// The most levels of arrays and objects that JSON read by the tools may nest.
constexpr int kMaxJsonDepth = 64;

// True when no array or object of `text` lies more than kMaxJsonDepth
// levels deep (brackets inside strings do not count).
bool json_depth_ok(const std::string& text);

// Parses `text` into `out`; false, with the reason in `why` ("not valid JSON
// (at byte 12)", "nested more than 64 levels deep"), when it is not JSON or
// nests too deep.
bool parse_json(const std::string& text, nlohmann::json& out, std::string& why);

}  // namespace store
