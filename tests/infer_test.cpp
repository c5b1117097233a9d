// Inference: loading the model files, the three per-document modes on a small
// model whose results are worked out by hand, the output file and the stops.
#include "src/infer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "src/doc.h"
#include "src/pvec.h"
#include "tests/test_support.h"

namespace ts = testing_support;

// Reaches the private steps of Infer.
struct InferAccess {
  static void load_para(Infer& inf, const std::string& model_dir) { inf.load_para(model_dir); }
  static const Pvec<double>& pz(const Infer& inf) { return inf.pz; }
  static void set_pz(Infer& inf, const Pvec<double>& v) { inf.pz = v; }

  // Runs one mode on the document `line`, into a vector that starts out
  // holding values of its own, which the mode must replace.
  static std::vector<double> infer(Infer& inf, const std::string& mode, const std::string& line) {
    void (Infer::*op)(const Doc&, Pvec<double>&) = nullptr;
    if (mode == "sum_b") op = &Infer::doc_infer_sum_b;
    if (mode == "sub_w") op = &Infer::doc_infer_sum_w;
    if (mode == "mix") op = &Infer::doc_infer_mix;
    if (!op) ADD_FAILURE() << "no mode " << mode;
    Pvec<double> pz_d(7);
    for (int i = 0; i < 7; ++i) pz_d[i] = 9.0;
    if (op) (inf.*op)(Doc(line), pz_d);
    return pz_d.to_vector();
  }
};

namespace {

// The model of most tests: K = 3 topics over W = 4 words, values that are
// exact in binary so that every posterior below is a plain fraction.
//   p(z)   = 1/2 1/4 1/4
//   p(w|0) = 1/2 1/4 1/8 1/8
//   p(w|1) = 1/8 1/2 1/4 1/8
//   p(w|2) = 1/4 1/4 1/4 1/4
// Word posteriors p(z) p(w|z), normalised: w0 8/11 1/11 2/11; w1 .4 .4 .2;
// w2 1/3 1/3 1/3; w3 .4 .2 .4.
const char kPz[] = "0.5 0.25 0.25 ";
const char kPwz[] =
    "0.5 0.25 0.125 0.125 \n"
    "0.125 0.5 0.25 0.125 \n"
    "0.25 0.25 0.25 0.25 \n";

std::string fmt(double v) {
  std::ostringstream os;
  os << v;
  return os.str();
}

std::string text_form(const std::vector<double>& v) {
  std::string s;
  for (double x : v) s += fmt(x) + " ";
  return s;
}

class InferTest : public ::testing::Test {
 protected:
  void SetUp() override { write_model(kPz, kPwz); }

  std::string model_dir() const { return dir.path() + "/"; }
  std::string pz_path() const { return model_dir() + "k3.pz"; }
  std::string pwz_path() const { return model_dir() + "k3.pw_z"; }
  std::string pzd_path() const { return model_dir() + "k3.pz_d"; }

  void write_model(const std::string& pz, const std::string& pw_z) {
    ts::write_file(pz_path(), pz);
    ts::write_file(pwz_path(), pw_z);
  }

  // The console lines of a successful load of the model files.
  std::string load_output(int rows, int cols, const std::string& sum) const {
    return "load p(z):" + pz_path() + "\nload p(w|z):" + pwz_path() + "\nn(z)=" + std::to_string(rows) +
           ", n(w)=" + std::to_string(cols) + "\n" + sum + "\n";
  }

  ts::TempDir dir;
};

void expect_values(const std::vector<double>& got, const std::vector<double>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t k = 0; k < want.size(); ++k) {
    if (std::isnan(want[k])) EXPECT_TRUE(std::isnan(got[k])) << "topic " << k << ": " << got[k];
    else EXPECT_NEAR(got[k], want[k], 1e-12) << "topic " << k;
  }
}

const double kNaN = std::nan("");

struct ModeCase {
  const char* mode;
  const char* doc;
  std::vector<double> want;
};

