// The program btm end to end, run from <root>/work so that it finds its
// corpus in ../output/dwid_pt and writes its files into ../output/model/.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "src/doc.h"
#include "synth/planted_corpus.h"
#include "tests/test_support.h"

namespace ts = testing_support;
namespace fs = std::filesystem;

namespace {

constexpr int kK = 50;
constexpr int kW = 10195;
constexpr double kAlpha = 5.0;
constexpr double kBeta = 0.1;

const std::string kBanner = "Run BTM, K=50, W=10195, alpha=5, beta=0.1, n_iter=5, save_step=100 ====\n";
const std::string kLoadDocs = "load docs: ../output/dwid_pt\n";
const std::string kIterations = "Begin iteration\n\riter 1/5\riter 2/5\riter 3/5\riter 4/5\riter 5/5";
const std::string kWritePz = "\nwrite p(z): ../output/model/k50.pz\n";
const std::string kWritePwz = "write p(w|z): ../output/model/k50.pw_z\n";

std::string estimation_output() { return kBanner + kLoadDocs + kIterations + kWritePz + kWritePwz; }

std::string inference_output(const std::string& sum_line) {
  return "Run inference:K=50, type sum_b ====\n"
         "load p(z):../output/model/k50.pz\n"
         "load p(w|z):../output/model/k50.pw_z\n"
         "n(z)=50, n(w)=10195\n" +
         sum_line +
         "\n"
         "Infer p(z|d) for docs in: ../output/dwid_pt\n"
         "write p(z|d): ../output/model/k50.pz_d\n";
}

std::string fmt(double v) {
  std::ostringstream os;
  os << v;
  return os.str();
}

// Splits the text form of a vector (values, each followed by one space, and
// nothing else) into its value texts; false when the text has another shape.
bool split_text_form(const std::string& s, std::vector<std::string>& out) {
  out.clear();
  size_t i = 0;
  while (i < s.size()) {
    size_t sp = s.find(' ', i);
    if (sp == std::string::npos || sp == i) return false;
    out.push_back(s.substr(i, sp - i));
    i = sp + 1;
  }
  return true;
}

// The lines of a text as a line reader sees them: a last line without a line
// end counts, a line end at the very end does not start another line.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream is(text);
  std::string line;
  while (std::getline(is, line)) lines.push_back(line);
  return lines;
}

double to_double(const std::string& s) {
  char* end = nullptr;
  double v = std::strtod(s.c_str(), &end);
  EXPECT_EQ(*end, '\0') << "not a number: " << s;
  return v;
}

// Half a unit in the sixth significant digit of a printed value: how far the
// value written may lie from the value computed.
double print_error(double v) {
  if (v == 0) return 0;
  return 0.5 * std::pow(10.0, std::floor(std::log10(std::fabs(v))) - 5);
}

// "cost <seconds>s" with six decimals of which the last three are zero: the
// time is taken in whole milliseconds ("cost [0-9]+\.[0-9]{3}000s").
bool is_cost_line(const std::string& line) {
  const std::string head = "cost ", tail = "000s";
  if (line.size() < head.size() + 5 + tail.size()) return false;
  if (line.compare(0, head.size(), head) != 0) return false;
  if (line.compare(line.size() - tail.size(), tail.size(), tail) != 0) return false;
  const std::string num = line.substr(head.size(), line.size() - head.size() - tail.size());
  const size_t dot = num.find('.');
  if (dot == std::string::npos || dot == 0 || num.size() - dot - 1 != 3) return false;
  for (size_t i = 0; i < num.size(); ++i)
    if (i != dot && (num[i] < '0' || num[i] > '9')) return false;
  return true;
}

ts::RunResult run_btm(const std::string& work, std::vector<std::string> args = {}) {
  args.insert(args.begin(), ts::btm_exe());
  return ts::run_program(args, work);
}

