// Text as a report or a text table shows a document: control bytes and
// bytes that are not UTF-8 as \xNN, and more than `max_chars` characters cut
// to that many with "..." at the end.
#pragma once

#include <cstddef>
#include <string>

namespace report {

std::string cut_text(const std::string& text, size_t max_chars = 100);

}  // namespace report