// Worked out by hand from the model above. Pair and triple posteriors used:
//   (0,1): p(z) p(0|z) p(1|z) = 1/16 1/64 1/64           -> 2/3 1/6 1/6
//   (2,2): 1/128 1/64 1/64                               -> .2 .4 .4
//   (0,3): 1/32 1/256 1/64                               -> 8/13 1/13 4/13
//   (1,3): 1/64 1/64 1/64                                -> 1/3 1/3 1/3
//   (0,1,3): 1/128 1/512 1/256                           -> 4/7 1/7 2/7
const std::vector<ModeCase> kModeCases = {
    // One word: p(z) p(w|z) normalised, in every mode.
    {"sum_b", "1", {0.4, 0.4, 0.2}},
    {"sub_w", "1", {0.4, 0.4, 0.2}},
    {"mix", "1", {0.4, 0.4, 0.2}},
    // Two words in "sum_b": the one pair's posterior.
    {"sum_b", "0 1", {2.0 / 3, 1.0 / 6, 1.0 / 6}},
    {"sum_b", "1 0", {2.0 / 3, 1.0 / 6, 1.0 / 6}},
    // Three words: pairs (0,1) (0,3), triple (0,1,3), pair (1,3), each
    // normalised, then their sum normalised.
    {"sum_b",
     "0 1 3",
     {(2.0 / 3 + 8.0 / 13 + 4.0 / 7 + 1.0 / 3) / 4, (1.0 / 6 + 1.0 / 13 + 1.0 / 7 + 1.0 / 3) / 4,
      (1.0 / 6 + 4.0 / 13 + 2.0 / 7 + 1.0 / 3) / 4}},
    // A repeated id counts every time: the pair (2,2) has p(2|z) squared,
    // while the single word 2 alone gives 1/3 each.
    {"sum_b", "2 2", {0.2, 0.4, 0.4}},
    {"sub_w", "0 0 1", {(2 * 8.0 / 11 + 0.4) / 3, (2 * 1.0 / 11 + 0.4) / 3, (2 * 2.0 / 11 + 0.2) / 3}},
    // mix: p(z) times 4 p(w|z) per word: 0 0 1 gives 2, 1/8, 1/4.
    {"mix", "0 0 1", {16.0 / 19, 1.0 / 19, 2.0 / 19}},
    {"sub_w", "0 1", {(8.0 / 11 + 0.4) / 2, (1.0 / 11 + 0.4) / 2, (2.0 / 11 + 0.2) / 2}},
    {"mix", "0 1", {2.0 / 3, 1.0 / 6, 1.0 / 6}},
    // Ids at or above W are skipped. In "sum_b" a term is skipped by its
    // middle id (a pair's larger one): 0 and 1 stand 10 positions apart, so
    // they share no triple with an id 9, and only their pair counts.
    {"sum_b", "0 9 9 9 9 9 9 9 9 9 1", {2.0 / 3, 1.0 / 6, 1.0 / 6}},
    {"sub_w", "0 9 1", {(8.0 / 11 + 0.4) / 2, (1.0 / 11 + 0.4) / 2, (2.0 / 11 + 0.2) / 2}},
    {"mix", "0 9 1", {2.0 / 3, 1.0 / 6, 1.0 / 6}},
    // Nothing counts: 0/0 in "sum_b" and "sub_w", p(z) in "mix".
    {"sum_b", "", {kNaN, kNaN, kNaN}},
    {"sub_w", "", {kNaN, kNaN, kNaN}},
    {"mix", "", {0.5, 0.25, 0.25}},
    {"sum_b", "5 9", {kNaN, kNaN, kNaN}},
    {"sub_w", "4 9", {kNaN, kNaN, kNaN}},
    {"mix", "4 9", {0.5, 0.25, 0.25}},
};

}  // namespace

TEST_F(InferTest, ModesOnHandWorkedDocuments) {
  Infer inf("sum_b", 3);
  InferAccess::load_para(inf, model_dir());
  for (const ModeCase& c : kModeCases) {
    SCOPED_TRACE(std::string(c.mode) + " on \"" + c.doc + "\"");
    expect_values(InferAccess::infer(inf, c.mode, c.doc), c.want);
  }
}

TEST_F(InferTest, OneWordDocumentAgreesAcrossModes) {
  Infer inf("sum_b", 3);
  InferAccess::load_para(inf, model_dir());
  for (int w = 0; w < 4; ++w) {
    SCOPED_TRACE("word " + std::to_string(w));
    const std::vector<double> b = InferAccess::infer(inf, "sum_b", std::to_string(w));
    expect_values(InferAccess::infer(inf, "sub_w", std::to_string(w)), b);
    expect_values(InferAccess::infer(inf, "mix", std::to_string(w)), b);
  }
}

TEST_F(InferTest, MixNormalisesPz) {
  Infer inf("mix", 3);
  InferAccess::load_para(inf, model_dir());
  Pvec<double> pz(3);
  pz[0] = 2;
  pz[1] = 1;
  pz[2] = 1;
  InferAccess::set_pz(inf, pz);
  expect_values(InferAccess::infer(inf, "mix", ""), {0.5, 0.25, 0.25});
  // 2 * 4/2, 1 * 4/8, 1 * 4/4 for word 0.
  expect_values(InferAccess::infer(inf, "mix", "0"), {4.0 / 5.5, 0.5 / 5.5, 1.0 / 5.5});
}