std::set<std::string> files_in(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

// Checks everything a complete run leaves: the console output, the model
// files in their layouts and consistent with a labelling of the corpus's
// terms, and one line of p(z|d) per corpus line as mode "sum_b" computes it
// from the model files.
void check_complete_run(const ts::TempDir& root, const std::string& corpus, const ts::RunResult& r) {
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  const std::string model_dir = root / "output/model";
  EXPECT_EQ(files_in(model_dir), (std::set<std::string>{"k50.pz", "k50.pw_z", "k50.pz_d"}));

  // The corpus's terms, as estimation builds them.
  const std::vector<std::string> docs = lines_of(corpus);
  std::vector<Biterm> bs;
  for (const auto& d : docs) Doc(d).gen_biterms(bs, 15);
  const double N = static_cast<double>(bs.size());
  std::vector<int> occurrences(kW, 0);  // word positions over all terms
  for (const Biterm& b : bs) {
    occurrences[b.get_wi()]++;
    occurrences[b.get_wj()]++;
    if (b.get_wz() != -1) occurrences[b.get_wz()]++;
  }

  // k50.pz: one line of K values, each followed by a space, no line end.
  // Each value is (n_k + alpha) / (K alpha + N) for a topic count n_k.
  const std::string pz_text = ts::read_file(model_dir + "/k50.pz");
  EXPECT_EQ(pz_text.find('\n'), std::string::npos);
  std::vector<std::string> tok;
  ASSERT_TRUE(split_text_form(pz_text, tok)) << "k50.pz: " << pz_text;
  ASSERT_EQ(tok.size(), static_cast<size_t>(kK));
  std::vector<double> pz;
  std::vector<long> nz;
  double pz_sum = 0;
  long nz_sum = 0;
  for (const auto& t : tok) {
    pz.push_back(to_double(t));
    pz_sum += pz.back();
    const double n = pz.back() * (kK * kAlpha + N) - kAlpha;
    EXPECT_NEAR(n, std::round(n), 0.05) << "p(z) value " << t << " is no count";
    nz.push_back(std::lround(n));
    EXPECT_GE(nz.back(), 0);
    nz_sum += nz.back();
  }
  EXPECT_NEAR(pz_sum, 1.0, 1e-4);
  EXPECT_EQ(nz_sum, static_cast<long>(bs.size()));

  // k50.pw_z: K lines of W values, each followed by a space, each line ended
  // by " \n". Row k is (n_kw + beta) / (s_k + W beta) with s_k the word
  // positions of the topic's terms, 2 n_k <= s_k <= 3 n_k; over all topics
  // the counts of word w are its positions in the corpus's terms.
  const std::string pwz_text = ts::read_file(model_dir + "/k50.pw_z");
  ASSERT_GE(pwz_text.size(), 2u);
  EXPECT_EQ(pwz_text.substr(pwz_text.size() - 2), " \n");
  const std::vector<std::string> rows = lines_of(pwz_text);
  ASSERT_EQ(rows.size(), static_cast<size_t>(kK));
  std::vector<std::vector<double>> pw_z(kK);
  std::vector<long> column(kW, 0);
  std::string row0_sum_text;
  for (int k = 0; k < kK; ++k) {
    SCOPED_TRACE("p(w|z) row " + std::to_string(k));
    ASSERT_TRUE(split_text_form(rows[k], tok));
    ASSERT_EQ(tok.size(), static_cast<size_t>(kW));
    double sum = 0, smallest = 1;
    for (const auto& t : tok) {
      pw_z[k].push_back(to_double(t));
      sum += pw_z[k].back();
      smallest = std::min(smallest, pw_z[k].back());
    }
    if (k == 0) row0_sum_text = fmt(sum);
    EXPECT_NEAR(sum, 1.0, 1e-4);
    ASSERT_GT(smallest, 0);
    // Most words of the vocabulary are in no term: their value is beta / denominator.
    const double denom = kBeta / smallest;
    const double s = denom - kW * kBeta;
    EXPECT_NEAR(s, std::round(s), 0.05);
    long counted = 0;
    for (int w = 0; w < kW; ++w) {
      const double n = pw_z[k][w] * denom - kBeta;
      ASSERT_NEAR(n, std::round(n), 0.05) << "word " << w;
      column[w] += std::lround(n);
      counted += std::lround(n);
    }
    EXPECT_EQ(counted, std::lround(s));
    EXPECT_GE(counted, 2 * nz[k]);
    EXPECT_LE(counted, 3 * nz[k]);
  }
  for (int w = 0; w < kW; ++w) ASSERT_EQ(column[w], occurrences[w]) << "word " << w;

  // The console output, byte for byte but for the time and the row-0 sum,
  // which is the sum of the first p(w|z) line as read back.
  ASSERT_EQ(r.out.substr(0, estimation_output().size()), estimation_output());
  const std::string rest = r.out.substr(estimation_output().size());
  const size_t eol = rest.find('\n');
  ASSERT_NE(eol, std::string::npos);
  EXPECT_TRUE(is_cost_line(rest.substr(0, eol))) << rest.substr(0, eol);
  EXPECT_EQ(rest.substr(eol + 1), inference_output(row0_sum_text));
  EXPECT_TRUE(row0_sum_text == "1" || std::fabs(std::stod(row0_sum_text) - 1) < 1e-4) << row0_sum_text;

  // k50.pz_d: one line per corpus line, K values each followed by a space.
  const std::string pzd_text = ts::read_file(model_dir + "/k50.pz_d");
  if (!docs.empty()) {
    ASSERT_FALSE(pzd_text.empty());
    EXPECT_EQ(pzd_text.back(), '\n');
  }
  const std::vector<std::string> out_lines = lines_of(pzd_text);
  ASSERT_EQ(out_lines.size(), docs.size());
  for (size_t d = 0; d < docs.size(); ++d) {
    SCOPED_TRACE("document " + std::to_string(d) + ": \"" + docs[d] + "\"");
    ASSERT_TRUE(split_text_form(out_lines[d], tok)) << out_lines[d];
    ASSERT_EQ(tok.size(), static_cast<size_t>(kK));
    const Doc doc(docs[d]);
    if (doc.size() == 0) {
      for (const auto& t : tok) EXPECT_TRUE(t == "nan" || t == "-nan") << t;
      continue;
    }
    // Mode "sum_b" on the model files: the one word's posterior, or the
    // normalised sum of the normalised posteriors of the document's terms.
    std::vector<double> expect(kK, 0.0);
    if (doc.size() == 1) {
      for (int k = 0; k < kK; ++k) expect[k] = pz[k] * pw_z[k][doc.get_w(0)];
    } else {
      std::vector<Biterm> terms;
      doc.gen_biterms(terms, 15);
      for (const Biterm& b : terms) {
        std::vector<double> post(kK);
        double s = 0;
        for (int k = 0; k < kK; ++k) {
          post[k] = pz[k] * pw_z[k][b.get_wi()] * pw_z[k][b.get_wj()];
          if (b.get_wz() != -1) post[k] *= pw_z[k][b.get_wz()];
          s += post[k];
        }
        for (int k = 0; k < kK; ++k) expect[k] += post[k] / s;
      }
    }
    double s = 0;
    for (double v : expect) s += v;
    double sum = 0, bound = 0;
    for (int k = 0; k < kK; ++k) {
      const double v = to_double(tok[k]);
      ASSERT_TRUE(std::isfinite(v)) << tok[k];
      EXPECT_NEAR(v, expect[k] / s, 1e-5 * expect[k] / s + 1e-300) << "topic " << k;
      sum += v;
      bound += print_error(v);
    }
    // The values sum to 1 up to their rounding to six significant digits
    // (at most 5e-6, mostly far less).
    EXPECT_LE(std::fabs(sum - 1), bound + 1e-12) << sum;
    EXPECT_LE(std::fabs(sum - 1), 1e-5);
  }
}

std::string planted_corpus() {
  synth::PlantedConfig cfg;
  cfg.docs = 40;
  cfg.vocab = kW;
  cfg.topics = 5;
  cfg.words_per_topic = 40;
  cfg.min_len = 1;
  cfg.max_len = 12;
  cfg.noise = 0.1;
  cfg.seed = 7;
  std::vector<std::string> lines = lines_of(synth::to_text(synth::make_planted(cfg)));
  lines.insert(lines.begin() + 3, "");   // a document without words
  lines.push_back("0 10194 0 10194 7");  // the first and last word ids
  lines.push_back("");
  std::string text;
  for (const auto& l : lines) text += l + "\n";
  return text + "17 4 9";  // a last line without its line end
}

}  // namespace

