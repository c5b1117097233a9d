// btm-cli infer's row layouts and its raw-text input, through the built
// program: tsv and jsonl rows on a model whose topic order is known by
// hand, the p(z) rows of documents without words, infer --input against index --vocab
// followed by infer --corpus, the usage and data errors of the new options,
// (the rows on many threads: cli_infer_test).
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "tests/test_support.h"

using namespace testing_support;

namespace {

// K = 3 topics over W = 4 words. For a one-word document p(z|d) is
// proportional to p(z) p(w|z):
//   word 0: 0.1 0.1 0.05   -> 0.4 0.4 0.2             (topics 0 and 1 tie)
//   word 2: 0.05 0.025 0.15 -> 0.222222 0.111111 0.666667
//   word 3: 0.05 0.1 0.15  -> 0.166667 0.333333 0.5
// In mix, p(w|z) W is 1.6 for word 0 in topics 0 and 1: 2000 of them
// overflow to inf, and the row is nan there.
void write_hand_model(const TempDir& dir) {
  // Ids 0 to 3 all occur here, so the trained model gets 4 words. With -k 3 that is the shape of
  // the two tables written below.
  write_file(dir / "train.ids", "0 1 2 3\n3 2 1\n");
  RunResult t = run_cli({"train", "--corpus", "train.ids", "--model-dir", "m", "-k", "3", "-n", "1",
                         "--seed", "1", "--quiet"},
                        dir);
  // A failed assertion returns from this helper alone. The calling test goes on and then fails at
  // its own checks.
  ASSERT_EQ(t.status, 0) << t.err;
  // The trained numbers are replaced through write_model_file, which also records the new content
  // in model.json. A plain write_file would leave the old record there, and infer would refuse the
  // file as not belonging to that model.
  write_model_file(dir / "m", "k3.pz", "0.25 0.25 0.5 ");
  write_model_file(dir / "m", "k3.pw_z", "0.4 0.2 0.2 0.2 \n0.4 0.1 0.1 0.4 \n0.1 0.3 0.3 0.3 \n");
}

// Builds one document that holds the same word many times: repeated_word(0, 3) is "0 0 0". There
// is no space at the end and no newline, so the caller ends the line, and 0 times gives an empty
// string.
std::string repeated_word(int id, int times) {
  std::string s;
  for (int i = 0; i < times; ++i) s += (i ? " " : "") + std::to_string(id);
  return s;
}

// One run of infer: args go after the options that the cases share, corpus becomes c.ids, and
// expected is the whole of standard output, header included.
struct LayoutCase {
  const char* name;
  // Left empty, the run uses the defaults, which are the matrix layout in mode sum_b.
  std::vector<std::string> args;
  std::string corpus;
  std::string expected;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// LayoutCase. Without it a failure would print the bytes of the struct instead of the case's name.
void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }

// The parameterized tests run under the name Cases/InferLayout. The plain TESTs below that also
// use the name InferLayout form a separate suite and take no parameter.
class InferLayout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(InferLayout, RowsOnAHandWrittenModel) {
  TempDir dir;
  write_hand_model(dir);
  write_file(dir / "c.ids", GetParam().corpus);
  std::vector<std::string> args = {"infer", "--model-dir", "m", "--corpus", "c.ids", "-o", "-"};
  args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
  RunResult r = run_cli(args, dir);
  // The status is checked before the rows, so that a refused run shows its error message and not a
  // long text difference.
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(same_text(r.out, GetParam().expected));
}

// Four documents, numbered from 0: word 0, where topics 0 and 1 tie at 0.4 and the lower topic
// comes first; an empty one, which gets p(z) in the order 2, 0, 1; then word 3 and word 2. The
// rows follow this order, not that of the ids.
const std::string kCorpus = "0\n\n3\n2\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, InferLayout,
    ::testing::Values(
        LayoutCase{"tsv_default_three",
                   {"--format", "tsv"},
                   kCorpus,
                   "doc\ttopic_1\tp_1\ttopic_2\tp_2\ttopic_3\tp_3\twords\n"
                   "0\t0\t0.4\t1\t0.4\t2\t0.2\t1\n"
                   "1\t2\t0.5\t0\t0.25\t1\t0.25\t0\n"
                   "2\t2\t0.5\t1\t0.333333\t0\t0.166667\t1\n"
                   "3\t2\t0.666667\t0\t0.222222\t1\t0.111111\t1\n"},
        LayoutCase{"tsv_top_two",
                   {"--format", "tsv", "--top-topics", "2"},
                   kCorpus,
                   "doc\ttopic_1\tp_1\ttopic_2\tp_2\twords\n"
                   "0\t0\t0.4\t1\t0.4\t1\n"
                   "1\t2\t0.5\t0\t0.25\t0\n"
                   "2\t2\t0.5\t1\t0.333333\t1\n"
                   "3\t2\t0.666667\t0\t0.222222\t1\n"},
        LayoutCase{"tsv_top_beyond_k",
                   {"--format", "tsv", "--top-topics", "9"},
                   "\n2\n",
                   "doc\ttopic_1\tp_1\ttopic_2\tp_2\ttopic_3\tp_3\twords\n"
                   "0\t2\t0.5\t0\t0.25\t1\t0.25\t0\n"
                   "1\t2\t0.666667\t0\t0.222222\t1\t0.111111\t1\n"},
        LayoutCase{
            "jsonl_top_two",
            {"--format", "jsonl", "--top-topics", "2"},
            kCorpus,
            "{\"doc\":0,\"words\":1,\"topics\":[{\"topic\":0,\"p\":0.4},{\"topic\":1,\"p\":0.4}]}\n"
            "{\"doc\":1,\"words\":0,\"topics\":[{\"topic\":2,\"p\":0.5},{\"topic\":0,\"p\":0.25}]}\n"
            "{\"doc\":2,\"words\":1,\"topics\":[{\"topic\":2,\"p\":0.5},{\"topic\":1,\"p\":0.333333}]}\n"
            "{\"doc\":3,\"words\":1,\"topics\":[{\"topic\":2,\"p\":0.666667},{\"topic\":0,\"p\":0.222222}]}\n"},
        // An empty document gets p(z) in every mode, its words 0; an
        // overflowed one in mix has nan values: no topics.
        LayoutCase{"tsv_mix_empty_and_overflow",
                   {"--format", "tsv", "--mode", "mix", "--top-topics", "1"},
                   "3\n\n" + repeated_word(0, 2000) + "\n",
                   "doc\ttopic_1\tp_1\twords\n"
                   "0\t2\t0.5\t1\n"
                   "1\t2\t0.5\t0\n"
                   "2\t\t\t2000\n"},
        LayoutCase{
            "jsonl_mix_empty_and_overflow",
            {"--format", "jsonl", "--mode", "mix"},
            "\n" + repeated_word(0, 2000) + "\n",
            "{\"doc\":0,\"words\":0,\"topics\":[{\"topic\":2,\"p\":0.5},{\"topic\":0,\"p\":0.25},{\"topic\":1,\"p\":0.25}]}\n"
            "{\"doc\":1,\"words\":2000,\"topics\":[]}\n"},
        // The matrix: p(z) for an empty document in every mode (btm's own
        // rows there are nan), nan where mix overflowed.
        LayoutCase{"matrix_sum_b", {}, "\n0\n", "0.25 0.25 0.5 \n0.4 0.4 0.2 \n"},
        LayoutCase{"matrix_sub_w", {"--mode", "sub_w"}, "\n0\n", "0.25 0.25 0.5 \n0.4 0.4 0.2 \n"},
        LayoutCase{"matrix_mix",
                   {"--mode", "mix", "--format", "matrix"},
                   "\n" + repeated_word(0, 2000) + "\n",
                   "0.25 0.25 0.5 \n-nan -nan 0 \n"}),
    [](const auto& info) { return std::string(info.param.name); });