TEST_F(InferTest, LoadReportsTheModel) {
  Infer inf("sum_b", 3);
  testing::internal::CaptureStdout();
  InferAccess::load_para(inf, model_dir());
  EXPECT_EQ(testing::internal::GetCapturedStdout(), load_output(3, 4, "1"));
}

TEST_F(InferTest, PzOverSeveralLinesLoadsAsOneLine) {
  write_model("0.5\n0.25\n\n  0.25", kPwz);
  Infer inf("sum_b", 3);
  InferAccess::load_para(inf, model_dir());
  EXPECT_EQ(InferAccess::pz(inf).to_vector(), (std::vector<double>{0.5, 0.25, 0.25}));
  expect_values(InferAccess::infer(inf, "sum_b", "0 1"), {2.0 / 3, 1.0 / 6, 1.0 / 6});
}

// p(z) must sum to 1 within 1e-4; only the first row of p(w|z) is summed.
TEST_F(InferTest, LoadAcceptsSumsWithinTolerance) {
  write_model("0.50005 0.25 0.25 ", "0.50008 0.25 0.125 0.125 \n0.3 0.3 0.3 0.3 \n0.1 0 0 0 \n");
  Infer inf("sum_b", 3);
  testing::internal::CaptureStdout();
  InferAccess::load_para(inf, model_dir());
  EXPECT_EQ(testing::internal::GetCapturedStdout(), load_output(3, 4, "1.00008"));
}

struct LoadStop {
  const char* name;
  const char* pz;
  std::string pw_z;
  std::string stdout_tail;  // after the two load lines (literal)
  const char* assertion;
};

TEST_F(InferTest, LoadStopsOnBadSums) {
  const char* kPwzCheck = "pw_z.rows() > 0 && abs(pw_z[0].sum() - 1) < 1e-4";
  const std::vector<LoadStop> cases = {
      {"p(z) sums 1.0002", "0.5 0.25 0.2502 ", kPwz, "", "abs(pz.sum() - 1) < 1e-4"},
      {"p(z) sums 0.9998", "0.5 0.25 0.2498 ", kPwz, "", "abs(pz.sum() - 1) < 1e-4"},
      {"p(z) unreadable", "0.5 0.25 x 0.25 ", kPwz, "", "abs(pz.sum() - 1) < 1e-4"},
      {"first p(w|z) line empty", kPz, "\n0.5 0.5 \n0.5 0.5 \n", "n(z)=3, n(w)=0\n0\n", kPwzCheck},
      {"p(w|z) empty", kPz, "", "n(z)=0, n(w)=0\n", kPwzCheck},
      {"row 0 sums 0.975", kPz, "0.5 0.25 0.125 0.1 \n" + std::string(kPwz), "n(z)=4, n(w)=4\n0.975\n",
       kPwzCheck},
  };
  for (const LoadStop& c : cases) {
    SCOPED_TRACE(c.name);
    write_model(c.pz, c.pw_z);
    Infer inf("sum_b", 3);
    const bool pz_fails = std::string(c.assertion).find("pz.sum") != std::string::npos;
    std::string expected = "^" + ts::regex_literal("load p(z):" + pz_path() + "\n");
    if (!pz_fails) expected += ts::regex_literal("load p(w|z):" + pwz_path() + "\n" + c.stdout_tail);
    expected += "Assertion failed: " + ts::regex_literal(c.assertion) + ", file [^\n]*src/infer\\.cpp";
    EXPECT_DEATH(
        {
          ts::stdout_to_stderr();
          InferAccess::load_para(inf, model_dir());
        },
        expected);
  }
}

TEST_F(InferTest, MissingModelFile) {
  {
    SCOPED_TRACE("no p(z)");
    std::remove(pz_path().c_str());
    Infer inf("sum_b", 3);
    EXPECT_EXIT(
        {
          ts::stdout_to_stderr();
          InferAccess::load_para(inf, model_dir());
        },
        testing::ExitedWithCode(1),
        "^" + ts::regex_literal("load p(z):" + pz_path() + "\n[Error] file not find:" + pz_path() + "\n") +
            "$");
  }
  {
    SCOPED_TRACE("no p(w|z)");
    write_model(kPz, kPwz);
    std::remove(pwz_path().c_str());
    Infer inf("sum_b", 3);
    EXPECT_EXIT(
        {
          ts::stdout_to_stderr();
          InferAccess::load_para(inf, model_dir());
        },
        testing::ExitedWithCode(1),
        "^" +
            ts::regex_literal("load p(z):" + pz_path() + "\nload p(w|z):" + pwz_path() +
                              "\n[Error] file not find:" + pwz_path() + "\n") +
            "$");
  }
}

