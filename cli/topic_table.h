// TopicTable: the topics of a model as words, ready to print: topics by
// descending p(z), each with its top words and their p(w|z), and with
// topics --docs the documents that weigh most in each topic.
//
// text:   topic    p(z)  words
//            3  0.2310  harvest 0.0612  wheat 0.0533  ...
//                 doc 17  0.9876  the wheat harvest starts early this year
// tsv:    topic<TAB>p_z<TAB>rank<TAB>word<TAB>p_w_z, one line per word; with
//         documents instead topic<TAB>p_z<TAB>rank<TAB>doc<TAB>p_z_d<TAB>text
//         (or ids), one line per document
// json:   {"topics": [{"topic": 3, "p_z": 0.231, "words": [{"word": "harvest", "p": 0.0612}, ...],
//                      "docs": [{"doc": 17, "p": 0.9876, "text": "..."}, ...]}]}
#pragma once

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "kernel/topic_model.h"
#include "report/cut_text.h"
#include "text/vocabulary.h"

namespace btm_cli {

// One document listed under a topic: its 0-based line number in the
// corpus, its p(z|d), and its raw text or its word ids.
struct TopicDoc {
  long long doc = 0;
  double p = 0;
  std::string text;      // with raw text
  std::vector<int> ids;  // without
};

struct TopicRow {
  int topic = 0;
  bool background = false;  // the background topic: "[background]" before its words, "background" in JSON
  double pz = 0;
  std::vector<std::string> words;
  std::vector<double> probs;
  std::vector<TopicDoc> docs;
};

// What the rows hold besides their words.
enum class DocColumn {
  none,  // no documents
  ids,   // documents shown as their word ids
  text,  // documents shown as their lines of raw text
};

// The rows of all topics, with the top n words of each.
std::vector<TopicRow> topic_rows(const kernel::TopicModel& m, const text::Vocabulary& vocab, int n);
// The same with the word of each id from `word`.
std::vector<TopicRow> topic_rows(const kernel::TopicModel& m, const std::function<std::string(int)>& word,
                                 int n);

// The same from p(z) and each topic's top words with their p(w|z), best
// first (store::load_top_words).
std::vector<TopicRow> topic_rows(const std::vector<double>& pz, const std::vector<std::vector<int>>& ids,
                                 const std::vector<std::vector<double>>& probs,
                                 const std::function<std::string(int)>& word);

void print_text(const std::vector<TopicRow>& rows, std::ostream& out, DocColumn docs = DocColumn::none);
void print_tsv(const std::vector<TopicRow>& rows, std::ostream& out, DocColumn docs = DocColumn::none);
void print_json(const std::vector<TopicRow>& rows, std::ostream& out, DocColumn docs = DocColumn::none);
// Marks the row of the background topic `topic` (none: no row).
void mark_background(std::vector<TopicRow>& rows, std::optional<int> topic);
// The "topics" array of the JSON form.
nlohmann::json topics_json(const std::vector<TopicRow>& rows, DocColumn docs = DocColumn::none);

// Text as the text table shows a document (report/cut_text.h).
using report::cut_text;
// Text as a TSV field: backslash, tab, line feed and carriage return
// escaped as \\, \t, \n and \r.
std::string tsv_field(const std::string& text);

}  // namespace btm_cli
