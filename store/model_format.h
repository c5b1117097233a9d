// The form in which a save writes p(w|z): text (k<K>.pw_z, K lines of W
// values) or binary (k<K>.counts, the topic-word counts it follows from).
// A save chooses by size unless told: models of at most kTextCells cells
// (K x W) as text, larger ones binary. Small models keep the text form that
// is easy to read and compare; large ones, whose text runs to gigabytes and
// takes many seconds to parse, get the file that is a fraction of it and
// loads in a fraction of the time.
#pragma once

#include <string>

namespace store {

enum class ModelFormat { automatic, text, binary };

// The largest model (K x W) that an automatic save writes as text.
constexpr long long kTextCells = 1LL << 22;

// "auto", "text", "binary" and back; false for another name.
const char* model_format_name(ModelFormat f);
bool parse_model_format(const std::string& name, ModelFormat& out);

// True when a save of `f` writes a model of K topics over W words binary.
bool saves_binary(ModelFormat f, int K, int W);

}  // namespace store