// The documents without words are counted on standard error: the empty
// lines of --corpus, and with --input the lines of unknown words too.
TEST(InferLayout, CountsTheDocumentsWithoutWords) {
  TempDir dir;
  write_hand_model(dir);
  write_file(dir / "c.ids", "\n0\n\n");
  write_file(dir / "one.ids", "1\n\n");
  write_file(dir / "full.ids", "1\n");
  // The files give the plural and the singular wording. The last two runs must not print the line:
  // one has empty documents but is quiet, the other has no empty document.
  const struct {
    std::vector<std::string> args;
    const char* line;  // "": no such line
  } cases[] = {
      {{"--corpus", "c.ids"}, "btm-cli infer: 2 documents have no known word: given p(z)\n"},
      {{"--corpus", "one.ids"}, "btm-cli infer: 1 document has no known word: given p(z)\n"},
      {{"--corpus", "c.ids", "--quiet"}, ""},
      {{"--corpus", "full.ids"}, ""},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"infer", "--model-dir", "m", "-o", "-"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    RunResult r = run_cli(args, dir);
    ASSERT_EQ(r.status, 0) << r.err;
    // An empty string in line marks a run that must stay silent. For it the search is for "no
    // known word", which both wordings share, so that neither can slip through.
    if (*c.line) EXPECT_NE(r.err.find(c.line), std::string::npos) << c.args[1] << ": " << r.err;
    else EXPECT_EQ(r.err.find("no known word"), std::string::npos) << c.args[1] << ": " << r.err;
  }
}

