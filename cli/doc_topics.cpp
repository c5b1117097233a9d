/*
 * Turns one document's topic posterior into a line of text in the chosen layout. A caller writes
 * doc_topics_header() once, then applies the function from doc_topics_formatter() to each
 * document, with the same `n` in both so that the tsv columns line up. The tsv and jsonl rows
 * share one ranking step, so they agree on which topics to list and in what order.
 */
#include "cli/doc_topics.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "eval/top_words.h"
#include "kernel/num_text.h"

namespace btm_cli {

namespace {

// The document's top n topics (those of p(z) for a document without
// words), none when a value is not finite (a product of mix that
// overflowed).
std::vector<int> ranked_topics(const engine::DocPosterior& d, int n) {
  auto finite = [](double v) { return std::isfinite(v); };
  // One NaN or infinity empties the whole list: NaN has no place in an ordering, so the ranking
  // must not see it.
  if (!std::all_of(d.pz_d, d.pz_d + d.topics, finite)) return {};
  return eval::top_ids(d.pz_d, d.topics, n);
}

void append_tsv_row(const engine::DocPosterior& d, int n, std::string& text) {
  num_text::append_int(text, static_cast<long long>(d.doc));
  // The padding below depends on this length. With n = 3 and no ranked topics it adds 2 * (3 - 0)
  // = 6 tabs, which with the tab before the word count keeps the header's 8 columns. The
  // subtraction is unsigned, so the list must not be longer than n.
  const std::vector<int> top = ranked_topics(d, n);
  for (int k : top) {
    text.push_back('\t');
    num_text::append_int(text, k);
    text.push_back('\t');
    num_text::append_double(text, d.pz_d[k]);
  }
  // Empty fields for the topics a document does not have.
  text.append(2 * (static_cast<size_t>(n) - top.size()), '\t');
  text.push_back('\t');
  num_text::append_int(text, static_cast<long long>(d.words));
  text.push_back('\n');
}

// The row holds only fixed keys and numbers, so nothing in it needs JSON escaping.
void append_jsonl_row(const engine::DocPosterior& d, int n, std::string& text) {
  text += "{\"doc\":";
  num_text::append_int(text, static_cast<long long>(d.doc));
  text += ",\"words\":";
  num_text::append_int(text, static_cast<long long>(d.words));
  text += ",\"topics\":[";
  bool first = true;
  for (int k : ranked_topics(d, n)) {
    text += first ? "{\"topic\":" : ",{\"topic\":";
    first = false;
    num_text::append_int(text, k);
    text += ",\"p\":";
    num_text::append_double(text, d.pz_d[k]);
    text.push_back('}');
  }
  text += "]}\n";
}

}  // namespace

namespace {

// Every format with its name: the one table both directions read.
struct Named {
  DocFormat format;
  const char* name;
};
constexpr Named kNames[] = {
    {DocFormat::matrix, "matrix"}, {DocFormat::tsv, "tsv"}, {DocFormat::jsonl, "jsonl"}};

}  // namespace

const char* doc_format_name(DocFormat format) {
  for (const Named& n : kNames)
    if (n.format == format) return n.name;
  // Reached only by a value that the table does not list.
  return "matrix";
}

// The match is exact, case included, and `format` keeps its value when nothing matches.
bool parse_doc_format(const std::string& text, DocFormat& format) {
  for (const Named& n : kNames)
    if (text == n.name) {
      format = n.format;
      return true;
    }
  return false;
}

std::string doc_topics_header(DocFormat format, int n) {
  if (format != DocFormat::tsv) return "";
  std::string h = "doc";
  for (int i = 1; i <= n; ++i) h += "\ttopic_" + std::to_string(i) + "\tp_" + std::to_string(i);
  return h + "\twords\n";
}

engine::DocFormatter doc_topics_formatter(DocFormat format, int n) {
  switch (format) {
    case DocFormat::tsv:
      // `n` is captured by value because the returned function outlives this call.
      return [n](const engine::DocPosterior& d, std::string& text) { append_tsv_row(d, n, text); };
    case DocFormat::jsonl:
      return [n](const engine::DocPosterior& d, std::string& text) { append_jsonl_row(d, n, text); };
    case DocFormat::matrix: break;
  }
  return engine::Inferencer::append_matrix_row;
}

}  // namespace btm_cli
