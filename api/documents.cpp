/*
 * Gives each kind of documents the plain name that usage errors show to callers.
 */
#include "api/documents.h"

namespace btm {

const char* kind_name(Documents::Kind kind) {
  switch (kind) {
    case Documents::Kind::text: return "text";
    case Documents::Kind::tokens: return "token lists";
    case Documents::Kind::ids: return "word ids";
  }
  return "word ids";
}

}  // namespace btm