// The loaded model is read only within its bounds: an id that escapes the
// vocabulary test, a p(z) shorter than K and a p(w|z) with fewer than K rows
// stop the run at the first document with the report of the bad index.
TEST_F(InferTest, ModesStopOutsideTheLoadedModel) {
  struct Stop {
    const char* name;
    const char* pz;
    const char* pw_z;
    const char* mode;
    const char* doc;
    const char* report;  // literal, on standard output before the stop
    const char* assertion;
  };
  const char* kShortPwz = "0.5 0.25 0.125 0.125 \n0.125 0.5 0.25 0.125 \n";
  const std::vector<Stop> cases = {
      // The third id of a triple is not tested against W.
      {"triple's largest id", kPz, kPwz, "sum_b", "0 1 9", "ERR: index=9, size=4\n", "i < p.size()"},
      // Nor the single word of a one-word document.
      {"one word", kPz, kPwz, "sum_b", "7", "ERR: index=7, size=4\n", "i < p.size()"},
      // A negative id passes the test w < W.
      {"negative id sub_w", kPz, kPwz, "sub_w", "-1", "ERR: index=-1, size=4\n", "i < p.size()"},
      {"negative id mix", kPz, kPwz, "mix", "2 -3", "ERR: index=-3, size=4\n", "i < p.size()"},
      {"negative id sum_b", kPz, kPwz, "sum_b", "-2 1", "ERR: index=-2, size=4\n", "i < p.size()"},
      {"p(z) of 2 values", "0.5 0.5 ", kPwz, "sum_b", "1", "ERR: index=2, size=2\n", "i < p.size()"},
      {"2 rows sum_b", kPz, kShortPwz, "sum_b", "1", "ERR Row(i):2 2\n", ""},
      {"2 rows sub_w", kPz, kShortPwz, "sub_w", "1", "ERR Row(i):2 2\n", ""},
      {"2 rows mix", kPz, kShortPwz, "mix", "1", "ERR Row(i):2 2\n", ""},
      // A zero in p(w|z) fails the positivity check of "sum_b".
      {"zero in p(w|z)", kPz, "0.5 0.25 0.125 0.125 \n0 0.5 0.25 0.25 \n0.25 0.25 0.25 0.25 \n", "sum_b",
       "0 1", "", "pw_z[k][w1]>0 && pw_z[k][w2]>0"},
  };
  for (const Stop& c : cases) {
    SCOPED_TRACE(c.name);
    write_model(c.pz, c.pw_z);
    Infer inf("sum_b", 3);
    InferAccess::load_para(inf, model_dir());
    std::string expected = "^" + ts::regex_literal(c.report);
    if (*c.assertion) expected += "Assertion failed: " + ts::regex_literal(c.assertion);
    EXPECT_DEATH(
        {
          ts::stdout_to_stderr();
          InferAccess::infer(inf, c.mode, c.doc);
        },
        expected);
  }
}

// Infer::run writes one line per corpus line (an empty line and a last line
// without its line end included), K values each followed by a space.
TEST_F(InferTest, RunWritesOneLinePerDocument) {
  const std::string docs = dir / "docs";
  ts::write_file(docs, "1\n0 1\n\n2 2");
  Infer inf("sum_b", 3);
  testing::internal::CaptureStdout();
  inf.run(docs, model_dir());
  EXPECT_EQ(testing::internal::GetCapturedStdout(), load_output(3, 4, "1") + "Infer p(z|d) for docs in: " +
                                                        docs + "\nwrite p(z|d): " + pzd_path() + "\n");
  const std::string text = ts::read_file(pzd_path());
  std::istringstream is(text);
  std::vector<std::string> lines;
  for (std::string l; std::getline(is, l);) lines.push_back(l);
  ASSERT_EQ(lines.size(), 4u) << text;
  EXPECT_EQ(text.back(), '\n');
  EXPECT_EQ(lines[0], "0.4 0.4 0.2 ");
  EXPECT_EQ(lines[1], "0.666667 0.166667 0.166667 ");
  EXPECT_TRUE(lines[2] == "nan nan nan " || lines[2] == "-nan -nan -nan ") << lines[2];
  EXPECT_EQ(lines[3], "0.2 0.4 0.4 ");
}

