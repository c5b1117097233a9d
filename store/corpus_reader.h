// CorpusReader: reads a corpus of word ids, one document per line, ids
// separated by white space, and stops at the first thing that is wrong with
// a message naming the file, line, column and the problem:
//
//   ids.txt:4:9: "x7" is not a word id (expected a non-negative integer)
//   ids.txt:5:1: word id 812 is outside the vocabulary: ids lie in 0..799 (from model/model.json)
//
// Reading streams: one line at a time.
#pragma once

#include <string>
#include <vector>

#include "base/status.h"
#include "kernel/corpus.h"
#include "store/input_file.h"

namespace store {

// Where a corpus's ids must lie: [0, size), and where that bound comes from
// (for messages). A size below 0 means no bound.
struct IdBound {
  long long size = -1;
  std::string source;
};

class CorpusReader {
 public:
  // Opens `path` ("-": standard input).
  base::Status open(const std::string& path, IdBound bound);
  // Opens a share of the file (see InputFile::open_share); messages name
  // the file's line numbers.
  base::Status open_share(const std::string& path, IdBound bound, uint64_t begin, uint64_t end,
                          long long lines_before);
  // Reads the next document into `ws`. Returns false at the end of the
  // corpus and on an error; `st` tells them apart.
  bool next(std::vector<int>& ws, base::Status& st);

  const std::string& name() const { return in_.name(); }
  long long docs() const { return in_.line_number(); }

 private:
  base::Status parse_line(const std::string& line, std::vector<int>& ws) const;
  base::Status check_id(const std::string& token, size_t column, int& id) const;

  InputFile in_;
  IdBound bound_;
  std::string line_;
};

// Reads a whole corpus into `out`.
base::Status read_corpus(const std::string& path, const IdBound& bound, kernel::Corpus& out);

}  // namespace store
