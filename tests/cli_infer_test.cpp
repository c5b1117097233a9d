// btm-cli infer, through the built program: the same p(z|d) as the core
// library's inference in every mode, output targets, the same rows for any
// thread count, and the checks of a model directory (metadata and model
// files) before anything is computed.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/resource.h>

#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/count_model.h"
#include "engine/inferencer.h"
#include "kernel/corpus.h"
#include "src/infer.h"
#include "store/model_dir.h"
#include "synth/planted_corpus.h"
#include "tests/test_support.h"

using namespace testing_support;
namespace fs = std::filesystem;

namespace {

// A corpus with empty lines, one-word lines and repeated words.
synth::PlantedCorpus fixture_planted() {
  synth::PlantedConfig cfg;
  cfg.docs = 80;
  cfg.vocab = 60;
  cfg.topics = 3;
  cfg.min_len = 0;
  cfg.max_len = 12;
  cfg.seed = 8;
  synth::PlantedCorpus c = synth::make_planted(cfg);
  c.docs.insert(c.docs.end(), {{}, {7}, {5, 5}});
  return c;
}

std::string fixture_corpus() { return synth::to_text(fixture_planted()); }

class InferMode : public ::testing::TestWithParam<std::string> {};

TEST_P(InferMode, SameOutputAsTheLibraryInference) {
  TempDir dir;
  write_file(dir / "c.ids", fixture_corpus());
  RunResult t = run_cli({"train", "--corpus", "c.ids", "--model-dir", "m", "-k", "4", "-n", "20", "--seed",
                         "3", "--vocab-size", "60", "--quiet"},
                        dir);
  ASSERT_EQ(t.status, 0) << t.err;
  RunResult r = run_cli({"infer", "--model-dir", "m", "--corpus", "c.ids", "--mode", GetParam(), "--output",
                         "out.pz_d", "--threads", "3"},
                        dir);
  ASSERT_EQ(r.status, 0) << r.err;

  Infer lib(GetParam(), 4);
  lib.run(dir / "c.ids", dir / "m/");
  const std::string btm_rows = read_file(dir / "m/k4.pz_d");
  ASSERT_FALSE(btm_rows.empty());
  // The fixture's empty lines: btm's nan rows in sum_b and sub_w, p(z)
  // from btm-cli.
  if (GetParam() != "mix") {
    ASSERT_NE(btm_rows.find("nan"), std::string::npos);
  }
  const std::string expected = prior_for_empty_rows(btm_rows, read_file(dir / "m/k4.pz") + "\n");
  EXPECT_TRUE(same_text(read_file(dir / "out.pz_d"), expected));
}

INSTANTIATE_TEST_SUITE_P(Modes, InferMode, ::testing::Values("sum_b", "sub_w", "mix"));

// Trains a model of 4 topics on the fixture corpus into DIR/m, with the
// options `extra`, and loads it.
void train_fixture(const TempDir& dir, const std::vector<std::string>& extra, store::ModelMeta& meta,
                   kernel::TopicModel& model) {
  write_file(dir / "c.ids", fixture_corpus());
  std::vector<std::string> args = {"train", "--corpus", "c.ids", "--model-dir",  "m",  "-k",     "4", "-n",
                                   "20",    "--seed",   "3",     "--vocab-size", "60", "--quiet"};
  args.insert(args.end(), extra.begin(), extra.end());
  ASSERT_EQ(run_cli(args, dir).status, 0);
  ASSERT_TRUE(store::read_meta(dir / "m", meta).is_ok());
  ASSERT_TRUE(store::load_model(dir / "m", meta, model).is_ok());
}

// em, which the btm program does not have: the rows of the engine's em on
// the saved model, for any thread count, p(z) for the empty lines; and
// rows of their own, neither sub_w's (where it starts) nor sum_b's.
TEST(Infer, EmWritesTheEnginesRows) {
  TempDir dir;
  store::ModelMeta meta;
  kernel::TopicModel model;
  ASSERT_NO_FATAL_FAILURE(train_fixture(dir, {}, meta, model));
  const kernel::Corpus corpus = to_corpus(fixture_planted());
  std::ostringstream want;
  ASSERT_TRUE(engine::Inferencer(model, kernel::InferMode::em, meta.window).infer_to(corpus, 1, want));
  std::vector<std::string> rows;
  for (const char* mode : {"em", "sub_w", "sum_b"}) {
    RunResult r = run_cli({"infer", "--model-dir", "m", "--corpus", "c.ids", "--mode", mode, "--output",
                           "-", "--threads", "3"},
                          dir);
    ASSERT_EQ(r.status, 0) << r.err;
    rows.push_back(r.out);
  }
  EXPECT_EQ(rows[0], want.str());
  EXPECT_NE(rows[0], rows[1]);
  EXPECT_NE(rows[0], rows[2]);
}

// A model with a background topic is inferred as it was trained: every
// other topic mixed with the background by its share, in infer and in
// topics --docs alike, not from the topics' own rows as saved.
TEST(Infer, ABackgroundModelIsInferredWithItsShare) {
  TempDir dir;
  store::ModelMeta meta;
  kernel::TopicModel model;
  ASSERT_NO_FATAL_FAILURE(train_fixture(dir, {"--background", "--background-share", "0.4"}, meta, model));
  ASSERT_EQ(meta.background_share, 0.4);
  const kernel::Corpus corpus = to_corpus(fixture_planted());
  std::ostringstream own;
  ASSERT_TRUE(engine::Inferencer(model, kernel::InferMode::sum_b, meta.window).infer_to(corpus, 1, own));
  engine::CountModel::mix_background(model, 0.4);
  std::ostringstream mixed;
  ASSERT_TRUE(engine::Inferencer(model, kernel::InferMode::sum_b, meta.window).infer_to(corpus, 1, mixed));
  RunResult r =
      run_cli({"infer", "--model-dir", "m", "--corpus", "c.ids", "--mode", "sum_b", "--output", "-"}, dir);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, mixed.str());
  EXPECT_NE(r.out, own.str());
}