// Runs the same corpus in both layouts and reads the two outputs in step, so that row d of jsonl
// is checked against line d of the matrix.
TEST(InferLayout, JsonlRowsParseAndMatchTheMatrix) {
  TempDir dir;
  write_hand_model(dir);
  write_file(dir / "c.ids", "0 3 2\n1 1\n\n2 0 3 3\n");
  RunResult jsonl = run_cli({"infer", "--model-dir", "m", "--corpus", "c.ids", "--format", "jsonl",
                             "--top-topics", "3", "-o", "-"},
                            dir);
  RunResult matrix = run_cli({"infer", "--model-dir", "m", "--corpus", "c.ids", "-o", "-"}, dir);
  ASSERT_EQ(jsonl.status, 0) << jsonl.err;
  ASSERT_EQ(matrix.status, 0) << matrix.err;
  std::istringstream rows(jsonl.out), values(matrix.out);
  std::string row, line;
  int doc = 0;
  while (std::getline(rows, row) && std::getline(values, line)) {
    const nlohmann::json j = nlohmann::json::parse(row);
    EXPECT_EQ(j["doc"], doc);
    std::istringstream v(line);
    // Column k of the matrix line is the value of topic k, kept as text until it is compared.
    std::vector<std::string> p{std::istream_iterator<std::string>(v), {}};
    // The empty line too: p(z), its words 0.
    ASSERT_EQ(j["topics"].size(), 3u) << row;
    // Tokens are counted, not distinct words: "1 1" counts 2 and "2 0 3 3" counts 4.
    const int words[] = {3, 2, 0, 4};
    EXPECT_EQ(j["words"], words[doc]) << row;
    // Starting at 1.0 lets the first probability pass. After it each value may equal the one
    // before, as ties are allowed, but not exceed it.
    double last = 1.0;
    for (const auto& t : j["topics"]) {
      const double pk = t["p"].get<double>();
      EXPECT_LE(pk, last) << row;
      last = pk;
      // The topic number from the json row picks the matrix column, so a value listed under the
      // wrong topic fails here. Exact comparison of doubles works because both sides are parsed
      // from the same decimal text.
      EXPECT_EQ(std::stod(p[t["topic"].get<int>()]), pk) << row;  // the same 6 digits
    }
    ++doc;
  }
  // The loop stops when either output ends, so without this count two empty outputs would pass.
  EXPECT_EQ(doc, 4);
}

