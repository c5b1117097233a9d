/*
 * Turns save formats into names and back through one switch, and picks the form of a save.
 */
#include "store/model_format.h"

namespace store {

const char* model_format_name(ModelFormat f) {
  switch (f) {
    case ModelFormat::text: return "text";
    case ModelFormat::binary: return "binary";
    default: return "auto";
  }
}

bool parse_model_format(const std::string& name, ModelFormat& out) {
  for (ModelFormat f : {ModelFormat::automatic, ModelFormat::text, ModelFormat::binary})
    if (name == model_format_name(f)) {
      out = f;
      return true;
    }
  return false;
}

bool saves_binary(ModelFormat f, int K, int W) {
  // Widened first, as K x W can overflow int; 50 x 100000 exceeds 4194304, so binary.
  if (f == ModelFormat::automatic) return static_cast<long long>(K) * W > kTextCells;
  return f == ModelFormat::binary;
}

}  // namespace store