TEST(Infer, DefaultOutputAndStandardStreams) {
  TempDir dir;
  write_file(dir / "c.ids", fixture_corpus());
  ASSERT_EQ(run_cli({"train", "--corpus", "c.ids", "--model-dir", "m", "-k", "3", "--seed", "1", "--quiet"},
                    dir)
                .status,
            0);
  RunResult to_file = run_cli({"infer", "--model-dir", "m", "--corpus", "c.ids", "--threads", "1"}, dir);
  ASSERT_EQ(to_file.status, 0) << to_file.err;
  std::string text = read_file(dir / "m/k3.pz_d");
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 83);  // one line per corpus line

  RunResult piped = run_cli({"infer", "--model-dir", "m", "--corpus", "-", "--output", "-"}, dir,
                            read_file(dir / "c.ids"));
  ASSERT_EQ(piped.status, 0) << piped.err;
  EXPECT_TRUE(same_text(piped.out, text));
}

TEST(Infer, UnknownModeIsAUsageError) {
  TempDir dir;
  RunResult r = run_cli({"infer", "--model-dir", "m", "--corpus", "c", "--mode", "sum_w"}, dir);
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("--mode: sum_w not in {sum_b,sub_w,mix,em}"), std::string::npos) << r.err;
}

// A model directory of K = 2 topics over W = 3 words, with one file changed.
struct ModelCase {
  const char* name;
  std::function<void(const TempDir&)> spoil;
  std::string message;
};

void PrintTo(const ModelCase& c, std::ostream* os) { *os << c.name; }

// A model file with other content, recorded in model.json as a save
// would record it.
std::function<void(const TempDir&)> put(const std::string& file, const std::string& text) {
  return [=](const TempDir& d) {
    if (file.compare(0, 1, "k") == 0) write_model_file(d / "m", file, text);
    else write_file(d / ("m/" + file), text);
  };
}

// A model file with other content, not recorded: the file of another model.
std::function<void(const TempDir&)> put_unrecorded(const std::string& file, const std::string& text) {
  return [=](const TempDir& d) { write_file(d / ("m/" + file), text); };
}

std::function<void(const TempDir&)> remove_file(const std::string& file) {
  return [=](const TempDir& d) { fs::remove(d / ("m/" + file)); };
}

