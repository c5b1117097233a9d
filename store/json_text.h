// The text of a JSON value as btm-cli writes it: indented by two, and with
// any bytes that are not UTF-8 (a word of a vocabulary, a path) replaced by
// U+FFFD instead of failing the whole output.
#pragma once

#include <nlohmann/json.hpp>

#include <string>

namespace store {

inline std::string json_text(const nlohmann::json& j) {
  return j.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace store
