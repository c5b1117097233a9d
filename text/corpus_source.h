// CorpusSource: which vocabulary made a corpus of word ids, kept beside it
// as IDS.json by index, so that a model trained on other words refuses the
// ids instead of scoring them as its own (an id means a word only through
// the vocabulary that gave it). The record also holds the ids' own digest
// (store::corpus_digest): ids replaced by other means since, under the same
// name, no longer match it, and the stale record is then left aside.
//
//   {"vocabulary": "/abs/path/s.vocab", "words": 259,
//    "words_digest": "89ab...", "corpus_digest": "0123..."}
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "base/status.h"
#include "text/vocabulary.h"

namespace text {

struct CorpusSource {
  std::string vocabulary;  // absolute path of the vocabulary file, as given to index
  long long words = 0;     // its size
  std::string words_digest;
  std::string corpus_digest;  // of the ids written

  std::string json() const;
};

// IDS.json for the corpus file IDS.
std::string corpus_source_path(const std::string& corpus_path);

// A hash of the vocabulary's words in id order (not of their counts): two
// vocabularies with the same digest give every id the same word.
uint64_t words_digest(const Vocabulary& vocab);

// Checks ids read from `corpus_path` (of digest `digest`) against the
// vocabulary that a model reads them with, which `load` gives (called only
// when there is a record to compare), named `vocab_name` in messages. Ok
// when the corpus is standard input or has no record beside it, when the
// record is stale, or when its words are the vocabulary's; otherwise a data
// error naming both vocabularies.
base::Status check_corpus_source(const std::string& corpus_path, uint64_t digest,
                                 const std::function<base::Status(Vocabulary&)>& load,
                                 const std::string& vocab_name);

// Whether the record beside `corpus_path` (none for standard input) names
// other words than the vocabulary that `load` gives: only then can
// check_corpus_source refuse the ids, so a reader that must decide before
// it writes anything need read all the ids first only in that case.
base::Status corpus_source_names_other_words(const std::string& corpus_path,
                                             const std::function<base::Status(Vocabulary&)>& load,
                                             bool& other);

}  // namespace text