std::function<void(const TempDir&)> set_meta(const std::string& key, nlohmann::json value) {
  return [=](const TempDir& d) {
    nlohmann::json j = nlohmann::json::parse(read_file(d / "m/model.json"));
    j[key] = value;
    write_file(d / "m/model.json", j.dump());
  };
}

class InferBadModel : public ::testing::TestWithParam<ModelCase> {};

TEST_P(InferBadModel, ReportsTheFileAndWritesNoOutput) {
  TempDir dir;
  write_file(dir / "c.ids", "0 1 2\n2 1\n");
  ASSERT_EQ(run_cli({"train", "--corpus", "c.ids", "--model-dir", "m", "-k", "2", "--seed", "1", "--quiet"},
                    dir)
                .status,
            0);
  write_model_file(dir / "m", "k2.pz", "0.4 0.6 ");
  write_model_file(dir / "m", "k2.pw_z", "0.2 0.3 0.5 \n0.1 0.1 0.8 \n");
  ASSERT_EQ(run_cli({"infer", "--model-dir", "m", "--corpus", "c.ids", "-o", "ok"}, dir).status, 0);

  GetParam().spoil(dir);
  RunResult r = run_cli({"infer", "--model-dir", "m", "--corpus", "c.ids", "-o", "out"}, dir);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("btm-cli infer: " + GetParam().message), std::string::npos) << r.err;
  EXPECT_FALSE(file_exists(dir / "out"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, InferBadModel,
    ::testing::Values(
        ModelCase{"pz_missing", remove_file("k2.pz"), "cannot open m/k2.pz: No such file or directory"},
        ModelCase{"pz_too_many_values", put("k2.pz", "0.4 0.3 0.3 "),
                  "m/k2.pz: holds 3 values, expected 2"},
        ModelCase{"pz_sum", put("k2.pz", "0.4 0.5 "), "m/k2.pz: p(z) sums to 0.9, expected 1"},
        ModelCase{"pz_not_a_number", put("k2.pz", "0.4 abc"), "m/k2.pz:1:5: \"abc\" is not a number"},
        ModelCase{"pz_zero", put("k2.pz", "1 0 "), "m/k2.pz:1:3: the value 0 is not finite and positive"},
        ModelCase{"pz_negative", put("k2.pz", "-0.4 1.4"), "m/k2.pz:1:1: the value -0.4 is not finite"},
        ModelCase{"pz_nan", put("k2.pz", "nan 1"), "m/k2.pz:1:1: the value nan is not finite"},
        ModelCase{"pz_infinite", put("k2.pz", "0.5\ninf"), "m/k2.pz:2:1: the value inf is not finite"},
        ModelCase{"pw_z_missing", remove_file("k2.pw_z"), "cannot open m/k2.pw_z"},
        ModelCase{"pw_z_too_few_rows", put("k2.pw_z", "0.2 0.3 0.5 \n"),
                  "m/k2.pw_z: holds 1 rows, expected 2"},
        ModelCase{"pw_z_too_many_rows", put("k2.pw_z", "0.2 0.3 0.5\n0.2 0.3 0.5\n0.2 0.3 0.5\n"),
                  "m/k2.pw_z:3: more than 2 rows"},
        ModelCase{"pw_z_short_row", put("k2.pw_z", "0.2 0.3 0.5\n0.5 0.5\n"),
                  "m/k2.pw_z:2: row 1 holds 2 values, expected 3"},
        ModelCase{"pw_z_empty_row", put("k2.pw_z", "\n0.2 0.3 0.5\n"), "m/k2.pw_z:1: row 0 holds 0 values"},
        ModelCase{"pw_z_row_sum", put("k2.pw_z", "0.2 0.3 0.6\n0.2 0.3 0.5\n"),
                  "m/k2.pw_z:1: row 0 sums to 1.1, expected 1 (within 0.0001)"},
        ModelCase{"pw_z_value", put("k2.pw_z", "0.2 0.3 0.5\n0.2 1e-400x 0.5\n"),
                  "m/k2.pw_z:2:5: \"1e-400x\" is not a number"},
        ModelCase{"pw_z_underflow", put("k2.pw_z", "0.2 0.3 0.5\n0.2 1e-400 0.5\n"),
                  "m/k2.pw_z:2:5: the value 1e-400 is out of range"},
        ModelCase{"meta_missing", remove_file("model.json"), "cannot open m/model.json"},
        ModelCase{"meta_not_json", put("model.json", "{\"topics\": 2,"), "m/model.json: not valid JSON"},
        ModelCase{"meta_other_format", set_meta("format", "other"),
                  "m/model.json: not a btm-cli model description"},
        ModelCase{"meta_topics_text", set_meta("topics", "2"),
                  "m/model.json: the field \"topics\" must be an integer from 1 to 2147483647"},
        ModelCase{"meta_beta_negative", set_meta("beta", -1),
                  "m/model.json: the field \"beta\" must be a positive number"},
        ModelCase{"meta_disagrees_with_rows", set_meta("vocab_size", 4),
                  "m/k2.pw_z:1: row 0 holds 3 values, expected 4"},
        ModelCase{"meta_names_other_files", set_meta("topics", 3),
                  "m/model.json: the files it records are not k3.pz and k3.pw_z"},
        ModelCase{"pz_of_another_model", put_unrecorded("k2.pz", "0.5 0.5 "),
                  "m/k2.pz does not belong to the model.json beside it: it holds 8 bytes"},
        ModelCase{"pw_z_of_another_model", put_unrecorded("k2.pw_z", "0.2 0.3 0.5 \n0.1 0.1 0.8\n"),
                  "m/k2.pw_z does not belong to the model.json beside it"},
        ModelCase{"pw_z_of_another_model_with_a_bad_row", put_unrecorded("k2.pw_z", "0.2 0.3\n"),
                  "m/k2.pw_z does not belong to the model.json beside it"},
        ModelCase{"corpus_outside_the_model", put("../c.ids", "0 1\n2 3\n"),
                  "c.ids:2:3: word id 3 is outside the vocabulary: ids lie in 0..2 (from m/model.json)"}),
    [](const auto& info) { return std::string(info.param.name); });

// tsv and jsonl rows come in corpus order on many threads, as the matrix does.
TEST(InferThreads, RowsAreTheSameForAnyThreadCount) {
  TempDir dir;
  synth::PlantedConfig cfg;
  cfg.docs = 9000;  // more than four blocks of 2048 documents
  cfg.vocab = 80;
  cfg.topics = 4;
  cfg.min_len = 0;
  cfg.max_len = 10;
  cfg.seed = 5;
  write_file(dir / "c.ids", synth::to_text(synth::make_planted(cfg)));
  RunResult t = run_cli({"train", "--corpus", "c.ids", "--model-dir", "m", "-k", "4", "-n", "5", "--seed",
                         "3", "--vocab-size", "80", "--quiet"},
                        dir);
  ASSERT_EQ(t.status, 0) << t.err;
  for (const char* format : {"tsv", "jsonl"}) {
    RunResult one = run_cli({"infer", "--model-dir", "m", "--corpus", "c.ids", "--format", format,
                             "--threads", "1", "-o", "-"},
                            dir);
    RunResult four = run_cli({"infer", "--model-dir", "m", "--corpus", "c.ids", "--format", format,
                              "--threads", "4", "-o", "-"},
                             dir);
    ASSERT_EQ(one.status, 0) << one.err;
    ASSERT_EQ(four.status, 0) << four.err;
    EXPECT_TRUE(same_text(four.out, one.out)) << format;
  }
  // Every row in corpus order, numbered from 0, with the same columns.
  RunResult tsv =
      run_cli({"infer", "--model-dir", "m", "--corpus", "c.ids", "--format", "tsv", "--threads", "4"}, dir);
  ASSERT_EQ(tsv.status, 0) << tsv.err;
  std::istringstream rows(read_file(dir / "m/k4.pz_d.tsv"));
  std::string row;
  std::getline(rows, row);
  EXPECT_EQ(row, "doc\ttopic_1\tp_1\ttopic_2\tp_2\ttopic_3\tp_3\twords");
  long long doc = 0;
  for (; std::getline(rows, row); ++doc) {
    ASSERT_EQ(row.substr(0, row.find('\t')), std::to_string(doc));
    ASSERT_EQ(std::count(row.begin(), row.end(), '\t'), 7) << row;
    ASSERT_EQ(row.find(' '), std::string::npos) << row;
    ASSERT_EQ(row.find("nan"), std::string::npos) << row;
  }
  EXPECT_EQ(doc, 9000);
}

// A document of 300,000 words has about 31 million terms: holding them
// all (24 bytes each) needed more than 700 MB. Its p(z|d) is summed as the
// terms are walked, so infer and topics --docs finish under a 384 MB
// address space, with the same rows as from a plain run.
TEST(Infer, AHugeDocumentNeedsNoMemoryForItsTerms) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "a sanitizer's shadow memory needs more address space than the limit allows";
#endif
  TempDir dir;
  write_file(dir / "c.ids", "0 1 2 3\n4 5 6 7\n0 2 4 6\n");
  std::string vocab;
  for (int w = 0; w < 8; ++w) vocab += std::to_string(w) + "\tword" + std::to_string(w) + "\t1\n";
  write_file(dir / "v", vocab);
  ASSERT_EQ(run_cli({"train", "--corpus", "c.ids", "--model-dir", "m", "-k", "3", "-n", "5", "--seed", "1",
                     "--vocab", "v", "--quiet"},
                    dir)
                .status,
            0);
  std::string huge;
  for (int i = 0; i < 300000; ++i) huge += std::to_string(i * 7 % 8) + (i + 1 < 300000 ? " " : "\n");
  write_file(dir / "huge.ids", "1 2 3\n" + huge);
  const std::vector<std::vector<std::string>> commands = {
      {"infer", "--model-dir", "m", "--corpus", "huge.ids", "--threads", "1", "-o", "-"},
      {"topics", "--model-dir", "m", "--corpus", "huge.ids", "--docs", "1"},
  };
  for (const auto& command : commands) {
    std::vector<std::string> args = command;
    args.insert(args.begin(), cli_exe());
    RunResult limited = run_program(args, dir.path(), "", [] {
      const rlim_t bytes = 384ul << 20;
      rlimit limit{bytes, bytes};
      setrlimit(RLIMIT_AS, &limit);
    });
    EXPECT_EQ(limited.status, 0) << command[0] << ": " << limited.err;
    RunResult plain = run_cli(command, dir);
    ASSERT_EQ(plain.status, 0) << plain.err;
    EXPECT_EQ(limited.out, plain.out) << command[0];
  }
}

