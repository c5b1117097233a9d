// The HTML page of a report (btm-cli report, the Python module's report):
// a fixed page (styles and script inline, nothing fetched) around the
// report's data, one JSON object in a <script type="application/json"
// id="report-data"> element that the page's script parses and renders
// with text nodes only.
#pragma once

#include <nlohmann/json.hpp>

#include <ostream>
#include <string>

namespace report {

// The JSON text of `data` to put inside a script element: compact, bytes
// that are not UTF-8 replaced by U+FFFD, and every "<" written as \u003c so
// that no text in it can close the element ("</script>") or open a comment.
std::string script_json(const nlohmann::json& data);

// Writes the whole page with `data` embedded.
void write_report_page(const nlohmann::json& data, std::ostream& out);

}  // namespace report
