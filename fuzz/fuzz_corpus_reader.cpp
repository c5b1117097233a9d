// The corpus reader on any bytes: a status, never a crash; every id it
// returns lies in the vocabulary.
#include "fuzz/fuzz_file.h"
#include "store/corpus_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = fuzz::write_file("corpus.ids", data, size);
  kernel::Corpus corpus;
  base::Status st = store::read_corpus(path, store::IdBound{1000, "fuzz"}, corpus);
  if (st.is_ok() && corpus.max_id() >= 1000) __builtin_trap();
  return 0;
}
