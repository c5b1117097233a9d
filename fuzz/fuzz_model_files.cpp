// The readers of the model files on any bytes, for a model of K = 2 topics
// over W = 3 words: the input up to its first NUL byte is k2.pz, the rest
// k2.pw_z. A status, never a crash; a model it accepts has the right shape.
#include <cstring>

#include "fuzz/fuzz_file.h"
#include "store/model_dir.h"

namespace {

// A model.json of format version 1, which records no checksums: the files
// are parsed whatever they hold.
const char kMeta[] =
    "{\"format\": \"btm-cli model\", \"format_version\": 1, \"tool_version\": \"0\", \"topics\": 2,"
    " \"vocab_size\": 3, \"alpha\": 5, \"beta\": 0.1, \"iterations\": 1, \"iterations_done\": 1,"
    " \"save_every\": 1, \"window\": 15, \"seed\": 1, \"threads\": 1, \"corpus\": \"c\","
    " \"vocab\": \"\", \"documents\": 1, \"tokens\": 1, \"terms\": 1}";

const bool meta_written = [] {
  fuzz::write_file("model.json", reinterpret_cast<const uint8_t*>(kMeta), sizeof kMeta - 1);
  return true;
}();

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const uint8_t* nul = static_cast<const uint8_t*>(std::memchr(data, 0, size));
  const size_t pz_size = nul ? static_cast<size_t>(nul - data) : size;
  fuzz::write_file("k2.pz", data, pz_size);
  fuzz::write_file("k2.pw_z", data + pz_size + (nul ? 1 : 0), size - pz_size - (nul ? 1 : 0));
  store::ModelMeta meta;
  if (!meta_written || !store::read_meta(fuzz::work_dir(), meta).is_ok()) __builtin_trap();
  kernel::TopicModel model;
  base::Status st = store::load_model(fuzz::work_dir(), meta, model);
  if (st.is_ok() && (model.pz.size() != 2 || model.pw_z.size() != 6)) __builtin_trap();
  return 0;
}
