// The documents that Python hands to the module, read into the C++ API's
// btm::Documents. Each document is a string (raw text, which the API
// splits), a sequence of strings (tokens, taken as they are) or a sequence
// of integers (word ids; a one-dimensional integer numpy array too). All
// documents of one call are of the same kind; empty ones fit any. Anything
// else is a TypeError, a negative or huge id a ValueError, both naming the
// document and the position.
#pragma once

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <string>
#include <vector>

#include "api/documents.h"

namespace btm_py {

struct Docs {
  bool known = false;  // docs.kind is chosen: some document holds something
  // The documents in the API's form; those of no kind as empty word ids.
  btm::Documents docs;
};

// Reads the iterable `docs`; a single string or bytes object is refused
// (it would be read as a corpus of one-character documents).
Docs read_docs(pybind11::handle docs);

}  // namespace btm_py
