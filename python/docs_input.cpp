#include "python/docs_input.h"

#include <climits>
#include <optional>
#include <utility>

namespace py = pybind11;

namespace btm_py {

namespace {

std::string type_name(py::handle h) { return py::str(py::type::handle_of(h).attr("__name__")); }

// The UTF-8 bytes of the str `s`, document `doc`'s text or (pos >= 0) its
// token at `pos`; a ValueError naming it when it holds what UTF-8 cannot
// encode (a lone surrogate).
std::string utf8(py::handle s, size_t doc, long long pos = -1) {
  Py_ssize_t n = 0;
  const char* p = PyUnicode_AsUTF8AndSize(s.ptr(), &n);
  if (!p) {
    PyErr_Clear();
    throw py::value_error("document " + std::to_string(doc) +
                          (pos >= 0 ? ", position " + std::to_string(pos) : std::string()) +
                          " is not valid text: it holds a lone surrogate, which UTF-8 cannot encode");
  }
  return std::string(p, static_cast<size_t>(n));
}

std::string at(size_t doc, size_t pos) {
  return "document " + std::to_string(doc) + ", position " + std::to_string(pos) + ": ";
}

// The word id `h` (a Python or numpy integer, not a bool).
int read_id(py::handle h, size_t doc, size_t pos) {
  if (PyBool_Check(h.ptr()) || !PyIndex_Check(h.ptr()))
    throw py::type_error(at(doc, pos) +
                         "expected a word id (an integer) like the document's first item, got " +
                         type_name(h));
  int overflow = 0;
  const long long v = PyLong_AsLongLongAndOverflow(
      py::reinterpret_steal<py::object>(PyNumber_Index(h.ptr())).ptr(), &overflow);
  if (v == -1 && PyErr_Occurred()) throw py::error_already_set();
  if (overflow > 0 || v > INT_MAX)
    throw py::value_error(at(doc, pos) + "the word id " + std::string(py::str(h)) + " is too large");
  if (overflow < 0 || v < 0)
    throw py::value_error(at(doc, pos) + "the word id " + std::string(py::str(h)) + " is negative");
  return static_cast<int>(v);
}

using Kind = btm::Documents::Kind;

void set_kind(Docs& d, Kind k, size_t doc) {
  if (!d.known) {
    d.known = true;
    d.docs.kind = k;
    return;
  }
  if (d.docs.kind != k)
    throw py::type_error("document " + std::to_string(doc) + " holds " + btm::kind_name(k) +
                         ", the documents before it " + btm::kind_name(d.docs.kind) +
                         "; all documents must be of one kind");
}

// Reads one id document into `ids`, from a numpy integer array in one
// piece; false when `doc` is not such an array.
bool read_int_array(py::handle doc, size_t i, std::vector<int>& ids) {
  if (!py::isinstance<py::array>(doc)) return false;
  py::array a = py::reinterpret_borrow<py::array>(doc);
  const char kind = a.dtype().kind();
  if (kind == 'b')
    throw py::type_error("document " + std::to_string(i) + " is an array of bools, expected word ids");
  // A masked array's hidden values would be taken as words.
  if (py::hasattr(doc, "mask") && py::hasattr(doc, "compressed"))
    throw py::type_error("document " + std::to_string(i) +
                         " is a masked array; give its words alone (compressed()) or fill it first");
  if (kind != 'i' && kind != 'u') return false;
  if (a.ndim() != 1)
    throw py::value_error("document " + std::to_string(i) + " is an array of " + std::to_string(a.ndim()) +
                          " dimensions, expected one");
  ids.clear();
  // Unsigned arrays as unsigned: 2^63 + 5 is too large, not negative.
  auto read = [&](auto* p, py::ssize_t n) {
    for (py::ssize_t j = 0; j < n; ++j) {
      if (p[j] < 0 || p[j] > INT_MAX)
        throw py::value_error(at(i, static_cast<size_t>(j)) + "the word id " + std::to_string(p[j]) +
                              (p[j] < 0 ? " is negative" : " is too large"));
      ids.push_back(static_cast<int>(p[j]));
    }
  };
  if (kind == 'u') {
    auto v = py::array_t<unsigned long long, py::array::c_style | py::array::forcecast>::ensure(a);
    if (!v) throw py::error_already_set();
    read(v.data(), v.size());
  } else {
    auto v = py::array_t<long long, py::array::c_style | py::array::forcecast>::ensure(a);
    if (!v) throw py::error_already_set();
    read(v.data(), v.size());
  }
  return true;
}

}  // namespace

Docs read_docs(py::handle docs) {
  if (py::isinstance<py::str>(docs) || py::isinstance<py::bytes>(docs))
    throw py::type_error("docs must be an iterable of documents, not a single " + type_name(docs));
  if (!py::isinstance<py::iterable>(docs))
    throw py::type_error(
        "docs must be an iterable of documents (strings, token lists or word id sequences), not " +
        type_name(docs));
  Docs d;
  std::string text;
  std::vector<std::string> toks;
  std::vector<int> ids;
  // Only the form of the documents' kind is kept; the empty documents
  // before the first that shows the kind are added to it then.
  size_t i = 0;
  for (py::handle doc : docs) {
    text.clear();
    toks.clear();
    ids.clear();
    std::optional<Kind> kind;  // none: an empty document
    if (py::isinstance<py::str>(doc)) {
      text = utf8(doc, i);
      // Only white space: an empty document, which fits any kind.
      if (text.find_first_not_of(" \t\n\r\v\f") != std::string::npos) kind = Kind::text;
    } else if (py::isinstance<py::bytes>(doc)) {
      throw py::type_error("document " + std::to_string(i) + " is bytes; decode it to a string first");
    } else if (read_int_array(doc, i, ids)) {
      if (!ids.empty()) kind = Kind::ids;
    } else {
      if (!py::isinstance<py::iterable>(doc))
        throw py::type_error("document " + std::to_string(i) + " is " + type_name(doc) +
                             ", expected a string, a sequence of tokens or a sequence of word ids");
      size_t pos = 0;
      bool strings = false;
      for (py::handle item : doc) {
        const bool is_str = py::isinstance<py::str>(item);
        if (pos == 0) strings = is_str;
        if (strings) {
          if (!is_str)
            throw py::type_error(at(i, pos) +
                                 "expected a token (a string) like the document's first item, got " +
                                 type_name(item));
          toks.push_back(utf8(item, i, static_cast<long long>(pos)));
        } else {
          ids.push_back(read_id(item, i, pos));
        }
        ++pos;
      }
      if (pos > 0) kind = strings ? Kind::tokens : Kind::ids;
    }
    if (kind) set_kind(d, *kind, i);
    if (!d.known) {
      ++i;
      continue;
    }
    switch (d.docs.kind) {
      case Kind::text:
        d.docs.texts.resize(i);
        d.docs.texts.push_back(std::move(text));
        break;
      case Kind::tokens:
        d.docs.tokens.resize(i);
        d.docs.tokens.push_back(std::move(toks));
        break;
      case Kind::ids:
        d.docs.ids.resize(i);
        d.docs.ids.push_back(std::move(ids));
        break;
    }
    ++i;
  }
  // No document showed a kind: all are empty, as word ids.
  if (!d.known) d.docs.ids.resize(i);
  return d;
}

}  // namespace btm_py
