// btm-cli export: writes a model's p(z) and p(w|z), whichever form the
// model directory holds them in, as the text files k<K>.pz and k<K>.pw_z
// (those of train --model-format text, byte for byte) or as NumPy arrays
// k<K>.pz.npy (K float64) and k<K>.pw_z.npy (K x W float64, C order), into
// a directory other than the model's.
#pragma once

#include <CLI/CLI.hpp>

#include <string>

#include "base/status.h"

namespace btm_cli {

struct ExportOptions {
  std::string model_dir;
  std::string format = "text";  // text or npy
  std::string output = ".";     // the directory written
};

void add_export_options(CLI::App& app, ExportOptions& o);
base::Status run_export(const ExportOptions& o);

}  // namespace btm_cli
