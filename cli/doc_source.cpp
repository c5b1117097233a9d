/*
 * Hands out documents one at a time as word ids, whether they come from an id corpus or from raw
 * text. An open call comes first, and `text_` records its kind: null selects the id reader,
 * non-null the text path. next() adds each document it returns to a running digest, which
 * check_vocabulary() later uses for id corpora, so that check belongs after the last next().
 */
#include "cli/doc_source.h"

#include <algorithm>

#include "cli/model_options.h"
#include "text/word_splitter.h"

namespace btm_cli {

base::Status DocSource::open_ids(const std::string& path, const store::IdBound& bound) {
  return open_ids([&](store::CorpusReader& reader) { return reader.open(path, bound); }, path);
}

base::Status DocSource::open_ids(const std::function<base::Status(store::CorpusReader&)>& open,
                                 const std::string& path) {
  path_ = path;
  // Without a mapper, next(), name() and docs() turn to the id reader, even if this source had
  // been opened for text before.
  text_.reset();
  return open(ids_);
}

base::Status DocSource::open_text(const std::function<base::Status(store::InputFile&)>& open,
                                  const text::Vocabulary& vocab, const std::string& vocab_name,
                                  const store::IdBound& bound, const std::string& model_dir,
                                  const store::ModelMeta& meta) {
  text::WordSplitter words;
  // The tokenizer is settled before the input is opened, so a bad record in the model is reported
  // without touching the input.
  base::Status st = text::WordSplitter::of_json(meta.tokenizer, store::meta_path(model_dir) + ": ", words);
  if (st.is_ok()) st = open(in_);
  if (!st.is_ok()) return st;
  path_ = in_.name();
  vocab_ = &vocab;
  vocab_name_ = vocab_name;
  bound_ = bound;
  // Set last, since this pointer is what switches the source to text: a failed open never gets
  // here.
  text_ = std::make_unique<text::TextIds>(vocab, std::move(words));
  return base::Status::ok();
}

base::Status DocSource::open_text(const std::string& path, const text::Vocabulary& vocab,
                                  const std::string& vocab_name, const store::IdBound& bound,
                                  const std::string& model_dir, const store::ModelMeta& meta) {
  return open_text([&](store::InputFile& in) { return in.open(path); }, vocab, vocab_name, bound, model_dir,
                   meta);
}

bool DocSource::next(std::vector<int>& ws, base::Status& st) {
  st = base::Status::ok();
  if (!text_) {
    if (!ids_.next(ws, st)) return false;
    digest_.add(ws.data(), ws.size());
    return true;
  }
  // A false here may be the end or a read failure; only failed() tells which, and `st` stays ok at
  // a plain end.
  if (!in_.next_line(line_)) {
    if (in_.failed()) st = in_.read_status();
    return false;
  }
  text_->map(line_, ws);
  // A --vocab of more words than the model's: ids beyond them have no
  // p(w|z), as a corpus holding them would be refused.
  auto beyond = std::find_if(ws.begin(), ws.end(), [&](int id) { return id >= bound_.size; });
  // A negative size means no bound, and the search above would then match every id, hence the
  // first test. With a size of 1000, id 999 passes and id 1000 is refused.
  if (bound_.size >= 0 && beyond != ws.end()) {
    st = base::Status::data(in_.name() + ":" + std::to_string(in_.line_number()) + ": the word \"" +
                            store::shown(vocab_->word(*beyond)) + "\" is id " + std::to_string(*beyond) +
                            " of " + vocab_name_ + ", outside the model's " + std::to_string(bound_.size) +
                            " words (from " + bound_.source + ")");
    return false;
  }
  digest_.add(ws.data(), ws.size());
  return true;
}

base::Status DocSource::check_vocabulary(const std::string& model_dir, const store::ModelMeta& meta,
                                         const std::string& vocab) const {
  if (text_) return base::Status::ok();
  return check_ids_for_model(model_dir, meta, vocab, path_, digest());
}

}  // namespace btm_cli
