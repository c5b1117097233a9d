/*
 * Guards the recursive JSON parser with a flat scan for depth, then turns its exceptions into a
 * reason text.
 */
#include "store/json_text.h"

namespace store {

// Matching of brackets is left to the parser; this only counts. 64 open brackets pass, the 65th
// fails.
bool json_depth_ok(const std::string& text) {
  int depth = 0;
  bool in_string = false, escaped = false;
  for (char c : text) {
    if (in_string) {
      // An escaped quote must not end the string, or brackets after it would be counted.
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') in_string = false;
      continue;
    }
    if (c == '"') in_string = true;
    else if (c == '[' || c == '{') {
      if (++depth > kMaxJsonDepth) return false;
    } else if (c == ']' || c == '}') --depth;
  }
  return true;
}

bool parse_json(const std::string& text, nlohmann::json& out, std::string& why) {
  using nlohmann::json;
  if (!json_depth_ok(text)) {
    why = "nested more than " + std::to_string(kMaxJsonDepth) + " levels deep";
    return false;
  }
  try {
    // A throw comes before the assignment, so `out` keeps its old value on failure.
    out = json::parse(text);
    return true;
  } catch (const json::parse_error& e) {
    why = "not valid JSON (at byte " + std::to_string(e.byte) + ")";
  } catch (const json::out_of_range&) {
    why = "not valid JSON (a number is out of range)";
  } catch (const json::exception&) {
    why = "not valid JSON";
  }
  return false;
}

}  // namespace store
