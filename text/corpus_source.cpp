/*
 * Ties a corpus of word ids to its vocabulary through two digests, one of the words and one of the
 * ids. Both checks first read the JSON record beside the corpus, and pass when there is none. One
 * then compares only the words, while the other first requires the corpus digest to match and so
 * ignores a stale record. Vocabularies are loaded through a callback, after the record has been
 * read, so that the cost is paid only when needed.
 */
#include "text/corpus_source.h"

#include <nlohmann/json.hpp>

#include "store/checksum.h"
#include "store/input_file.h"
#include "store/json_text.h"

namespace text {

std::string CorpusSource::json() const {
  nlohmann::json j = {{"vocabulary", vocabulary},
                      {"words", words},
                      {"words_digest", words_digest},
                      {"corpus_digest", corpus_digest}};
  return store::json_text(j);
}

std::string corpus_source_path(const std::string& corpus_path) { return corpus_path + ".json"; }

uint64_t words_digest(const Vocabulary& vocab) {
  store::Checksum sum;
  for (size_t id = 0; id < vocab.size(); ++id) {
    const std::string& w = vocab.word(static_cast<int>(id));
    sum.add(w.data(), w.size());
    // The line end separates the words: without it, "ab", "c" and "a", "bc" would feed the same
    // bytes and get the same digest.
    sum.add("\n", 1);
  }
  return sum.value();
}

namespace {

// Reads the record beside `corpus_path`; `found` is false when there is none.
base::Status read_source(const std::string& corpus_path, CorpusSource& out, bool& found) {
  const std::string path = corpus_source_path(corpus_path);
  std::string text;
  base::Status s = store::read_optional_file(path, text, found);
  if (!s.is_ok() || !found) return s;
  // The file exists, but `found` stays false until its contents have proved valid, so an error
  // return never reports a usable record.
  found = false;
  nlohmann::json j;
  std::string why;
  if (!store::parse_json(text, j, why)) return base::Status::data(path + ": " + why);
  auto string_field = [&](const char* name, std::string& v) {
    auto it = j.find(name);
    if (it == j.end() || !it->is_string()) return false;
    v = it->get<std::string>();
    return true;
  };
  // Looked up only in an object; for any other JSON the end iterator stands in, and the test below
  // refuses the value before string_field is called.
  auto words = j.is_object() ? j.find("words") : j.end();
  if (!j.is_object() || !string_field("vocabulary", out.vocabulary) ||
      !string_field("words_digest", out.words_digest) ||
      !string_field("corpus_digest", out.corpus_digest) || words == j.end() || !words->is_number_integer())
    return base::Status::data(path +
                              ": the record of the ids' vocabulary needs \"vocabulary\", \"words\", "
                              "\"words_digest\" and \"corpus_digest\"");
  out.words = words->get<long long>();
  found = true;
  return base::Status::ok();
}

}  // namespace

base::Status corpus_source_names_other_words(const std::string& corpus_path,
                                             const std::function<base::Status(Vocabulary&)>& load,
                                             bool& other) {
  other = false;
  if (corpus_path == "-") return base::Status::ok();
  CorpusSource source;
  bool found = false;
  base::Status st = read_source(corpus_path, source, found);
  if (!st.is_ok() || !found) return st;
  Vocabulary vocab;
  st = load(vocab);
  // Compared only after a successful load; on a failure `other` stays false and the caller gets
  // the load error.
  if (st.is_ok()) other = source.words_digest != store::hex64(words_digest(vocab));
  return st;
}

base::Status check_corpus_source(const std::string& corpus_path, uint64_t digest,
                                 const std::function<base::Status(Vocabulary&)>& load,
                                 const std::string& vocab_name) {
  if (corpus_path == "-") return base::Status::ok();
  CorpusSource source;
  bool found = false;
  base::Status st = read_source(corpus_path, source, found);
  // st is ok in the last two cases, so a missing or stale record passes here without loading the
  // vocabulary.
  if (!st.is_ok() || !found || source.corpus_digest != store::hex64(digest)) return st;
  Vocabulary vocab;
  st = load(vocab);
  if (!st.is_ok()) return st;
  // The words decide, not the path: a copy of the vocabulary under another name passes.
  if (source.words_digest == store::hex64(words_digest(vocab))) return base::Status::ok();
  return base::Status::data(corpus_path + ": these ids were made with the vocabulary " + source.vocabulary +
                            " (" + std::to_string(source.words) + " words), not with " + vocab_name + " (" +
                            std::to_string(vocab.size()) +
                            " words): an id stands for another word there (see " +
                            corpus_source_path(corpus_path) + ")");
}

}  // namespace text
