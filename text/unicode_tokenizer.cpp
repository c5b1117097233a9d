#include "text/unicode_tokenizer.h"

#include <unicode/brkiter.h>
#include <unicode/bytestream.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

#include <stdexcept>

namespace text {

const char UnicodeTokenizer::kRule[] =
    "Rule 2 (Unicode): text normalised by NFKC with full case folding, cut at word boundaries\n"
    "by Unicode's rules (Chinese, Japanese, Thai and other scripts without spaces by ICU's\n"
    "dictionaries); punctuation and symbols of every script dropped. One of . _ - between two\n"
    "words joins them (node.js, x86_64, utf-8); a run of + or # after one stays in the word\n"
    "(c++, c#); an apostrophe splits (don't: don t). URLs, @names and #tags are one token each.\n"
    "Numbers stay whole (3.14; --no-numbers drops them), emoji are tokens (--no-emoji drops them).";

namespace {

enum class Kind : unsigned char { space, mark, word, number, emoji };

// A piece of the folded line between two word boundaries; `mark` is the
// byte of a one-byte piece of punctuation or symbol, else 0.
struct Segment {
  int32_t begin, end;
  Kind kind;
  char mark;
};

bool word_like(const Segment& s) { return s.kind == Kind::word || s.kind == Kind::number; }

bool emoji_code_point(UChar32 c) {
  // Latin-1's pictographs (the copyright and registered signs) are symbols.
  return (c >= 0x100 && u_hasBinaryProperty(c, UCHAR_EXTENDED_PICTOGRAPHIC)) ||
         (c >= 0x1F1E6 && c <= 0x1F1FF);  // regional indicators: flags
}

bool is_apostrophe(UChar32 c) { return c == '\'' || c == 0x2019; }

// The closing punctuation that ends a sentence around a URL, not the URL.
bool closes_url(UChar32 c) {
  if (c < 0x80)
    return std::string_view(".,;:!?'\")]}>").find(static_cast<char>(c)) != std::string_view::npos;
  return u_ispunct(c);
}

bool starts_with(std::string_view s, size_t at, std::string_view prefix) {
  return s.size() - at > prefix.size() && s.compare(at, prefix.size(), prefix) == 0;
}

}  // namespace

struct UnicodeTokenizer::Impl {
  bool numbers = true, emoji = true;
  const icu::Normalizer2* fold = nullptr;
  std::unique_ptr<icu::BreakIterator> words;
  UText text = UTEXT_INITIALIZER;
  std::string valid, folded;
  // The line's segments: the first n_segs of segs, which holds as many as
  // the folded line has bytes (every segment holds one at least).
  std::vector<Segment> segs;
  size_t n_segs = 0;

  void push(const Segment& s) { segs[n_segs++] = s; }

  ~Impl() { utext_close(&text); }

