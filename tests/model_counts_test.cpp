// The binary form of p(w|z) (k<K>.counts): its bytes, the size rule that
// picks it, loads that give exactly the doubles of the text form, every
// damaged or foreign file refused with its offset, and btm-cli's train,
// export and readers on either form.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "api/model.h"
#include "engine/count_model.h"
#include "engine/topic_counts.h"
#include "eval/top_words.h"
#include "kernel/num_text.h"
#include "kernel/word_rows.h"
#include "store/checksum.h"
#include "store/counts_file.h"
#include "store/model_dir.h"
#include "store/model_format.h"
#include "store/npy_file.h"
#include "synth/planted_corpus.h"
#include "tests/test_support.h"

using namespace testing_support;
namespace fs = std::filesystem;

namespace {

// K 3, W 4; pairs only (a topic's counts sum to twice its pairs):
//   word 0: 2 0 0   sparse (1 topic) is shorter than dense
//   word 1: 2 0 1   dense (3 counts) is shorter than sparse (2 pairs)
//   word 2: 0 0 1   sparse
//   word 3: 0 0 0   sparse, no topic
engine::CountModel tiny_model(double beta = 0.01) {
  // Rows are indexed by word and columns by topic, so each line of the table reads as one word's
  // counts over topics 0, 1 and 2.
  auto c = std::make_shared<engine::TopicCounts>(3, 4);
  const int rows[4][3] = {{2, 0, 0}, {2, 0, 1}, {0, 0, 1}, {0, 0, 0}};
  for (int w = 0; w < 4; ++w)
    for (int k = 0; k < 3; ++k) c->row(w)[k] = rows[w][k];
  // Topic 0 sums to 2 + 2 = 4 over the words and topic 2 to 1 + 1 = 2, which gives pairs of 2, 0
  // and 1 with no triples. The decoder checks these totals against the words, so a change to the
  // table needs a matching change here, and it can move the byte offsets that the damage cases
  // rely on.
  c->n2 = {2, 0, 1};
  c->n3 = {0, 0, 0};
  return engine::CountModel(c, 3, 4, 0.5, beta);
}

// K, W, alpha and beta must repeat those of tiny_model, because the loader compares the header of
// the counts file with model.json and refuses any difference. A test that passes another beta to
// one has to pass it to the other.
store::ModelMeta tiny_meta(double beta = 0.01) {
  store::ModelMeta m;
  m.topics = 3;
  m.vocab_size = 4;
  m.alpha = 0.5;
  m.beta = beta;
  m.iterations = m.iterations_done = m.save_every = 1;
  m.tool_version = "0";
  return m;
}

std::string bytes_of(const engine::CountModel& model) {
  std::ostringstream out;
  store::write_counts(model, out);
  return out.str();
}

// Builds the expected bytes by shifting, low byte first, so the result does not depend on the byte
// order of the host: le32(3) is 03 00 00 00.
std::string le32(uint32_t v) {
  std::string s;
  for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>(v >> (8 * i)));
  return s;
}

// The low half goes first, which keeps the whole eight bytes in little-endian order.
std::string le64(uint64_t v) {
  return le32(static_cast<uint32_t>(v)) + le32(static_cast<uint32_t>(v >> 32));
}

// Takes the bit pattern through memcpy, so the comparison is exact and not one of printed digits.
// For 0.5 the pattern is 0x3FE0000000000000, written as six zero bytes, then E0 and 3F.
std::string f64(double v) {
  uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  return le64(bits);
}

