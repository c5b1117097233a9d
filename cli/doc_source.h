// DocSource: the documents a command reads, one per line, as word ids:
// either a corpus of ids (--corpus, --heldout) or raw text (--input,
// --heldout-input) split by index's tokenizer and mapped through the
// model's vocabulary, unknown words dropped as index --vocab drops them. It
// streams, and keeps the digest of the ids it gave (store::corpus_digest),
// with which a corpus of ids is checked against the vocabulary that index
// made it with.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/status.h"
#include "store/corpus_digest.h"
#include "store/corpus_reader.h"
#include "store/input_file.h"
#include "store/model_meta.h"
#include "text/text_ids.h"
#include "text/vocabulary.h"

namespace btm_cli {

class DocSource {
 public:
  // Word ids at `path` ("-": standard input), below bound.size.
  base::Status open_ids(const std::string& path, const store::IdBound& bound);
  // Word ids from the reader that `open` opens (a share of a corpus).
  base::Status open_ids(const std::function<base::Status(store::CorpusReader&)>& open,
                        const std::string& path);
  // Numbers the documents from `first_doc` in the digest: for a share of a
  // larger corpus, its first document's number there. Call before reading.
  void number_from(size_t first_doc) { digest_ = store::CorpusDigest(first_doc); }
  // Raw text from the file that `open` opens, split as `meta` records
  // (its "tokenizer": the rule and phrases; a rule this build does not have
  // is refused) and mapped through `vocab` (which must outlive the source;
  // named `vocab_name` in messages; `model_dir` names model.json). A word
  // whose id is not below bound.size (a vocabulary of more words than the
  // model) is refused naming its line.
  base::Status open_text(const std::function<base::Status(store::InputFile&)>& open,
                         const text::Vocabulary& vocab, const std::string& vocab_name,
                         const store::IdBound& bound, const std::string& model_dir,
                         const store::ModelMeta& meta);
  base::Status open_text(const std::string& path, const text::Vocabulary& vocab,
                         const std::string& vocab_name, const store::IdBound& bound,
                         const std::string& model_dir, const store::ModelMeta& meta);

  // Reads the next document into `ws`. Returns false at the end and on an
  // error; `st` tells them apart.
  bool next(std::vector<int>& ws, base::Status& st);

  // For ids: refuses them when index's record beside them says they were
  // made with another vocabulary than the model's (or than `vocab`), after
  // the whole corpus was read. Text is always read with the model's words.
  base::Status check_vocabulary(const std::string& model_dir, const store::ModelMeta& meta,
                                const std::string& vocab) const;

  const std::string& name() const { return text_ ? in_.name() : ids_.name(); }
  long long docs() const { return text_ ? in_.line_number() : ids_.docs(); }
  uint64_t digest() const { return digest_.value(); }
  // The tokens, unknown tokens and unknown words of text; null for ids.
  const text::TextIds* text() const { return text_.get(); }

 private:
  std::string path_;
  store::CorpusReader ids_;
  store::InputFile in_;
  std::unique_ptr<text::TextIds> text_;
  const text::Vocabulary* vocab_ = nullptr;
  std::string vocab_name_;
  store::IdBound bound_;
  store::CorpusDigest digest_;
  std::string line_;
};

}  // namespace btm_cli
