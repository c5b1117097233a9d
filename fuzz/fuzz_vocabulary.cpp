// The vocabulary reader on any bytes: a status, never a crash; what it
// accepts it writes back in a form that reads to the same vocabulary.
#include <fstream>
#include <sstream>

#include "fuzz/fuzz_file.h"
#include "text/vocabulary.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = fuzz::write_file("vocab", data, size);
  text::Vocabulary v;
  if (!text::Vocabulary::read(path, v).is_ok()) return 0;
  std::ostringstream text;
  v.write(text);
  const std::string again = text.str();
  const std::string path2 = fuzz::write_file("vocab2", reinterpret_cast<const uint8_t*>(again.data()),
                                             again.size());
  text::Vocabulary w;
  if (!text::Vocabulary::read(path2, w).is_ok() || w.size() != v.size()) __builtin_trap();
  for (size_t i = 0; i < v.size(); ++i)
    if (w.word(static_cast<int>(i)) != v.word(static_cast<int>(i))) __builtin_trap();
  return 0;
}
