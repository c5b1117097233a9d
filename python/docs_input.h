// The documents that Python hands to the module, read into the forms the
// engine works on. Each document is a string (raw text, split by the
// Tokenizer), a sequence of strings (tokens, taken as they are) or a
// sequence of integers (word ids; a one-dimensional integer numpy array
// too), handed to the C++ API as they are. All documents of one call are of the same kind; empty ones fit
// any. Anything else is a TypeError, a negative or huge id a ValueError, both naming the document and the
// position.
#pragma once

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <string>
#include <vector>

#include "api/documents.h"

namespace btm_py {

enum class DocsKind { empty, text, tokens, ids };

struct Docs {
  DocsKind kind = DocsKind::empty;  // empty: no document holds anything
  size_t count = 0;                 // documents
  // The documents in the API's form; those of no kind as empty word ids.
  btm::Documents docs;
};

// Reads the iterable `docs`; a single string or bytes object is refused
// (it would be read as a corpus of one-character documents).
Docs read_docs(pybind11::handle docs);

// "text", "token lists", "word ids"
const char* kind_name(DocsKind kind);

}  // namespace btm_py