// Sample text, its vocabulary (rare words left out, so that text holds
// unknown words) and a model trained with it.
struct TextModel {
  TempDir dir;
  // The three steps depend on each other: the text is written first, index makes train.ids and
  // vocab from it, and train reads both. GoogleTest's fatal assertions cannot be used in a
  // constructor, so a failed step is reported here and the later ones still run.
  TextModel() {
    RunResult s = run_program({sample_text_exe(), "--docs", "300", "--seed", "4", "-o", "train.txt"},
                              dir.path());
    EXPECT_EQ(s.status, 0) << s.err;
    RunResult i = run_cli({"index", "--input", "train.txt", "--corpus", "train.ids", "--vocab-out", "vocab",
                           "--min-count", "4", "--quiet"},
                          dir);
    EXPECT_EQ(i.status, 0) << i.err;
    // Passing --vocab is what puts the vocabulary into the model directory. The tests below rely
    // on this when they read m/vocab.txt or call infer --input without --vocab.
    RunResult t = run_cli({"train", "--corpus", "train.ids", "--vocab", "vocab", "--model-dir", "m", "-k",
                           "5", "-n", "10", "--seed", "2", "--quiet"},
                          dir);
    EXPECT_EQ(t.status, 0) << t.err;
  }
};

// "dropped N tokens of M words" of a report, empty when it has none.
std::string dropped(const std::string& err) {
  // When the report has no such phrase, from is npos. A search that starts at npos finds nothing,
  // so both positions can be looked up first and tested together.
  const size_t from = err.find("dropped ");
  const size_t to = err.find(" words", from);
  if (from == std::string::npos || to == std::string::npos) return "";
  // The 6 is the length of " words", which belongs to the result: a report with "dropped 12 tokens
  // of 3 words" in it gives just that phrase.
  return err.substr(from, to + 6 - from);
}

// The parameter is a list of further infer options, which both runs of a comparison receive.
class InferInput : public ::testing::TestWithParam<std::vector<std::string>> {};

TEST_P(InferInput, SameRowsAsIndexThenInferCorpus) {
  TextModel tm;
  const TempDir& dir = tm.dir;
  // Other sample text, with empty lines, lines of unknown words only and
  // known words among unknown ones, upper case and punctuation.
  RunResult s = run_program({sample_text_exe(), "--docs", "120", "--seed", "11"}, dir.path());
  ASSERT_EQ(s.status, 0) << s.err;
  std::istringstream lines(s.out);
  std::string text, line;
  for (int n = 0; std::getline(lines, line); ++n) {
    if (n % 17 == 3) text += "\n";
    if (n % 23 == 5) text += "Qwxz, ZZYZX! plover-9000\n";
    if (n % 11 == 7) line = "Unheardof " + line + " FLANGEWORT.";
    text += line + "\n";
  }
  // The text ends with an empty document, whose row would be the easiest to lose at the end of the
  // input.
  text += "\n";
  write_file(dir / "raw.txt", text);

  // Index is given the model's own vocabulary and makes no new one, so the ids in raw.ids mean the
  // same words as in the model. It runs without --quiet because its report is read below.
  RunResult index =
      run_cli({"index", "--vocab", "m/vocab.txt", "--input", "raw.txt", "--corpus", "raw.ids"}, dir);
  ASSERT_EQ(index.status, 0) << index.err;
  std::vector<std::string> common = {"infer", "--model-dir", "m", "--threads", "3", "-o", "-"};
  common.insert(common.end(), GetParam().begin(), GetParam().end());
  // The two commands are copies of one list and differ in the input option alone, so a difference
  // in the rows comes from how the text was read.
  std::vector<std::string> by_ids = common, by_text = common;
  by_ids.insert(by_ids.end(), {"--corpus", "raw.ids"});
  by_text.insert(by_text.end(), {"--input", "raw.txt"});
  RunResult a = run_cli(by_ids, dir);
  RunResult b = run_cli(by_text, dir);
  ASSERT_EQ(a.status, 0) << a.err;
  ASSERT_EQ(b.status, 0) << b.err;
  EXPECT_TRUE(same_text(b.out, a.out));

  // The same count of unknown tokens and words as index reports.
  const std::string d = dropped(index.err);
  // Without this check two reports that both lack the phrase would compare equal as empty strings.
  // The next one makes sure that the text really held unknown words.
  ASSERT_NE(d, "") << index.err;
  EXPECT_NE(d, "dropped 0 tokens of 0 words");
  EXPECT_EQ(dropped(b.err), d) << b.err;
  // The expected number is that of the newlines in the text, so empty lines and lines of unknown
  // words count as documents too.
  EXPECT_NE(b.err.find(std::to_string(std::count(text.begin(), text.end(), '\n')) + " documents"),
            std::string::npos)
      << b.err;
  RunResult quiet = run_cli(
      [&] {
        // The option goes onto a copy, which leaves by_text as it was.
        auto v = by_text;
        v.push_back("--quiet");
        return v;
      }(),
      dir);
  ASSERT_EQ(quiet.status, 0);
  // Quiet must silence the whole report, the counts of dropped words included, and leave the rows
  // unchanged.
  EXPECT_EQ(quiet.err, "");
  EXPECT_EQ(quiet.out, b.out);
}

