// TopicTable: the topics of a model as words, ready to print: topics by
// descending p(z), each with its top words and their p(w|z).
//
// text:   topic    p(z)  words
//            3  0.2310  harvest 0.0612  wheat 0.0533  ...
// tsv:    topic<TAB>p_z<TAB>rank<TAB>word<TAB>p_w_z, one line per word
// json:   {"topics": [{"topic": 3, "p_z": 0.231, "words": [{"word": "harvest", "p": 0.0612}, ...]}]}
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "cli/vocabulary.h"
#include "kernel/topic_model.h"

namespace btm_cli {

struct TopicRow {
  int topic = 0;
  double pz = 0;
  std::vector<std::string> words;
  std::vector<double> probs;
};

// The rows of all topics, with the top n words of each.
std::vector<TopicRow> topic_rows(const kernel::TopicModel& m, const Vocabulary& vocab, int n);

void print_text(const std::vector<TopicRow>& rows, std::ostream& out);
void print_tsv(const std::vector<TopicRow>& rows, std::ostream& out);
void print_json(const std::vector<TopicRow>& rows, std::ostream& out);

}  // namespace btm_cli