  // The line folded into `folded`; true when it is ASCII.
  bool normalise(std::string_view line);
  void segment();
  void segment_ascii();
  // A piece between two boundaries: a word or number (`word`) or not.
  void add_segment(int32_t begin, int32_t end, bool word);
  bool has_letter(int32_t begin, int32_t end) const;
  void split(std::string_view line, bool by_icu, std::vector<std::string>& out);
  size_t add_word(size_t i, std::string token, std::vector<std::string>& out) const;
  size_t url_end(size_t i) const;
};

bool UnicodeTokenizer::Impl::normalise(std::string_view line) {
  // NFKC_Casefold maps ASCII to itself but for the capitals.
  folded.resize(line.size());
  unsigned char high = 0;
  for (size_t i = 0; i < line.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(line[i]);
    high |= c;
    folded[i] = static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
  }
  if (high < 0x80) return true;
  folded.clear();
  // Ill-formed UTF-8 becomes U+FFFD, a symbol, first.
  const char* p = line.data();
  const int32_t n = static_cast<int32_t>(line.size());
  bool well_formed = true;
  for (int32_t i = 0; i < n && well_formed;) {
    UChar32 c;
    U8_NEXT(p, i, n, c);
    well_formed = c >= 0;
  }
  if (!well_formed) {
    valid.clear();
    for (int32_t i = 0; i < n;) {
      const int32_t at = i;
      UChar32 c;
      U8_NEXT(p, i, n, c);
      if (c < 0) valid += "\xEF\xBF\xBD";
      else valid.append(p + at, static_cast<size_t>(i - at));
    }
    line = valid;
  }
  UErrorCode status = U_ZERO_ERROR;
  icu::StringByteSink<std::string> sink(&folded);
  fold->normalizeUTF8(0, icu::StringPiece(line.data(), static_cast<int32_t>(line.size())), sink, nullptr,
                      status);
  if (U_FAILURE(status)) folded.assign(line);
  return false;
}

bool UnicodeTokenizer::Impl::has_letter(int32_t begin, int32_t end) const {
  const char* p = folded.data();
  for (int32_t i = begin; i < end;) {
    UChar32 c;
    U8_NEXT(p, i, end, c);
    if (c < 0x80 ? (c | 0x20) >= 'a' && (c | 0x20) <= 'z' : u_isUAlphabetic(c)) return true;
  }
  return false;
}

void UnicodeTokenizer::Impl::add_segment(int32_t begin, int32_t end, bool word) {
  if (word) {
    // Underscores and at signs at a word's edges are punctuation (ICU
    // keeps them in, as it does inside: x86_64, a@b.org); one at sign
    // before a word starts an @name.
    auto edge = [&](int32_t i) { return folded[i] == '_' || folded[i] == '@'; };
    int32_t b = begin, e = end;
    while (b < e && edge(b)) ++b;
    while (e > b && edge(e - 1)) --e;
    if (b > begin) push({begin, b, Kind::mark, b - begin == 1 ? folded[begin] : '\0'});
    // An apostrophe splits the word.
    const char* p = folded.data();
    int32_t piece = b;
    auto add_piece = [&](int32_t from, int32_t to) {
      if (from < to) push({from, to, has_letter(from, to) ? Kind::word : Kind::number, 0});
    };
    for (int32_t i = b; i < e;) {
      const int32_t at = i;
      UChar32 c;
      U8_NEXT(p, i, e, c);
      if (!is_apostrophe(c)) continue;
      add_piece(piece, at);
      push({at, i, Kind::mark, 0});
      piece = i;
    }
    add_piece(piece, e);
    if (e < end) push({e, end, Kind::mark, 0});
    return;
  }
  UChar32 c;
  int32_t i = begin;
  U8_NEXT(folded.data(), i, end, c);
  const Kind kind = u_isUWhiteSpace(c) ? Kind::space : emoji_code_point(c) ? Kind::emoji : Kind::mark;
  push({begin, end, kind, end - begin == 1 ? folded[begin] : '\0'});
}

namespace {

// The classes of Unicode's word boundaries (as ICU has them) that ASCII
// holds: letters (and @, which ICU counts as one, though it makes no word
// by itself), digits, the mark that joins on to words (ExtendNumLet: _),
// the marks that join letters or digits on both sides (MidNumLet: . '),
// those that join digits (MidNum: , ;), and the rest.
enum class Ascii : unsigned char { other, letter, at, digit, extend, mid_num_let, mid_num };

struct AsciiClasses {
  Ascii of[256] = {};
  constexpr AsciiClasses() {
    for (int c = 'a'; c <= 'z'; ++c) of[c] = of[c - 'a' + 'A'] = Ascii::letter;
    for (int c = '0'; c <= '9'; ++c) of[c] = Ascii::digit;
    of[static_cast<unsigned char>('_')] = Ascii::extend;
    of[static_cast<unsigned char>('@')] = Ascii::at;
    for (const unsigned char c : {'.', '\''}) of[c] = Ascii::mid_num_let;
    for (const unsigned char c : {',', ';'}) of[c] = Ascii::mid_num;
  }
};
constexpr AsciiClasses kAscii;

Ascii ascii_class(char c) { return kAscii.of[static_cast<unsigned char>(c)]; }

}  // namespace

// Unicode's word boundaries in an ASCII line, as ICU's iterator finds them
// (a test compares the two): a word is a run of letters, digits and _ @,
// with . ' between two letters or two digits and , ; between two digits.
void UnicodeTokenizer::Impl::segment_ascii() {
  const int32_t n = static_cast<int32_t>(folded.size());
  auto cls = [&](int32_t i) { return i < n ? ascii_class(folded[i]) : Ascii::other; };
  for (int32_t i = 0; i < n;) {
    const Ascii first = cls(i);
    if (first == Ascii::other) {
      const char c = folded[i];
      if (c == ' ' || (c >= '\t' && c <= '\r')) {
        const int32_t from = i;
        while (i < n && (folded[i] == ' ' || (folded[i] >= '\t' && folded[i] <= '\r'))) ++i;
        push({from, i, Kind::space, 0});
      } else {
        push({i, i + 1, Kind::mark, c});
        ++i;
      }
      continue;
    }
    auto in_word = [](Ascii c) {
      return c == Ascii::letter || c == Ascii::at || c == Ascii::digit || c == Ascii::extend;
    };
    auto letter_like = [](Ascii c) { return c == Ascii::letter || c == Ascii::at; };
    if (!in_word(first)) {
      push({i, i + 1, Kind::mark, folded[i]});
      ++i;
      continue;
    }
    int32_t j = i + 1;
    bool letter = first == Ascii::letter, plain = true;
    for (Ascii prev = first;;) {
      const Ascii c = cls(j);
      if (in_word(c)) {
        letter = letter || c == Ascii::letter;
        prev = c;
        ++j;
      } else if ((c == Ascii::mid_num_let && letter_like(prev) && letter_like(cls(j + 1))) ||
                 ((c == Ascii::mid_num_let || c == Ascii::mid_num) && prev == Ascii::digit &&
                  cls(j + 1) == Ascii::digit)) {
        plain = plain && folded[j] != '\'';
        j += 2;
      } else {
        break;
      }
    }
    const Ascii last = cls(j - 1);
    plain = plain && first != Ascii::extend && first != Ascii::at && last != Ascii::extend &&
            last != Ascii::at;
    // Most words hold no apostrophe and no _ @ at their edges.
    if (plain) push({i, j, letter ? Kind::word : Kind::number, 0});
    else add_segment(i, j, true);
    i = j;
  }
}

void UnicodeTokenizer::Impl::segment() {
  UErrorCode status = U_ZERO_ERROR;
  utext_openUTF8(&text, folded.data(), static_cast<int64_t>(folded.size()), &status);
  words->setText(&text, status);
  if (U_FAILURE(status)) return;
  int32_t begin = words->first();
  for (int32_t end = words->next(); end != icu::BreakIterator::DONE; begin = end, end = words->next()) {
    add_segment(begin, end, words->getRuleStatus() >= UBRK_WORD_NUMBER);
  }
}

// The end of a URL starting at segment i: the next white space, less the
// punctuation that closes a sentence; 0 when no URL starts there.
size_t UnicodeTokenizer::Impl::url_end(size_t i) const {
  const std::string_view s = folded;
  const size_t begin = static_cast<size_t>(segs[i].begin);
  if (s[begin] != 'h' && s[begin] != 'w') return 0;
  if (!starts_with(s, begin, "http://") && !starts_with(s, begin, "https://") &&
      !starts_with(s, begin, "www."))
    return 0;
  const size_t prefix = s[begin] == 'w' ? 4 : s[begin + 4] == 's' ? 8 : 7;
  size_t j = i;
  while (j < n_segs && segs[j].kind != Kind::space) ++j;
  int32_t end = j < n_segs ? segs[j].begin : static_cast<int32_t>(s.size());
  while (end > segs[i].end) {
    int32_t at = end;
    UChar32 c;
    U8_PREV(s.data(), 0, at, c);
    if (!closes_url(c)) break;
    end = at;
  }
  return static_cast<size_t>(end) > begin + prefix ? static_cast<size_t>(end) : 0;
}

// Adds the word starting at segment i, with what joins on to it, to
// `token`, and it to `out` (unless a number that is dropped); returns the
// segment after it.
size_t UnicodeTokenizer::Impl::add_word(size_t i, std::string token, std::vector<std::string>& out) const {
  const size_t n = n_segs;
  bool number = token.empty();
  const char next = i + 1 < n ? segs[i + 1].mark : '\0';
  if (number && next != '.' && next != '_' && next != '-' && next != '+' && next != '#') {
    // A word alone, the most common case.
    if (segs[i].kind == Kind::word || numbers)
      out.emplace_back(folded, static_cast<size_t>(segs[i].begin),
                       static_cast<size_t>(segs[i].end - segs[i].begin));
    return i + 1;
  }
  size_t j = i;
  for (;;) {
    token.append(folded, static_cast<size_t>(segs[j].begin),
                 static_cast<size_t>(segs[j].end - segs[j].begin));
    number = number && segs[j].kind == Kind::number;
    const size_t k = j + 1;
    if (k >= n) break;
    const char m = segs[k].mark;
    if ((m == '.' || m == '_' || m == '-') && k + 1 < n && word_like(segs[k + 1])) {
      token.push_back(m);
      j = k + 1;
      continue;
    }
    if (m == '+' || m == '#') {
      size_t e = k;
      while (e < n && segs[e].mark == m) ++e;
      const char after = e < n ? segs[e].mark : '\0';
      const bool joiner_follows = (after == '.' || after == '_' || after == '-' || after == '+' ||
                                   after == '#') &&
                                  e + 1 < n && word_like(segs[e + 1]);
      if (!joiner_follows) {
        token.append(e - k, m);
        number = false;
        if (e < n && word_like(segs[e])) {
          j = e;
          continue;
        }
        j = e - 1;
      }
    }
    break;
  }
  if (!number || numbers) out.push_back(std::move(token));
  return j + 1;
}

UnicodeTokenizer::UnicodeTokenizer(bool numbers, bool emoji) : impl_(std::make_unique<Impl>()) {
  impl_->numbers = numbers;
  impl_->emoji = emoji;
  UErrorCode status = U_ZERO_ERROR;
  impl_->fold = icu::Normalizer2::getNFKCCasefoldInstance(status);
  if (U_SUCCESS(status))
    impl_->words.reset(icu::BreakIterator::createWordInstance(icu::Locale::getRoot(), status));
  if (U_FAILURE(status) || !impl_->words)
    throw std::runtime_error(std::string("ICU's word boundaries are not available: ") +
                             u_errorName(status));
}

bool UnicodeTokenizer::is_emoji(std::string_view token) {
  if (token.empty()) return false;
  UChar32 c;
  int32_t i = 0;
  U8_NEXT(token.data(), i, static_cast<int32_t>(token.size()), c);
  return emoji_code_point(c);
}

UnicodeTokenizer::~UnicodeTokenizer() = default;
UnicodeTokenizer::UnicodeTokenizer(UnicodeTokenizer&&) noexcept = default;
UnicodeTokenizer& UnicodeTokenizer::operator=(UnicodeTokenizer&&) noexcept = default;

void UnicodeTokenizer::split(std::string_view line, std::vector<std::string>& out) {
  impl_->split(line, false, out);
}

void UnicodeTokenizer::split_by_icu(std::string_view line, std::vector<std::string>& out) {
  impl_->split(line, true, out);
}

void UnicodeTokenizer::Impl::split(std::string_view line, bool by_icu, std::vector<std::string>& out) {
  out.clear();
  Impl& m = *this;
  const bool ascii = m.normalise(line);
  if (segs.size() < folded.size()) segs.resize(folded.size());
  n_segs = 0;
  if (ascii && !by_icu) m.segment_ascii();
  else m.segment();
  const size_t n = m.n_segs;
  auto after_space = [&](size_t i) {
    return i == 0 || m.segs[i - 1].kind == Kind::space || m.segs[i - 1].kind == Kind::mark;
  };
  for (size_t i = 0; i < n;) {
    const Segment& s = m.segs[i];
    if (s.kind == Kind::emoji) {
      if (m.emoji)
        out.emplace_back(m.folded, static_cast<size_t>(s.begin), static_cast<size_t>(s.end - s.begin));
      ++i;
    } else if (word_like(s)) {
      const size_t end = after_space(i) ? m.url_end(i) : 0;
      if (end == 0) {
        i = m.add_word(i, std::string(), out);
        continue;
      }
      out.emplace_back(m.folded, static_cast<size_t>(s.begin), end - static_cast<size_t>(s.begin));
      while (i < n && static_cast<size_t>(m.segs[i].begin) < end) ++i;
    } else if ((s.mark == '@' || s.mark == '#') && after_space(i) && i + 1 < n &&
               word_like(m.segs[i + 1])) {
      i = m.add_word(i + 1, std::string(1, s.mark), out);
    } else {
      ++i;
    }
  }
}

}  // namespace text