TEST(CountsFile, LayoutOfEachPartAndTheShorterFormOfEachWord) {
  // The parts start at fixed offsets: magic 0, version 8, K 12, W 16, reserved 20, alpha 24, beta
  // 32, number of nonzero counts 40, then from 48 a pair and a triple count for each topic. With K
  // 3 the words start at 48 + 3 * 8 = 72. A word begins with its number of listed topics, followed
  // by topic and count, or with K + 1 = 4 to say that all K counts follow. The explicit string
  // lengths keep the zero bytes, at which a plain literal would end.
  const std::string expected = std::string("BTMCOUNT") + le32(1) + le32(3) + le32(4) + le32(0) + f64(0.5) +
                               f64(0.01) + le64(4) + le32(2) + le32(0) + le32(0) + le32(0) + le32(1) +
                               le32(0) + std::string("\x01\x00\x02", 3) +
                               std::string("\x04\x02\x00\x01", 4) + std::string("\x01\x02\x01", 3) +
                               std::string("\x00", 1);
  EXPECT_EQ(bytes_of(tiny_model()), expected);
}

TEST(CountsFile, TheSizeRulePicksTextUpToTheThresholdAndBinaryAbove) {
  using store::ModelFormat;
  // The limit is on K x W: 1024 x 4096 is 4194304 and stays text, one more word makes 4195328 and
  // turns binary. The last two rows show that an explicit format wins over the size in both
  // directions.
  const struct {
    ModelFormat format;
    int K, W;
    bool binary;
  } cases[] = {
      {ModelFormat::automatic, 1024, 4096, false},  // 2^22 values exactly
      {ModelFormat::automatic, 1024, 4097, true},  {ModelFormat::automatic, 1, 1, false},
      {ModelFormat::text, 1000, 200000, false},    {ModelFormat::binary, 1, 1, true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(store::saves_binary(c.format, c.K, c.W), c.binary)
        << store::model_format_name(c.format) << " " << c.K << " x " << c.W;
  store::ModelFormat f;
  EXPECT_TRUE(store::parse_model_format("auto", f) && f == ModelFormat::automatic);
  EXPECT_FALSE(store::parse_model_format("csv", f));
}

// The same counts saved in both forms load to the same doubles, those of
// the text; the text written from the counts is the text of their dense
// model, byte for byte.
TEST(CountsFile, BothFormsLoadToTheSameDoubles) {
  TempDir dir;
  const engine::CountModel model = tiny_model();
  // The "dense" directory is written from the expanded model through the other save_model
  // overload. It is the reference for the text that is written straight from the counts.
  for (const char* d : {"bin", "txt", "dense"}) fs::create_directories(dir / d);
  ASSERT_TRUE(store::save_model(dir / "bin", model, true, tiny_meta()).is_ok());
  ASSERT_TRUE(store::save_model(dir / "txt", model, false, tiny_meta()).is_ok());
  ASSERT_TRUE(store::save_model(dir / "dense", model.dense(), tiny_meta()).is_ok());
  EXPECT_TRUE(file_exists(dir / "bin/k3.counts"));
  EXPECT_FALSE(file_exists(dir / "bin/k3.pw_z"));
  EXPECT_EQ(read_file(dir / "txt/k3.pw_z"), read_file(dir / "dense/k3.pw_z"));
  EXPECT_EQ(read_file(dir / "txt/k3.pz"), read_file(dir / "bin/k3.pz"));
  const nlohmann::json j = nlohmann::json::parse(read_file(dir / "bin/model.json"));
  EXPECT_EQ(j["format_version"], 3);
  EXPECT_EQ(j["counts_format_version"], 1);
  EXPECT_EQ(j["files"]["counts"]["name"], "k3.counts");
  // The recorded size has to be that of the encoder's own output, 83 bytes for this model.
  EXPECT_EQ(j["files"]["counts"]["bytes"], bytes_of(model).size());
  EXPECT_FALSE(j["files"].contains("pw_z"));

  kernel::TopicModel from_bin, from_txt;
  std::shared_ptr<engine::TopicCounts> counts, none;
  store::ModelMeta mb, mt;
  ASSERT_TRUE(store::read_meta(dir / "bin", mb).is_ok());
  ASSERT_TRUE(store::read_meta(dir / "txt", mt).is_ok());
  base::Status st = store::load_model(dir / "bin", mb, from_bin, &counts);
  ASSERT_TRUE(st.is_ok()) << st.message();
  st = store::load_model(dir / "txt", mt, from_txt, &none);
  ASSERT_TRUE(st.is_ok()) << st.message();
  // Compares the doubles exactly, without a tolerance. The binary loader therefore has to end at
  // the values that reading the text gives, not at the unrounded quotients of the counts.
  EXPECT_TRUE(from_bin.pw_z == from_txt.pw_z);
  EXPECT_TRUE(from_bin.pz == from_txt.pz);
  // A text model has no counts to hand back, so the pointer passed in is still null after the
  // load.
  EXPECT_EQ(none, nullptr);
  ASSERT_NE(counts, nullptr);
  // Encoding the returned counts again checks the whole table and the topic totals at once, since
  // both go into the bytes.
  EXPECT_EQ(bytes_of(engine::CountModel(counts, 3, 4, 0.5, 0.01)), bytes_of(model));
}

// The top words kept from the counts are those of the loaded rows, also
// where a topic has fewer nonzero counts than asked for, and where a count
// rounds to the value of a count of 0 (beta 1e7: (1 + beta) / d and beta / d
// agree in 6 digits), so that words of count 0 with lower ids come first.
TEST(CountsFile, TopWordsFromTheCountsAreThoseOfTheRows) {
  // Topic 2 has counts 0 1 1 0. With beta 0.01 its list starts at word 1, but with beta 1e7 all
  // four values round to the same number and word 0 comes first. Topic 1 has no counts at all, so
  // its whole list is made of words of count 0. A top of 5 asks for more words than the 4 there
  // are.
  for (double beta : {0.01, 1e7})
    for (int top = 1; top <= 5; ++top) {
      TempDir dir;
      ASSERT_TRUE(store::save_model(dir.path(), tiny_model(beta), true, tiny_meta(beta)).is_ok());
      store::ModelMeta meta;
      ASSERT_TRUE(store::read_meta(dir.path(), meta).is_ok());
      kernel::TopicModel m;
      ASSERT_TRUE(store::load_model(dir.path(), meta, m).is_ok());
      std::vector<double> pz;
      store::TopWordLists lists;
      ASSERT_TRUE(store::load_top_words(dir.path(), meta, top, pz, lists).is_ok());
      EXPECT_TRUE(pz == m.pz);
      ASSERT_EQ(lists.ids.size(), 3u);
      for (int k = 0; k < 3; ++k) {
        // The reference ranks the fully loaded model, so a shortcut that ranks by raw counts would
        // fail here on the ties made by rounding.
        EXPECT_EQ(lists.ids[k], eval::top_words(m, k, top))
            << "beta " << beta << " top " << top << " topic " << k;
        for (size_t i = 0; i < lists.ids[k].size(); ++i)
          EXPECT_EQ(lists.probs[k][i], m.pw(k, lists.ids[k][i]));
      }
      // The rows by word are loaded by a separate path and must match those derived from the
      // loaded model.
      kernel::WordRows rows;
      ASSERT_TRUE(store::load_word_rows(dir.path(), meta, rows).is_ok());
      EXPECT_TRUE(rows.pw == kernel::WordRows::of(m).pw);
    }
}

// Writes `bytes` as DIR/k3.counts and records it in model.json, as a save
// would: only the decoder can tell what is wrong.
void write_recorded(const std::string& dir, const std::string& bytes) {
  write_file(dir + "/k3.counts", bytes);
  store::Checksum sum;
  sum.add(bytes.data(), bytes.size());
  nlohmann::json j = nlohmann::json::parse(read_file(dir + "/model.json"));
  // Replaces the whole entry with the size and checksum of the new bytes. Without this the loader
  // would stop at the mismatch with model.json and the decoder's own messages would not be
  // reached.
  j["files"]["counts"] = {{"name", "k3.counts"}, {"bytes", sum.bytes()}, {"fnv1a64", sum.hex()}};
  write_file(dir + "/model.json", j.dump(2) + "\n");
}

// Returns the first failure, of model.json or of the model files, and drops the model itself: the
// callers look at the status alone.
base::Status load(const std::string& dir) {
  store::ModelMeta meta;
  base::Status st = store::read_meta(dir, meta);
  kernel::TopicModel m;
  return st.is_ok() ? store::load_model(dir, meta, m) : st;
}

TEST(CountsFile, DamagedFilesAreRefusedWithTheOffset) {
  const std::string good = bytes_of(tiny_model());
  // 48 bytes of header, 24 for the topics and 3 + 4 + 3 + 1 for the words. The offsets in the
  // cases below hold only for this layout, so a changed model stops the test here.
  ASSERT_EQ(good.size(), 83u);
  // Overwrites bytes in place and keeps the length at 83, so every later part stays at its offset.
  auto set = [&](size_t at, const std::string& b) {
    return good.substr(0, at) + b + good.substr(at + b.size());
  };
  // Words 0 to 3 start at bytes 72, 75, 79 and 82. Cutting at 77 leaves word 1 with one of its
  // three counts. Setting byte 76 to 3 raises a count of topic 0 from 2 to 3, so its words make 2
  // + 3 = 5 against 4 from its pairs. Setting byte 80 to 1 moves word 2's count from topic 2 to
  // topic 1, and the error points at topic 1's totals, 48 + 8 = 56. A zero byte is passed as
  // std::string(1, '\0'), since a literal "\0" would convert to an empty string and change
  // nothing.
  const struct {
    std::string bytes;
    // A fragment of the message. The path in front of it is checked separately, and some messages
    // go on after it.
    std::string message;
  } cases[] = {
      {good.substr(0, 40), "at byte 0: not a counts file of btm-cli"},
      {set(0, "X"), "at byte 0: not a counts file of btm-cli"},
      {good.substr(0, 60), "at byte 48: the file ends within the counts of the topics"},
      {good.substr(0, 82), "at byte 82: word 3: the file ends or a number is damaged"},
      {good.substr(0, 77), "at byte 77: word 1: the file ends or a number is damaged"},
      {good + std::string(1, '\0'), "at byte 83: bytes after the last word"},
      {set(8, le32(2)), "at byte 8: a counts file of version 2, model.json records version 1"},
      {set(12, le32(4)), "at byte 12: holds 4 topics, model.json 3"},
      {set(16, le32(5)), "at byte 16: holds 5 words, model.json 4"},
      {set(20, le32(1)), "at byte 20: the reserved field is not 0"},
      {set(24, f64(0.25)), "at byte 24: alpha is 0.25, model.json records 0.5"},
      {set(32, f64(0.02)), "at byte 32: beta is 0.02, model.json records 0.01"},
      {set(40, le64(13)), "at byte 40: records 13 nonzero counts, more than K x W"},
      {set(40, le64(5)), "at byte 40: records 5 nonzero counts, the words hold 4"},
      {set(48, le32(0x7FFFFFFF)), "at byte 48: topic 0 has 2147483647 pairs and 0 triples, more words"},
      {set(56, le32(1)), "k3.counts: p(z) of topic 0 follows from the counts as"},
      {set(72, "\x05"), "at byte 72: word 0 records 5 topics, more than 3"},
      {set(72, "\x80\x80\x80\x80\x80"), "at byte 72: word 0: the file ends or a number is damaged"},
      {set(73, "\x03"), "at byte 73: word 0: a topic beyond the last (K 3)"},
      {set(74, std::string(1, '\0')), "at byte 73: word 0: a listed count is 0"},
      {set(76, "\x03"), "at byte 48: topic 0's words count 5, its 2 pairs and 0 triples make 4"},
      {set(80, "\x01"), "at byte 56: topic 1's words count 1, its 0 pairs and 0 triples make 0"},
  };
  // Each case starts from a freshly saved model, so k3.pz and the rest of model.json are intact
  // and the counts file is the one thing that differs. The case with one pair in topic 1 depends
  // on that: it is caught by comparing p(z) with the counts.
  for (const auto& c : cases) {
    TempDir dir;
    ASSERT_TRUE(store::save_model(dir.path(), tiny_model(), true, tiny_meta()).is_ok());
    write_recorded(dir.path(), c.bytes);
    const base::Status st = load(dir.path());
    ASSERT_FALSE(st.is_ok()) << c.message;
    EXPECT_EQ(st.message().find(dir / "k3.counts: "), 0u) << st.message();
    EXPECT_NE(st.message().find(c.message), std::string::npos) << st.message();
    // Errors have to stay on one line.
    EXPECT_EQ(st.message().find('\n'), std::string::npos) << st.message();
  }
}

TEST(CountsFile, AFileThatIsNotTheRecordedOneIsNamedBeforeItsContent) {
  TempDir dir;
  ASSERT_TRUE(store::save_model(dir.path(), tiny_model(), true, tiny_meta()).is_ok());
  std::string bytes = read_file(dir / "k3.counts");
  // The length is still 83, so the size agrees with model.json and the checksum has to tell the
  // files apart. The decoder would have complained about topic 0's total instead.
  bytes[74] = '\x03';  // a damaged count, but first of all not the file recorded
  write_file(dir / "k3.counts", bytes);
  base::Status st = load(dir.path());
  EXPECT_NE(st.message().find(dir / "k3.counts does not belong to the model.json beside it"),
            std::string::npos)
      << st.message();
  fs::remove(dir / "k3.counts");
  st = load(dir.path());
  EXPECT_NE(st.message().find("cannot open " + dir / "k3.counts"), std::string::npos) << st.message();
}

TEST(CountsFile, ModelJsonOfAnotherCountsVersionIsRefused) {
  TempDir dir;
  ASSERT_TRUE(store::save_model(dir.path(), tiny_model(), true, tiny_meta()).is_ok());
  nlohmann::json j = nlohmann::json::parse(read_file(dir / "model.json"));
  // Only the number in model.json changes; the counts file itself is still of version 1. The
  // refusal therefore comes from read_meta, before any model file is opened.
  j["counts_format_version"] = 2;
  write_file(dir / "model.json", j.dump(2) + "\n");
  store::ModelMeta meta;
  const base::Status st = store::read_meta(dir.path(), meta);
  EXPECT_EQ(st.message(), dir /
                              "model.json: the field \"counts_format_version\" must be 1 (this tool reads "
                              "version 1)");
  // The counts version is still 2 at this point, so the message also shows that format_version is
  // judged first.
  j["format_version"] = 4;
  write_file(dir / "model.json", j.dump(2) + "\n");
  EXPECT_NE(store::read_meta(dir.path(), meta).message().find("this tool reads versions 1 to 3"),
            std::string::npos);
}

TEST(NpyFile, HeaderPadsTheDataToSixtyFourBytes) {
  const std::string h = store::npy_header({3, 4});
  EXPECT_EQ(h.size() % 64, 0u);
  EXPECT_EQ(h.substr(0, 8), std::string("\x93NUMPY\x01\x00", 8));
  // The two bytes after magic and version hold the length of the rest of the header, low byte
  // first, which excludes the 10 bytes before it. The casts to unsigned char keep a byte above
  // 0x7F from turning negative.
  EXPECT_EQ(static_cast<size_t>(static_cast<unsigned char>(h[8]) | static_cast<unsigned char>(h[9]) << 8),
            h.size() - 10);
  EXPECT_NE(h.find("{'descr': '<f8', 'fortran_order': False, 'shape': (3, 4), }"), std::string::npos);
  EXPECT_EQ(h.back(), '\n');
  // A shape of one dimension needs the trailing comma, as Python would otherwise read (5) as a
  // plain number.
  EXPECT_NE(store::npy_header({5}).find("'shape': (5,), }"), std::string::npos);
}

std::string planted_text(int docs, int vocab, uint64_t seed) {
  synth::PlantedConfig cfg;
  cfg.docs = docs;
  cfg.vocab = vocab;
  cfg.topics = 4;
  // Lengths from 0 let documents without words into the corpus.
  cfg.min_len = 0;
  cfg.max_len = 15;
  cfg.seed = seed;
  return synth::to_text(synth::make_planted(cfg));
}

// Uses EXPECT because an ASSERT macro cannot return from a function with a result. A failed
// command is reported with its stderr, and the calling test goes on.
RunResult cli_ok(const std::vector<std::string>& args, const TempDir& dir) {
  RunResult r = run_cli(args, dir);
  EXPECT_EQ(r.status, 0) << r.err;
  return r;
}

// One run saved in either form: every reader gives the same output, and
// export of the binary form writes the text form byte for byte.
TEST(CliModelFormat, EveryReaderGivesTheSameOutputFromEitherForm) {
  TempDir dir;
  // Both runs share corpus, seed, sweeps and thread count, and differ only in directory and
  // format. The comparisons below rest on the two trainings ending in the same counts.
  write_file(dir / "c.ids", planted_text(150, 120, 5));
  for (const char* form : {"text", "binary"})
    cli_ok({"train", "--corpus", "c.ids", "--model-dir", form, "-k", "6", "-n", "4", "--seed", "9",
            "--threads", "2", "-q", "--model-format", form},
           dir);
  EXPECT_TRUE(file_exists(dir / "binary/k6.counts"));
  EXPECT_FALSE(file_exists(dir / "binary/k6.pw_z"));
  EXPECT_LT(read_file(dir / "binary/k6.counts").size(), read_file(dir / "text/k6.pw_z").size() / 4);
  std::string vocab;
  // One line per word id, such as 7, w7 and 1 separated by tabs, for all 120 ids of the corpus.
  for (int w = 0; w < 120; ++w) vocab += std::to_string(w) + "\tw" + std::to_string(w) + "\t1\n";
  write_file(dir / "c.vocab", vocab);
  // The -n of 200 is above the 120 words of the vocabulary, so the comparison of topics covers
  // whole rankings, with the words of count 0, and not just the leading ones.
  const std::vector<std::vector<std::string>> commands = {
      {"topics", "--vocab", "c.vocab", "--format", "tsv", "-n", "200"},
      {"report", "--vocab", "c.vocab", "--corpus", "c.ids", "-o", "-"},
      {"infer", "--corpus", "c.ids", "--format", "tsv", "-o", "-"},
      {"evaluate", "--corpus", "c.ids", "--format", "json"},
  };
  for (const auto& c : commands) {
    std::vector<std::string> a = c, b = c;
    // The option goes right behind the subcommand, which has to stay the first argument.
    a.insert(a.begin() + 1, {"--model-dir", "text"});
    b.insert(b.begin() + 1, {"--model-dir", "binary"});
    RunResult ra = cli_ok(a, dir), rb = cli_ok(b, dir);
    // Two empty outputs would compare equal, so the first is checked for content.
    EXPECT_FALSE(ra.out.empty()) << c[0];
    // The report names its model directory.
    for (size_t at = ra.out.find(dir / "text"); at != std::string::npos; at = ra.out.find(dir / "text", at))
      ra.out.replace(at, (dir / "text").size(), dir / "binary");
    EXPECT_EQ(ra.out, rb.out) << c[0];
  }
  // The summary, but for its first line, which names the directory.
  const std::string sa = cli_ok({"summary", "--model-dir", "text", "-n", "200"}, dir).out,
                    sb = cli_ok({"summary", "--model-dir", "binary", "-n", "200"}, dir).out;
  // A summary without a line break would make substr throw, which also fails the test.
  EXPECT_EQ(sa.substr(sa.find('\n')), sb.substr(sb.find('\n')));
  cli_ok({"export", "--model-dir", "binary", "-o", "out"}, dir);
  EXPECT_TRUE(same_text(read_file(dir / "out/k6.pw_z"), read_file(dir / "text/k6.pw_z")));
  EXPECT_EQ(read_file(dir / "out/k6.pz"), read_file(dir / "text/k6.pz"));

  // The arrays hold the doubles that the loaded model holds.
  cli_ok({"export", "--model-dir", "binary", "--format", "npy", "-o", "npy"}, dir);
  // The reference is loaded from the text directory while the arrays were exported from the binary
  // one, so this compares across the two forms as well.
  store::ModelMeta meta;
  kernel::TopicModel model;
  ASSERT_TRUE(store::read_meta(dir / "text", meta).is_ok());
  ASSERT_TRUE(store::load_model(dir / "text", meta, model).is_ok());
  const std::string pw = read_file(dir / "npy/k6.pw_z.npy"), pz = read_file(dir / "npy/k6.pz.npy");
  const std::string header = store::npy_header({6, 120});
  // The size is asserted before the memcmp below, which would otherwise read past the end of a
  // short file.
  ASSERT_EQ(pw.size(), header.size() + 8 * model.pw_z.size());
  EXPECT_EQ(pw.substr(0, header.size()), header);
  // A bitwise comparison of the file's little-endian doubles with those in memory, so it expects a
  // little-endian host. It also fixes the order of the values: topic by topic, as in pw_z.
  EXPECT_EQ(std::memcmp(pw.data() + header.size(), model.pw_z.data(), 8 * model.pw_z.size()), 0);
  ASSERT_EQ(pz.size(), store::npy_header({6}).size() + 8 * 6);
  EXPECT_EQ(std::memcmp(pz.data() + store::npy_header({6}).size(), model.pz.data(), 8 * 6), 0);
}

TEST(CliModelFormat, SmallModelsStayTextAndAResumeKeepsTheSavedForm) {
  TempDir dir;
  write_file(dir / "c.ids", planted_text(60, 50, 2));
  // No format is given, and 3 x 50 = 150 values are far below the threshold, so this is saved as
  // text with format_version 2.
  cli_ok({"train", "--corpus", "c.ids", "--model-dir", "auto", "-k", "3", "-n", "2", "--seed", "1", "-q"},
         dir);
  EXPECT_TRUE(file_exists(dir / "auto/k3.pw_z"));
  EXPECT_EQ(nlohmann::json::parse(read_file(dir / "auto/model.json"))["format_version"], 2);
  // The state saved here is what the two resumed runs below continue from. There is no -q, because
  // the list of written files on stderr is checked.
  const RunResult r = cli_ok({"train", "--corpus", "c.ids", "--model-dir", "b", "-k", "3", "-n", "2",
                              "--seed", "1", "--save-state", "--model-format", "binary"},
                             dir);
  EXPECT_NE(r.err.find("btm-cli train: wrote b/k3.pz, b/k3.counts, b/model.json\n"), std::string::npos)
      << r.err;
  // The size rule alone would choose text for a model this small. That counts is still recorded
  // shows that the resumed run takes its form from the saved model.
  cli_ok({"train", "--resume", "b", "-n", "1", "-q"}, dir);
  EXPECT_EQ(nlohmann::json::parse(read_file(dir / "b/model.json"))["files"].count("counts"), 1u);
  EXPECT_FALSE(file_exists(dir / "b/k3.pw_z"));
  // Told otherwise, the resumed run saves text; the counts file stays, unrecorded.
  cli_ok({"train", "--resume", "b", "-n", "1", "-q", "--model-format", "text"}, dir);
  EXPECT_TRUE(file_exists(dir / "b/k3.pw_z"));
  EXPECT_EQ(nlohmann::json::parse(read_file(dir / "b/model.json"))["format_version"], 2);
  // The old k3.counts still lies beside the text files. The reader has to go by what model.json
  // records and not by which files it finds.
  cli_ok({"summary", "--model-dir", "b"}, dir);
}

TEST(CliModelFormat, ExportNeverWritesOverTheModelsFiles) {
  TempDir dir;
  write_file(dir / "c.ids", planted_text(40, 30, 3));
  cli_ok({"train", "--corpus", "c.ids", "--model-dir", "m", "-k", "2", "-n", "1", "--seed", "1", "-q"},
         dir);
  const std::string before = read_file(dir / "m/k2.pw_z");
  // Source and target directory are the same, so the exported k2.pz would land on the model's own.
  // The command has to stop with status 2 before it writes anything.
  RunResult r = run_cli({"export", "--model-dir", "m", "-o", "m"}, dir);
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("the p(z) file and the exported k2.pz name the same file"), std::string::npos)
      << r.err;
  EXPECT_EQ(read_file(dir / "m/k2.pw_z"), before);
  // A model that cannot be read gives status 1, not 2, and the output directory must not be left
  // behind.
  r = run_cli({"export", "--model-dir", "nowhere", "-o", "x"}, dir);
  EXPECT_EQ(r.status, 1);
  EXPECT_FALSE(fs::exists(dir / "x"));
}

// The API saves as train does: binary above the threshold, and a model
// loaded from that form saves the same bytes again.
TEST(ApiModelFormat, LargeModelsSaveBinaryAndReloadExactly) {
  TempDir dir;
  btm::FitSettings s;
  // 1100 x 4000 is 4400000 against a limit of 4194304. Lowering either number below the limit
  // would turn the save into text and fail the file checks.
  s.n_topics = 1100;  // 1100 x 4000 values: above 2^22
  s.vocab_size = 4000;
  s.n_iter = 1;
  s.seed = 4;
  s.n_threads = 2;
  // Id 3999 is the last one that a vocabulary of 4000 allows.
  std::vector<std::vector<int>> ids = {{0, 1, 2, 3999}, {5, 6, 7}, {1, 2, 3, 4}};
  btm::Model fitted, loaded, again;
  ASSERT_TRUE(btm::Model::fit(btm::Documents::of_ids(ids), s, {}, fitted).is_ok());
  ASSERT_TRUE(fitted.save(dir / "m").is_ok());
  EXPECT_TRUE(file_exists(dir / "m/k1100.counts"));
  EXPECT_FALSE(file_exists(dir / "m/k1100.pw_z"));
  base::Status st = btm::Model::load(dir / "m", loaded);
  ASSERT_TRUE(st.is_ok()) << st.message();
  // The loop indexes both arrays by the same i, so equal sizes are a condition for going on.
  ASSERT_EQ(loaded.topic_word().size(), fitted.topic_word().size());
  // The fitted model holds unrounded values and the loaded one those that survive the text form,
  // hence read_back on the expected side. The step of 997 samples about 4400 of the 4.4 million
  // values, and as it shares no factor with 4000 it moves through different words from topic to
  // topic.
  for (size_t i = 0; i < fitted.topic_word().size(); i += 997)
    EXPECT_EQ(loaded.topic_word()[i], num_text::read_back(fitted.topic_word()[i])) << i;
  // The loaded model has to keep its counts, since the binary form is written from them and not
  // from the rounded probabilities.
  ASSERT_TRUE(loaded.save(dir / "m2").is_ok());
  EXPECT_EQ(read_file(dir / "m2/k1100.counts"), read_file(dir / "m/k1100.counts"));
  EXPECT_EQ(read_file(dir / "m2/k1100.pz"), read_file(dir / "m/k1100.pz"));
}

}  // namespace