// The empty list stands for the default matrix. The sets have no name function, so GoogleTest
// numbers these tests from 0.
INSTANTIATE_TEST_SUITE_P(
    Formats, InferInput,
    ::testing::Values(std::vector<std::string>{}, std::vector<std::string>{"--format", "tsv"},
                      std::vector<std::string>{"--format", "jsonl", "--mode", "sub_w"}));

TEST(InferInput, ModelWithoutVocabularyTakesVocab) {
  TextModel tm;
  const TempDir& dir = tm.dir;
  // This is the text that train.ids was made from, so splitting it again with the same vocabulary
  // must lead to the rows of train.ids.
  write_file(dir / "raw.txt", read_file(dir / "train.txt"));
  // The settings are those of TextModel without --vocab, which leaves the model with no word list
  // of its own.
  RunResult t = run_cli({"train", "--corpus", "train.ids", "--model-dir", "bare", "-k", "5", "-n", "10",
                         "--seed", "2", "--quiet"},
                        dir);
  ASSERT_EQ(t.status, 0) << t.err;
  // Status 2 marks this as a usage error: the model is sound, and an option is enough to make the
  // command work.
  RunResult none = run_cli({"infer", "--model-dir", "bare", "--input", "raw.txt", "-o", "-"}, dir);
  EXPECT_EQ(none.status, 2);
  EXPECT_NE(none.err.find("give --vocab FILE"), std::string::npos) << none.err;
  RunResult with = run_cli(
      {"infer", "--model-dir", "bare", "--input", "raw.txt", "--vocab", "vocab", "-o", "-", "-q"}, dir);
  RunResult ids = run_cli({"infer", "--model-dir", "bare", "--corpus", "train.ids", "-o", "-"}, dir);
  ASSERT_EQ(with.status, 0) << with.err;
  EXPECT_TRUE(same_text(with.out, ids.out));
}

// The status tells the two kinds of refusal apart: 2 for options that are wrong or do not fit
// together, 1 for files that do not fit the model. The message need be only a part of the first
// line.
struct ErrorCase {
  const char* name;
  std::vector<std::string> args;  // after infer --model-dir m
  int status;
  std::string message;
};

void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.name; }

class InferOptionError : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(InferOptionError, RefusedWithOneLineAndNoOutput) {
  TextModel tm;
  const TempDir& dir = tm.dir;
  write_file(dir / "raw.txt", "harvest wheat\n");
  write_file(dir / "other.vocab", "0\tzebra\t3\n");
  nlohmann::json meta = nlohmann::json::parse(read_file(dir / "m/model.json"));
  // The edits below are worth something only if train recorded these settings. If the field were
  // missing, the assertion would stop the test here.
  ASSERT_EQ(meta["tokenizer"]["rule_version"], 1);  // recorded from index's settings
  // The case's name also selects the edit of model.json, so renaming one of these two cases means
  // changing the string here as well. Binding to a const reference keeps the temporary string
  // alive to the end of the test.
  const std::string& name = GetParam().name;
  if (name == "other_rule_version") meta["tokenizer"]["rule_version"] = 2;
  if (name == "not_lowercased") meta["tokenizer"]["lowercase"] = false;
  // The file is written back in the other cases too, with the same values, so the two edited ones
  // differ from them by a single field.
  write_file(dir / "m/model.json", meta.dump(2));

