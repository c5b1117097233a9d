// text::Vocabulary: numbering words by count, and the tab-separated file
// form with its checks.
#include "text/vocabulary.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/test_support.h"

namespace {

using base::Status;
using testing_support::read_file;
using testing_support::TempDir;
using testing_support::write_file;
using text::Vocabulary;

// Checks that `v` holds exactly `words` with `counts`, in id order, and that
// id() finds each word at its place.
void expect_entries(const Vocabulary& v, const std::vector<std::string>& words,
                    const std::vector<long long>& counts) {
  // ASSERT ends only this helper, not the test that called it, but it keeps the loop from asking
  // for ids or list entries past the end when the sizes differ.
  ASSERT_EQ(v.size(), words.size());
  for (size_t i = 0; i < words.size(); ++i) {
    const int id = static_cast<int>(i);
    EXPECT_EQ(v.word(id), words[i]) << "id " << i;
    EXPECT_EQ(v.count(id), counts[i]) << "id " << i;
    // The lookup from word to id must be the inverse of the one from id to word, so each entry is
    // checked in both directions.
    EXPECT_EQ(v.id(words[i]), id) << words[i];
  }
}

// Goes through a string stream so that the tests can compare the exact bytes written, tabs and
// line ends included.
std::string text_of(const Vocabulary& v) {
  std::ostringstream out;
  v.write(out);
  return out.str();
}

// Counted words, in no particular order; several share a count.
const std::vector<std::string> kWords = {"pear", "apple", "fig", "kiwi", "date", "Zest", "lime"};
// Parallel to kWords: kCounts[i] belongs to kWords[i]. Apple and date tie at 5, pear, fig and Zest
// at 3, and lime has the count 0, which a minimum of 0 still keeps.
const std::vector<long long> kCounts = {3, 5, 3, 1, 5, 3, 0};

TEST(VocabularyFromCounts, DescendingCountThenByteOrder) {
  std::vector<int> new_id;
  // The two zeros mean no minimum count and no limit on the size, so all seven words get an id.
  const Vocabulary v = Vocabulary::from_counts(kWords, kCounts, 0, 0, new_id);
  // Ties go in byte order, so the capital 'Z' comes before lowercase words.
  expect_entries(v, {"apple", "date", "Zest", "fig", "pear", "kiwi", "lime"}, {5, 5, 3, 3, 3, 1, 0});
  // new_id is indexed by the place in the input and holds the id given: pear, first in kWords,
  // becomes id 4, and apple, second, becomes id 0.
  EXPECT_EQ(new_id, (std::vector<int>{4, 0, 3, 5, 1, 2, 6}));
}

// All counts are equal, so byte order alone decides. "ab" goes before "abc", which it begins,
// while the short "b" still comes last: length matters only when one word is a prefix of the
// other.
TEST(VocabularyFromCounts, PrefixSortsBeforeLongerWord) {
  std::vector<int> new_id;
  const Vocabulary v = Vocabulary::from_counts({"abc", "ab", "a", "b"}, {2, 2, 2, 2}, 0, 0, new_id);
  expect_entries(v, {"a", "ab", "abc", "b"}, {2, 2, 2, 2});
  EXPECT_EQ(new_id, (std::vector<int>{2, 1, 0, 3}));
}

TEST(VocabularyFromCounts, MinCountAndMaxSize) {
  struct Case {
    long long min_count;
    size_t max_size;
    std::vector<std::string> kept;  // in id order
  };
  // A min_count keeps words whose count equals it (5 keeps apple and date), and a max_size of 0
  // means no limit. The limit takes the first ids after sorting, so it can split words of one
  // count: 3 keeps Zest but not fig or pear.
  const Case cases[] = {
      {0, 0, {"apple", "date", "Zest", "fig", "pear", "kiwi", "lime"}},
      {1, 0, {"apple", "date", "Zest", "fig", "pear", "kiwi"}},
      {3, 0, {"apple", "date", "Zest", "fig", "pear"}},
      {4, 0, {"apple", "date"}},
      {5, 0, {"apple", "date"}},
      {6, 0, {}},
      {0, 1, {"apple"}},
      {0, 3, {"apple", "date", "Zest"}},  // the limit cuts through a tie
      {0, 7, {"apple", "date", "Zest", "fig", "pear", "kiwi", "lime"}},
      {0, 100, {"apple", "date", "Zest", "fig", "pear", "kiwi", "lime"}},
      {3, 4, {"apple", "date", "Zest", "fig"}},
      {3, 6, {"apple", "date", "Zest", "fig", "pear"}},  // min_count binds first
      {5, 1, {"apple"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("min_count " + std::to_string(c.min_count) + ", max_size " + std::to_string(c.max_size));
    // The stale entry shows that from_counts replaces the contents of new_id: had it appended, the
    // size check below would find eight entries instead of seven.
    std::vector<int> new_id = {99};
    const Vocabulary v = Vocabulary::from_counts(kWords, kCounts, c.min_count, c.max_size, new_id);
    ASSERT_EQ(v.size(), c.kept.size());
    // Dropped words have an entry too, so new_id is as long as the input and not as the
    // vocabulary.
    ASSERT_EQ(new_id.size(), kWords.size());
    for (size_t i = 0; i < kWords.size(); ++i) {
      // A word that was dropped maps to -1, both in new_id and in id(). A kept word's id is its
      // place in `kept`: with min_count 3 and max_size 4, fig is expected at 3 and pear at -1.
      int want = -1;
      for (size_t k = 0; k < c.kept.size(); ++k)
        if (c.kept[k] == kWords[i]) want = static_cast<int>(k);
      EXPECT_EQ(new_id[i], want) << kWords[i];
      EXPECT_EQ(v.id(kWords[i]), want) << kWords[i];
      // word() and count() take an id, so they are asked only about words that were kept.
      if (want >= 0) {
        EXPECT_EQ(v.word(want), kWords[i]);
        EXPECT_EQ(v.count(want), kCounts[i]);
      }
    }
  }
}

TEST(VocabularyFromCounts, NoWords) {
  // Two leftover entries must be gone afterwards, even though there is no word to write over them.
  std::vector<int> new_id = {7, 7};
  const Vocabulary v = Vocabulary::from_counts({}, {}, 0, 0, new_id);
  EXPECT_EQ(v.size(), 0u);
  EXPECT_TRUE(new_id.empty());
  EXPECT_EQ(v.id("anything"), -1);
  // An empty vocabulary writes no bytes at all, neither a header nor a line end.
  EXPECT_EQ(text_of(v), "");
}

TEST(Vocabulary, IdOfUnknownWord) {
  std::vector<int> new_id;
  const Vocabulary v = Vocabulary::from_counts({"river", "bank"}, {4, 2}, 0, 0, new_id);
  EXPECT_EQ(v.id("river"), 0);
  EXPECT_EQ(v.id("bank"), 1);
  // Near misses: the empty word, another case, a prefix, a longer word and a trailing space.
  // Lookup is by the exact bytes, with no folding or trimming.
  for (const char* w : {"", "River", "rive", "rivers", "bank "}) EXPECT_EQ(v.id(w), -1) << w;
}

TEST(Vocabulary, WritesOneTabSeparatedLinePerId) {
  std::vector<int> new_id;
  // The count 9000000000 does not fit in 32 bits, so it shows that counts keep their full width
  // through sorting and writing. The input is out of order, and the lines must follow the ids, not
  // the input.
  const Vocabulary v = Vocabulary::from_counts({"price", "東京", "market", "rare"},
                                               {388, 9000000000LL, 412, 0}, 0, 0, new_id);
  EXPECT_EQ(text_of(v),
            "0\t東京\t9000000000\n"
            "1\tmarket\t412\n"
            "2\tprice\t388\n"
            "3\trare\t0\n");
}

TEST(Vocabulary, ReadsAValidFile) {
  struct Case {
    const char* what;
    std::string text;
    std::vector<std::string> words;
    std::vector<long long> counts;
  };
  // A last line without a line end still counts, and the carriage return of a CRLF ending must not
  // become part of the count. A word may contain spaces, since only tabs separate fields.
  const Case cases[] = {
      {"empty file", "", {}, {}},
      {"plain", "0\tmarket\t412\n1\tprice\t388\n", {"market", "price"}, {412, 388}},
      {"no final line end", "0\tmarket\t412\n1\tprice\t388", {"market", "price"}, {412, 388}},
      {"CRLF line ends", "0\tmarket\t412\r\n1\tprice\t388\r\n", {"market", "price"}, {412, 388}},
      {"zero and large counts", "0\tbig\t123456789012\n1\tnone\t0\n", {"big", "none"}, {123456789012LL, 0}},
      {"words of any bytes but tab", "0\tnaïve café\t2\n1\tC++\t1\n", {"naïve café", "C++"}, {2, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string path = dir / "vocab.txt";
    write_file(path, c.text);
    Vocabulary v;
    const Status st = Vocabulary::read(path, v);
    // Stops the test with the reader's own message, since the entries mean nothing after a failed
    // read.
    ASSERT_TRUE(st.is_ok()) << st.message();
    expect_entries(v, c.words, c.counts);
  }
}

TEST(Vocabulary, ReadReplacesWhatWasThere) {
  TempDir dir;
  write_file(dir / "a.txt", "0\tone\t5\n1\ttwo\t4\n2\tthree\t3\n");
  write_file(dir / "b.txt", "0\tfour\t1\n");
  Vocabulary v;
  ASSERT_TRUE(Vocabulary::read(dir / "a.txt", v).is_ok());
  ASSERT_EQ(v.size(), 3u);
  // The same object is read into again, so ids 1 and 2 of the first file must disappear along with
  // its words.
  ASSERT_TRUE(Vocabulary::read(dir / "b.txt", v).is_ok());
  expect_entries(v, {"four"}, {1});
  // The lookup by word has to be emptied as well; a leftover entry would still give "one" the id
  // 0.
  EXPECT_EQ(v.id("one"), -1);
}

TEST(Vocabulary, ReadErrorsNameFileAndLine) {
  struct Case {
    std::string text;
    std::string message;  // after "PATH:"
  };
  // Starts with the colon, so that a case adds only its line number in front: "1" + fields gives
  // "1: expected three ...".
  const std::string fields = ": expected three tab-separated fields: id, word, count";
  const Case cases[] = {
      {"0\tmarket\n", "1" + fields},
      {"0 market 4\n", "1" + fields},
      {"0\tmarket\t4\t\n", "1" + fields},
      {"0\ta\t4\t1\n", "1" + fields},
      {"0\ta\t4\n\n1\tb\t3\n", "2" + fields},
      {"0\ta\t4\n1\tb\t3\n2\tc\n", "3" + fields},
      {"1\ta\t4\n", "1: expected the id 0, found \"1\""},
      {"0\ta\t4\n2\tb\t3\n", "2: expected the id 1, found \"2\""},
      {"0\ta\t4\n0\tb\t3\n", "2: expected the id 1, found \"0\""},
      {"0\ta\t4\n1\tb\t3\nx\tc\t1\n", "3: expected the id 2, found \"x\""},
      {"\ta\t4\n", "1: expected the id 0, found \"\""},
      {"-0\ta\t4\n", "1: expected the id 0, found \"-0\""},
      {"+0\ta\t4\n", "1: expected the id 0, found \"+0\""},
      {" 0\ta\t4\n", "1: expected the id 0, found \" 0\""},
      {"0 \ta\t4\n", "1: expected the id 0, found \"0 \""},
      {"0\t\t4\n", "1: the word is empty"},
      {"0\ta\t4\n1\t\t3\n", "2: the word is empty"},
      {"0\ta\t-1\n", "1: the count \"-1\" is not a non-negative integer"},
      {"0\ta\t-0\n", "1: the count \"-0\" is not a non-negative integer"},
      {"0\ta\t\n", "1: the count \"\" is not a non-negative integer"},
      {"0\ta\t2.5\n", "1: the count \"2.5\" is not a non-negative integer"},
      {"0\ta\t7 \n", "1: the count \"7 \" is not a non-negative integer"},
      {"0\ta\tten\n", "1: the count \"ten\" is not a non-negative integer"},
      {"0\ta\t99999999999999999999\n",
       "1: the count \"99999999999999999999\" is not a non-negative integer"},
      {"0\tsea\t3\n1\tsky\t2\n2\tsea\t1\n", "3: the word \"sea\" appears twice (ids 0 and 2)"},
      {"0\tsea\t3\n1\tsun\t2\r\n2\tsky\t1\n3\tsun\t1\n", "4: the word \"sun\" appears twice (ids 1 and 3)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("file \"" + c.text + "\"");
    TempDir dir;
    const std::string path = dir / "vocab.txt";
    write_file(path, c.text);
    Vocabulary v;
    const Status st = Vocabulary::read(path, v);
    EXPECT_EQ(st.kind(), Status::Kind::data);
    // The whole message is compared, so the path, the line number and the quoted text must all
    // match exactly.
    EXPECT_EQ(st.message(), path + ":" + c.message);
  }
}

TEST(Vocabulary, ReadOfAMissingFileOrADirectory) {
  TempDir dir;
  Vocabulary v;
  const std::string missing = dir / "none.txt";
  Status st = Vocabulary::read(missing, v);
  EXPECT_EQ(st.kind(), Status::Kind::data);
  // The ending is the system's own text for a file that does not exist.
  EXPECT_EQ(st.message(), "cannot open " + missing + ": No such file or directory");

  // Opening a directory for reading can succeed on Linux, so this case has its own message instead
  // of passing for an empty file.
  st = Vocabulary::read(dir.path(), v);
  EXPECT_EQ(st.kind(), Status::Kind::data);
  EXPECT_EQ(st.message(), "cannot read " + dir.path() + ": it is a directory");
}

// What write puts out, read takes back unchanged, and writing it again gives
// the same bytes.
TEST(Vocabulary, WriteThenReadRoundTrip) {
  const std::vector<std::string> words = {"storm", "rain", "東京", "sun", "fog", "hail", "snow"};
  // Holds two ties (storm and sun at 40, rain and hail at 7), a zero and a count beyond 32 bits.
  // Snow, last in the input, therefore gets id 0, and fog gets id 6.
  const std::vector<long long> counts = {40, 7, 12, 40, 0, 7, 5000000000LL};
  std::vector<int> new_id;
  const Vocabulary v = Vocabulary::from_counts(words, counts, 0, 0, new_id);
  const std::string text = text_of(v);

  TempDir dir;
  const std::string path = dir / "vocab.txt";
  write_file(path, text);
  // Makes sure the file holds the bytes as written, so that a later failure points to the
  // vocabulary and not to the file helpers.
  ASSERT_EQ(read_file(path), text);
  Vocabulary back;
  const Status st = Vocabulary::read(path, back);
  ASSERT_TRUE(st.is_ok()) << st.message();
  ASSERT_EQ(back.size(), v.size());
  for (size_t i = 0; i < words.size(); ++i) {
    SCOPED_TRACE(words[i]);
    const int id = back.id(words[i]);
    // The ids given by from_counts serve as the expected ones, since reading must keep the
    // numbering and not make a new one.
    EXPECT_EQ(id, new_id[i]);
    // Ends the test before a -1 is used as an id in the calls below.
    ASSERT_GE(id, 0);
    EXPECT_EQ(back.word(id), words[i]);
    EXPECT_EQ(back.count(id), counts[i]);
  }
  EXPECT_EQ(text_of(back), text);
}

}  // namespace
