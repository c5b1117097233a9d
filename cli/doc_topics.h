// The layouts in which infer writes each document's p(z|d):
//
//   matrix  K values, each followed by a space (the layout of btm's
//           k<K>.pz_d)
//   tsv     a header, then the document's 0-based line number, its N
//           most probable topics with their p(z|d) and its known words:
//             doc<TAB>topic_1<TAB>p_1<TAB>topic_2<TAB>p_2<TAB>words
//             0<TAB>3<TAB>0.61<TAB>1<TAB>0.25<TAB>7
//   jsonl   one object per document:
//             {"doc":0,"words":7,"topics":[{"topic":3,"p":0.61},{"topic":1,"p":0.25}]}
//
// A document without words has the row of p(z), which its words count of 0
// tells apart. Topics come by descending p(z|d), equal values by lower
// topic number. A document whose values are not all finite has no topics:
// empty fields in tsv (the row keeps its columns), "topics":[] in jsonl.
// Values have 6 significant digits in both.
#pragma once

#include <string>

#include "engine/inferencer.h"

namespace btm_cli {

enum class DocFormat { matrix, tsv, jsonl };

// "matrix", "tsv" or "jsonl".
const char* doc_format_name(DocFormat format);
// The format that doc_format_name() names `text`; false for any other text.
bool parse_doc_format(const std::string& text, DocFormat& format);

// The header line of `format` with `n` topics per row, "\n" included;
// empty for the layouts without one.
std::string doc_topics_header(DocFormat format, int n);

// The engine's formatter for `format`, with the top `n` topics per row
// (at most K; ignored by matrix).
engine::DocFormatter doc_topics_formatter(DocFormat format, int n);

}  // namespace btm_cli