// The mode keyword selects the operation for every document: "sub_w" is the
// word sum, "mix" the product; each line equals that mode's result, also for
// an empty document, one word, and 17 words (pairs up to 14 positions apart,
// triples within 10).
TEST_F(InferTest, RunUsesTheModeOfItsKeyword) {
  const std::string docs = dir / "docs";
  const std::vector<std::string> lines = {"0 0 1", "3 1 2 0 3", "", "2",
                                          "0 1 2 3 3 2 1 0 0 1 1 2 2 3 3 0 3"};
  std::string corpus;
  for (const auto& l : lines) corpus += l + "\n";
  ts::write_file(docs, corpus);
  Infer probe("sum_b", 3);
  InferAccess::load_para(probe, model_dir());
  std::vector<std::string> seen;
  for (const std::string mode : {"sum_b", "sub_w", "mix"}) {
    SCOPED_TRACE(mode);
    std::string want;
    for (const auto& l : lines) want += text_form(InferAccess::infer(probe, mode, l)) + "\n";
    ts::RunResult r = ts::run_in_child([&] { Infer(mode, 3).run(docs, model_dir()); });
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(ts::read_file(pzd_path()), want);
    seen.push_back(want);
  }
  // The three modes differ on these documents, so a swapped keyword shows.
  EXPECT_NE(seen[0], seen[1]);
  EXPECT_NE(seen[0], seen[2]);
  EXPECT_NE(seen[1], seen[2]);
}

TEST_F(InferTest, RunOverwritesAnExistingOutput) {
  const std::string docs = dir / "docs";
  ts::write_file(docs, "1\n");
  ts::write_file(pzd_path(), "old old old\nold\nold\n");
  Infer inf("sum_b", 3);
  inf.run(docs, model_dir());
  EXPECT_EQ(ts::read_file(pzd_path()), "0.4 0.4 0.2 \n");
}

// A mode text that is no keyword (the operation's name "sum_w", another
// case, a trailing blank, btm-cli's own "em") stops at the first document,
// after the output file was created empty.
TEST_F(InferTest, UnknownModeStopsAtTheFirstDocument) {
  const std::string docs = dir / "docs";
  ts::write_file(docs, "1\n0 1\n");
  for (const std::string mode : {"sum_w", "SUM_B", "sum_b ", "em"}) {
    SCOPED_TRACE("mode \"" + mode + "\"");
    ts::write_file(pzd_path(), "old\n");
    ts::RunResult r = ts::run_in_child([&] { Infer(mode, 3).run(docs, model_dir()); });
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, load_output(3, 4, "1") + "Infer p(z|d) for docs in: " + docs +
                         "\nwrite p(z|d): " + pzd_path() + "\n[Err] unkown infer type:" + mode + "\n");
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(ts::file_exists(pzd_path()));
    EXPECT_EQ(ts::read_file(pzd_path()), "");
  }
}

// With an empty corpus no document asks for the mode: the run ends normally.
TEST_F(InferTest, UnknownModeWithEmptyCorpusEndsNormally) {
  const std::string docs = dir / "docs";
  ts::write_file(docs, "");
  Infer inf("sum_w", 3);
  testing::internal::CaptureStdout();
  inf.run(docs, model_dir());
  EXPECT_EQ(testing::internal::GetCapturedStdout(), load_output(3, 4, "1") + "Infer p(z|d) for docs in: " +
                                                        docs + "\nwrite p(z|d): " + pzd_path() + "\n");
  EXPECT_TRUE(ts::file_exists(pzd_path()));
  EXPECT_EQ(ts::read_file(pzd_path()), "");
}

// A write of k<K>.pz_d that fails (here: the file size limit) is reported
// and ends the process with -1 instead of a normal end.
TEST_F(InferTest, WriteFailureOfTheOutput) {
  const std::string docs = dir / "docs";
  std::string corpus;
  for (int i = 0; i < 40; ++i) corpus += "0 1\n";
  ts::write_file(docs, corpus);
  ts::RunResult r = ts::run_in_child([&] {
    ts::limit_file_size(64);
    Infer("sum_b", 3).run(docs, model_dir());
  });
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.out, load_output(3, 4, "1") + "Infer p(z|d) for docs in: " + docs +
                       "\nwrite p(z|d): " + pzd_path() + "\nWrite failed:" + pzd_path() + "\n");
  EXPECT_LE(ts::read_file(pzd_path()).size(), 64u);
}