TEST(BtmRun, CompleteRun) {
  ts::TempDir root;
  const std::string corpus = planted_corpus();
  ts::RunResult r = run_btm(ts::layout_btm_run(root, corpus));
  check_complete_run(root, corpus, r);
}

TEST(BtmRun, ArgumentsOnTheCommandLineChangeNothing) {
  ts::TempDir root;
  const std::string corpus = "1 2 3\n\n4 5 6 7\n8";
  const std::string work = ts::layout_btm_run(root, corpus);
  ts::write_file(root / "output/other", "9 9 9\n");
  ts::RunResult r = run_btm(work, {"-K", "3", "--n_iter=1", "../output/other", "../output/"});
  check_complete_run(root, corpus, r);
}

TEST(BtmRun, MissingCorpus) {
  ts::TempDir root;
  const std::string work = ts::layout_btm_run(root, "1 2 3\n");
  fs::remove(root / "output/dwid_pt");
  ts::RunResult r = run_btm(work);
  EXPECT_EQ(r.out, kBanner + kLoadDocs + "file not find:../output/dwid_pt\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 255);
  EXPECT_TRUE(files_in(root / "output/model").empty());
}

TEST(BtmRun, MissingModelDirectory) {
  ts::TempDir root;
  const std::string work = ts::layout_btm_run(root, "1 2 3\n4 5\n");
  fs::remove(root / "output/model");
  ts::RunResult r = run_btm(work);
  EXPECT_EQ(r.out,
            kBanner + kLoadDocs + kIterations + kWritePz + "Path not exists:../output/model/k50.pz\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(files_in(root / "output"), (std::set<std::string>{"dwid_pt"}));
}

// A word id outside 0..W-1 stops estimation where it is counted, while the
// corpus is read: the report on standard output, the failed check on
// standard error. Alone on its line the id is in no term, so only the count
// of word occurrences meets it.
TEST(BtmRun, WordIdOutsideTheVocabulary) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"10195", "1 2 3\n4 10195 5 -1\n6 7\n"}, {"10195", "1 2 3\n10195\n6 7\n"},
      {"-1", "1 2 3\n4 -1 5 10195\n6 7\n"},    {"-1", "1 2 3\n-1\n6 7\n"},
      {"2147483647", "2147483647\n"},
  };
  for (const auto& [id, corpus] : cases) {
    SCOPED_TRACE("corpus \"" + corpus + "\"");
    ts::TempDir root;
    const std::string work = ts::layout_btm_run(root, corpus);
    ts::RunResult r = run_btm(work);
    EXPECT_EQ(r.out, kBanner + kLoadDocs + "ERR: index=" + id + ", size=10195\n");
    EXPECT_NE(r.err.find("i < p.size()"), std::string::npos) << r.err;
    EXPECT_NE(r.status, 0);
    EXPECT_TRUE(files_in(root / "output/model").empty());
  }
}

