// The finishing of an interrupted save on any journal: a status, never a
// crash, and never a rename but of a temporary of a model's file onto that
// file: afterwards the directory holds only the files it was given and
// model files.
#include <filesystem>
#include <string>

#include "fuzz/fuzz_file.h"
#include "store/atomic_file.h"
#include "store/dir_commit.h"
#include "store/model_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  namespace fs = std::filesystem;
  const std::string& dir = fuzz::work_dir();
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec)) fs::remove_all(e.path(), ec);
  const uint8_t x[] = {'x'};
  for (const char* name : {"model.json", "k2.pz", ".k2.pz.tmp-a", ".model.json.tmp-b", "notes.txt"})
    fuzz::write_file(name, x, sizeof x);
  fuzz::write_file(".btm-commit", data, size);
  (void)store::complete_commit(dir);
  for (const auto& e : fs::directory_iterator(dir, ec)) {
    const std::string n = e.path().filename().string();
    const bool known = n == "notes.txt" || n == ".btm-commit" || store::is_model_file_name(n) ||
                       !store::AtomicFile::target_of_temporary(n).empty();
    if (!known) __builtin_trap();
  }
  if (!fs::exists(fs::path(dir) / "notes.txt")) __builtin_trap();
  return 0;
}