// The corpus streams through in blocks of 65,536 documents: across a block's
// end the rows are those of the two halves inferred apart, and the tsv
// numbers run on.
TEST(Infer, RowsAcrossTheEndOfABlockAreThoseOfEachHalf) {
  TempDir dir;
  std::string all, head, tail;
  for (int d = 0; d < 70000; ++d) {
    const std::string line = std::to_string(d % 7) + " " + std::to_string(d % 11) + "\n";
    all += line;
    (d < 65536 ? head : tail) += line;
  }
  write_file(dir / "c.ids", all);
  write_file(dir / "head.ids", head);
  write_file(dir / "tail.ids", tail);
  ASSERT_EQ(run_cli({"train", "--corpus", "c.ids", "--model-dir", "m", "-k", "3", "-n", "2", "--seed", "1",
                     "--vocab-size", "11", "-q"},
                    dir)
                .status,
            0);
  auto rows = [&](const char* corpus, const char* format) {
    RunResult r = run_cli({"infer", "--model-dir", "m", "--corpus", corpus, "--format", format, "-o", "-"},
                          dir);
    EXPECT_EQ(r.status, 0) << r.err;
    return r.out;
  };
  EXPECT_EQ(rows("c.ids", "matrix"), rows("head.ids", "matrix") + rows("tail.ids", "matrix"));
  std::istringstream tsv(rows("c.ids", "tsv"));
  std::string row;
  std::getline(tsv, row);  // the header
  long long doc = 0;
  for (; std::getline(tsv, row); ++doc) ASSERT_EQ(row.substr(0, row.find('\t')), std::to_string(doc));
  EXPECT_EQ(doc, 70000);
}

}  // namespace