  // The output goes to a named file and not to standard output, so that the test can see whether a
  // refused run left one behind.
  std::vector<std::string> args = {"infer", "--model-dir", "m", "-o", "out"};
  args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
  RunResult r = run_cli(args, dir);
  EXPECT_EQ(r.status, GetParam().status);
  // The message is the first line.
  EXPECT_NE(r.err.substr(0, r.err.find('\n')).find(GetParam().message), std::string::npos) << r.err;
  EXPECT_FALSE(file_exists(dir / "out"));
}

// Some messages stop early on purpose, such as "not in range 1" before the upper bound. The matrix
// is refused with --top-topics both as the default and when asked for by name.
INSTANTIATE_TEST_SUITE_P(
    Cases, InferOptionError,
    ::testing::Values(
        ErrorCase{"both_inputs",
                  {"--corpus", "train.ids", "--input", "raw.txt"},
                  2,
                  "btm-cli infer: give either --corpus FILE (word ids) or --input FILE (raw text)"},
        ErrorCase{"no_input",
                  {},
                  2,
                  "btm-cli infer: give either --corpus FILE (word ids) or --input FILE (raw text)"},
        ErrorCase{"top_topics_zero",
                  {"--corpus", "train.ids", "--format", "tsv", "--top-topics", "0"},
                  2,
                  "--top-topics: Value 0 not in range 1"},
        ErrorCase{"top_topics_with_matrix",
                  {"--corpus", "train.ids", "--top-topics", "2"},
                  2,
                  "btm-cli infer: --top-topics applies to --format tsv and jsonl, not matrix"},
        ErrorCase{"top_topics_with_explicit_matrix",
                  {"--input", "raw.txt", "--format", "matrix", "--top-topics", "1"},
                  2,
                  "btm-cli infer: --top-topics applies to --format tsv and jsonl, not matrix"},
        ErrorCase{"unknown_format",
                  {"--corpus", "train.ids", "--format", "csv"},
                  2,
                  "--format: csv not in {matrix,tsv,jsonl}"},
        ErrorCase{"vocab_without_input",
                  {"--corpus", "train.ids", "--vocab", "vocab"},
                  2,
                  "--vocab requires --input"},
        ErrorCase{"other_vocab",
                  {"--input", "raw.txt", "--vocab", "other.vocab"},
                  1,
                  "btm-cli infer: other.vocab is not the vocabulary of the model in m (id 0 is "
                  "\"zebra\" there"},
        ErrorCase{"other_rule_version",
                  {"--input", "raw.txt"},
                  1,
                  "btm-cli infer: m/model.json: the model's words were split by tokenizer rule 2, "
                  "this btm-cli splits text by rule 1; index the text with the btm-cli that trained "
                  "the model and use --corpus"},
        ErrorCase{"not_lowercased",
                  {"--input", "raw.txt", "--format", "tsv"},
                  1,
                  "btm-cli infer: m/model.json: the model's words were not lowercased (\"lowercase\": "
                  "false), and this btm-cli always lowercases; index the text as the model's was and "
                  "use --corpus"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(InferInput, VocabularyBeyondTheModelNamesTheLine) {
  TempDir dir;
  write_hand_model(dir);
  write_file(dir / "v", "0\ta\t9\n1\tb\t8\n2\tc\t7\n3\td\t6\n4\te\t5\n");
  write_file(dir / "raw.txt", "a b\nc, d.\nd e a\n");
  RunResult r = run_cli({"infer", "--model-dir", "m", "--input", "raw.txt", "--vocab", "v", "-o", "out"},
                        dir);
  EXPECT_EQ(r.status, 1);
  // Standard error is compared as a whole, so a second message or a progress line before the error
  // would fail the test.
  EXPECT_EQ(r.err,
            "btm-cli infer: raw.txt:3: the word \"e\" is id 4 of v, outside the model's 4 "
            "words (from m/model.json)\n");
  // Two good lines come before the bad one, and even so no file with their rows may remain.
  EXPECT_FALSE(file_exists(dir / "out"));
}

}  // namespace
