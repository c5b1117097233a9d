// The reader of the binary counts file (k<K>.counts) on any bytes, for a
// model of K = 2 topics over W = 3 words: a status, never a crash. p(z) is
// taken as it follows from the input's own topic counts, so that inputs
// get past that check to the words. A model it accepts has the right shape
// and positive values, and its counts written again read back the same.
#include <cstring>
#include <sstream>

#include "kernel/num_text.h"
#include "store/counts_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  store::ModelMeta meta;
  meta.topics = 2;
  meta.vocab_size = 3;
  meta.alpha = 5;
  meta.beta = 0.1;
  meta.counts_format = store::kCountsFormatVersion;
  std::vector<double> pz = {0.5, 0.5};
  if (size >= 64) {
    std::vector<int> n2(2), n3(2);
    for (int k = 0; k < 2; ++k) {
      uint32_t a, b;
      std::memcpy(&a, data + 48 + 8 * k, 4);  // little-endian hosts only, as CI's
      std::memcpy(&b, data + 52 + 8 * k, 4);
      n2[k] = static_cast<int>(a & 0xFFFFFF);
      n3[k] = static_cast<int>(b & 0xFFFFFF);
    }
    pz = engine::CountModel::prior(n2, n3, meta.alpha);
    for (double& v : pz) v = num_text::read_back(v);
  }
  kernel::TopicModel model;
  auto counts = std::make_shared<engine::TopicCounts>(2, 3);
  const base::Status st = store::decode_counts("k2.counts", data, size, meta, pz, model, counts.get());
  if (!st.is_ok()) {
    if (st.message().rfind("k2.counts: ", 0) != 0 || st.message().find('\n') != std::string::npos)
      __builtin_trap();
    return 0;
  }
  if (model.pw_z.size() != 6 || model.pz.size() != 2) __builtin_trap();
  for (double v : model.pw_z)
    if (!(v > 0 && v <= 1)) __builtin_trap();
  std::ostringstream again;
  store::write_counts(engine::CountModel(counts, 2, 3, meta.alpha, meta.beta), again);
  const std::string bytes = again.str();
  kernel::TopicModel reread;
  if (!store::decode_counts("k2.counts", reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                            meta, pz, reread, nullptr)
           .is_ok() ||
      reread.pw_z != model.pw_z)
    __builtin_trap();
  return 0;
}