TEST(BtmRun, EmptyCorpus) {
  ts::TempDir root;
  ts::RunResult r = run_btm(ts::layout_btm_run(root, ""));
  check_complete_run(root, "", r);
  // No term: every topic gets alpha / (K alpha) and every word 1/W.
  std::string pz, row;
  for (int k = 0; k < kK; ++k) pz += "0.02 ";
  for (int w = 0; w < kW; ++w) row += "9.80873e-05 ";
  std::string pw_z;
  for (int k = 0; k < kK; ++k) pw_z += row + "\n";
  EXPECT_EQ(ts::read_file(root / "output/model/k50.pz"), pz);
  EXPECT_TRUE(ts::same_text(ts::read_file(root / "output/model/k50.pw_z"), pw_z));
  EXPECT_TRUE(ts::file_exists(root / "output/model/k50.pz_d"));
  EXPECT_EQ(ts::read_file(root / "output/model/k50.pz_d"), "");
}

TEST(BtmRun, OverwritesAnExistingPzD) {
  ts::TempDir root;
  const std::string corpus = "3 4 5\n6 7\n";
  const std::string work = ts::layout_btm_run(root, corpus);
  std::string stale;
  for (int i = 0; i < 100; ++i) stale += "stale\n";
  ts::write_file(root / "output/model/k50.pz_d", stale);
  ts::RunResult r = run_btm(work);
  check_complete_run(root, corpus, r);
  EXPECT_EQ(ts::read_file(root / "output/model/k50.pz_d").find("stale"), std::string::npos);
}
