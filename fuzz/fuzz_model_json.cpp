// The reader of model.json on any bytes: a status, never a crash; what it
// accepts has K and W of at least 1.
#include "fuzz/fuzz_file.h"
#include "store/model_dir.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::write_file("model.json", data, size);
  store::ModelMeta meta;
  base::Status st = store::read_meta(fuzz::work_dir(), meta);
  if (st.is_ok() && (meta.topics < 1 || meta.vocab_size < 1)) __builtin_trap();
  return 0;
}
