// The documents that Python hands to the module, read into the forms the
// engine works on. Each document is a string (raw text, split by the
// Tokenizer), a sequence of strings (tokens, taken as they are) or a
// sequence of integers (word ids; a one-dimensional integer numpy array
// too). All documents of one call are of the same kind; empty ones fit any.
// Anything else is a TypeError, a negative or huge id a ValueError, both
// naming the document and the position.
#pragma once

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <string>
#include <vector>

#include "kernel/corpus.h"

namespace btm_py {

enum class DocsKind { empty, text, tokens, ids };

struct Docs {
  DocsKind kind = DocsKind::empty;  // empty: no document holds anything
  size_t count = 0;                 // documents
  // text (split) and token documents
  std::vector<std::vector<std::string>> tokens;
  // id documents
  kernel::Corpus ids;
};

// Reads the iterable `docs`; a single string or bytes object is refused
// (it would be read as a corpus of one-character documents).
Docs read_docs(pybind11::handle docs);

// "text", "token lists", "word ids"
const char* kind_name(DocsKind kind);

}  // namespace btm_py
