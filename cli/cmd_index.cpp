/*
 * Turns text, one document per line, into lines of word ids, either building a vocabulary from
 * that text or applying an existing one. run_index checks the options and paths, clears leftovers,
 * then calls build_and_write when --vocab is empty and apply_vocab otherwise. Building holds the
 * tokens in a draft, since the ids depend on totals over all documents; applying maps line by
 * line. Both routes digest the ids as they write them, put the digest in a record beside a corpus
 * file, and publish their finished outputs together at the end.
 */
#include "cli/cmd_index.h"

#include <climits>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <string>
#include <unordered_map>
#include <vector>

#include "api/run_meta.h"
#include "cli/option_checks.h"
#include "store/atomic_file.h"
#include "store/checksum.h"
#include "store/corpus_digest.h"
#include "store/file_group.h"
#include "store/file_identity.h"
#include "store/input_file.h"
#include "store/model_files.h"
#include "store/output_file.h"
#include "text/corpus_source.h"
#include "text/index_settings.h"
#include "text/stop_words.h"
#include "text/text_ids.h"
#include "text/tokenizer.h"
#include "text/vocab_builder.h"
#include "text/vocabulary.h"

namespace btm_cli {

namespace {

// Building sets short_, stop and rare; applying sets unknown and unknown_words. The fields of the
// other route stay 0, and the summary prints the set that matches.
struct IndexCounts {
  long long docs = 0;
  long long tokens = 0;   // all tokens of the text
  long long kept = 0;     // tokens written as ids
  long long short_ = 0;   // below --min-length
  long long stop = 0;     // stop words
  long long rare = 0;     // below --min-count, outside --min-df..--max-df or beyond --max-vocab
  long long unknown = 0;  // not in an applied vocabulary
  long long unknown_words = 0;
};

// Reads the text into `d`, one document per line.
base::Status read_draft(store::InputFile& in, text::VocabBuilder& d, IndexCounts& c) {
  text::Tokenizer tokenizer;
  std::vector<std::string> tokens;
  std::string line;
  // A failed read also ends the loop, so in.failed is asked after it.
  while (in.next_line(line)) {
    tokenizer.split(line, tokens);
    d.add_doc(tokens);
  }
  c.docs = d.docs();
  c.tokens = d.all_tokens();
  c.short_ = d.short_tokens();
  c.stop = d.stop_tokens();
  if (in.failed()) return in.read_status();
  return base::Status::ok();
}

// The draft keeps its tokens in one flat list, with ends marking where each document stops. With
// tokens 0 1 2 1, ends 2 and 4, and new_id {0, -1, 1}, the first document is written as 0 and the
// second as 1; both uses of word 1 are dropped, so kept and rare each grow by 2.
void write_draft(const text::VocabBuilder& d, const std::vector<int>& new_id, std::ostream& out,
                 IndexCounts& c, store::CorpusDigest& digest) {
  size_t begin = 0;
  std::vector<int> ids;
  for (size_t end : d.ends()) {
    ids.clear();
    for (size_t i = begin; i < end; ++i) {
      int id = new_id[d.tokens()[i]];
      if (id < 0) {
        ++c.rare;
        continue;
      }
      // The separator depends on the ids kept so far, not on i, so a dropped first word leaves no
      // leading space.
      out << (ids.empty() ? "" : " ") << id;
      ids.push_back(id);
      ++c.kept;
    }
    // A document with no word left still gets its empty line, so line n of the corpus stays line n
    // of the text.
    out << '\n';
    digest.add(ids.data(), ids.size());
    begin = end;
  }
}

// Opens the record of which vocabulary makes the ids, beside a corpus file
// (none for standard output).
base::Status open_source(const IndexOptions& o, const store::OutputFile& corpus,
                         store::AtomicFile& source) {
  // Standard output has no path to put a record beside; source then stays unopened and outputs_of
  // leaves it out.
  return corpus.is_stdout() ? base::Status::ok() : source.open(text::corpus_source_path(o.corpus));
}

// Writes and finishes the record for ids of `digest` made with `vocab`
// (the file `vocab_path`).
base::Status finish_source(const store::OutputFile& corpus, const std::string& vocab_path,
                           const text::Vocabulary& vocab, const store::CorpusDigest& digest,
                           store::AtomicFile& source) {
  if (corpus.is_stdout()) return base::Status::ok();
  // The path is made absolute so that the record still names the file when read from another
  // directory. The two digests tie the record to the words and the ids themselves, not just to a
  // file name.
  text::CorpusSource record{store::absolute_path(vocab_path), static_cast<long long>(vocab.size()),
                            store::hex64(text::words_digest(vocab)), store::hex64(digest.value())};
  source.stream() << record.json() << '\n';
  return source.finish();
}

// The files to publish together: the corpus's record and the corpus when
// the corpus is a file, then `more`. In that order a kill between two
// renames never passes unseen: before the ids, the new record is not the
// record of the ids beside it, and is left aside; after them, the ids stand
// beside the earlier vocabulary with a record of the new one, and are
// refused with it.
std::vector<store::AtomicFile*> outputs_of(store::OutputFile& corpus, store::AtomicFile& source,
                                           std::vector<store::AtomicFile*> more) {
  // Without a corpus file, more is returned as it is, so the vocabulary and its settings are still
  // published when the ids go to standard output.
  if (corpus.file()) more.insert(more.begin(), {&source, corpus.file()});
  return more;
}

// docs must be final, so this is called after read_draft has counted the text.
text::IndexSettings settings_of(const IndexOptions& o, const text::StopWords& stop, long long docs) {
  return btm::index_record(o.rules, stop.size(), store::absolute_path(o.input), docs);
}

// Builds the vocabulary from the input and writes the ids, their record, the vocabulary and its
// settings. The text is read to its end before any output is opened, so a failed read touches none
// of them.
base::Status build_and_write(const IndexOptions& o, const text::DocLimit& max_df_limit, IndexCounts& c,
                             size_t& vocab_size) {
  text::StopWords stop;
  base::Status st = text::StopWords::from_options(o.rules.no_default_stopwords, o.rules.stopwords_file,
                                                  stop)
                        .prefixed("--stopwords: ");
  store::InputFile in;
  if (st.is_ok()) st = in.open(o.input);
  text::VocabBuilder draft(stop, o.rules.min_length);
  if (st.is_ok()) st = read_draft(in, draft, c);
  if (!st.is_ok()) return st;
  // Filled by build and indexed by the draft's id of a word: it holds the final id, or a negative
  // number for a word left out.
  std::vector<int> new_id;
  text::Vocabulary vocab = draft.build(o.rules.min_count, o.rules.min_df, max_df_limit,
                                       static_cast<size_t>(o.rules.max_vocab), new_id);
  vocab_size = vocab.size();
  store::OutputFile corpus;
  store::AtomicFile source, vocab_file, settings_file;
  st = corpus.open(o.corpus);
  if (st.is_ok()) st = open_source(o, corpus, source);
  if (st.is_ok()) st = vocab_file.open(o.vocab_out);
  if (st.is_ok()) st = settings_file.open(text::index_settings_path(o.vocab_out));
  if (!st.is_ok()) return st;
  store::CorpusDigest digest;
  // Must run before finish_source, which stores the digest's value: a record finished earlier
  // would not describe these ids.
  write_draft(draft, new_id, corpus.stream(), c, digest);
  vocab.write(vocab_file.stream());
  settings_file.stream() << settings_of(o, stop, c.docs).json() << '\n';
  st = vocab_file.finish();
  if (st.is_ok()) st = settings_file.finish();
  if (st.is_ok()) st = finish_source(corpus, o.vocab_out, vocab, digest, source);
  if (st.is_ok()) st = corpus.finish();
  if (!st.is_ok()) return st;
  // All replace their earlier files together or not at all: ids never
  // stand beside the vocabulary of another run. The settings go before the
  // vocabulary, so that a kill between the renames never leaves a
  // vocabulary without any.
  return store::publish_together(outputs_of(corpus, source, {&settings_file, &vocab_file}));
}

// Maps each line through an existing vocabulary as it is read.
base::Status apply_vocab(const IndexOptions& o, IndexCounts& c, size_t& vocab_size) {
  text::Vocabulary vocab;
  base::Status st = text::Vocabulary::read(o.vocab, vocab);
  // Text split by another rule than the vocabulary's would not give its words.
  std::string settings;
  // Checked before the input and outputs are opened, so a vocabulary made under another tokenizer
  // rule stops the run early.
  if (st.is_ok()) st = text::read_index_settings(o.vocab, settings);
  if (st.is_ok()) st = text::check_tokenizer_settings(settings, text::index_settings_path(o.vocab) + ": ");
  store::InputFile in;
  store::OutputFile out;
  store::AtomicFile source;
  if (st.is_ok()) st = in.open(o.input);
  if (st.is_ok()) st = out.open(o.corpus);
  if (st.is_ok()) st = open_source(o, out, source);
  if (!st.is_ok()) return st;
  vocab_size = vocab.size();
  text::TextIds text(vocab);
  store::CorpusDigest digest;
  std::vector<int> ids;
  std::string line;
  while (in.next_line(line)) {
    text.map(line, ids);
    for (size_t i = 0; i < ids.size(); ++i) out.stream() << (i ? " " : "") << ids[i];
    out.stream() << '\n';
    // Fed one document at a time, as write_draft does, so that both routes digest the same ids
    // alike.
    digest.add(ids.data(), ids.size());
    ++c.docs;
  }
  // TextIds keeps totals over all the map calls, so they are read once, after the loop. Kept is
  // what remains: 10 tokens with 3 unknown give 7.
  c.tokens = text.tokens();
  c.unknown = text.unknown();
  c.kept = c.tokens - c.unknown;
  c.unknown_words = text.unknown_words();
  // Returns before the record is finished or anything is published, so a partly read text does not
  // replace an earlier corpus file.
  if (in.failed()) return in.read_status();
  st = finish_source(out, o.vocab, vocab, digest, source);
  if (st.is_ok()) st = out.finish();
  if (!st.is_ok()) return st;
  // The vocabulary was only read here, so the record and the corpus are all there is to publish;
  // for standard output the list is empty.
  return store::publish_together(outputs_of(out, source, {}));
}

// Goes to standard error, because standard output may be carrying the ids.
void print_summary(const IndexOptions& o, const IndexCounts& c, size_t vocab_size) {
  std::cerr << "btm-cli index: " << c.docs << " documents, " << c.tokens << " tokens, " << c.kept
            << " kept as ids of " << vocab_size << " words\n";
  if (o.vocab.empty())
    std::cerr << "btm-cli index: dropped " << c.stop << " stop words, " << c.short_ << " shorter than "
              << o.rules.min_length << " characters, " << c.rare
              << " of rare or too common words (--min-count " << o.rules.min_count << ", --min-df "
              << o.rules.min_df << ", --max-df " << (o.rules.max_df.empty() ? "1.0" : o.rules.max_df)
              << ", --max-vocab " << o.rules.max_vocab << ")\n";
  else
    std::cerr << "btm-cli index: dropped " << c.unknown << " tokens of " << c.unknown_words
              << " words not in " << o.vocab << "\n";
}

}  // namespace

// The rules that shape a vocabulary exclude --vocab, whose words are already settled. --input and
// --corpus are checked in run_index instead of being marked required here, because
// --print-stopwords works without them.
void add_index_options(CLI::App& app, IndexOptions& o) {
  app.footer(text::Tokenizer::kRule);
  app.add_option("--input", o.input, "text, one document per line (- for standard input); required")
      ->type_name("FILE");
  app.add_option("--corpus", o.corpus,
                 "word ids out, one line per input line (- for standard output); required")
      ->type_name("FILE");
  auto* out = app.add_option("--vocab-out", o.vocab_out, "build the vocabulary and write it here")
                  ->type_name("FILE");
  auto* in = app.add_option("--vocab", o.vocab,
                            "read this vocabulary and apply it instead (unknown words are dropped)")
                 ->type_name("FILE")
                 ->excludes(out);
  out->excludes(in);
  app.add_option("--min-length", o.rules.min_length, "shortest token kept, in characters")
      ->capture_default_str()
      ->check(CLI::Range(1, 1000000))
      ->excludes(in);
  app.add_option("--min-count", o.rules.min_count, "fewest occurrences of a word kept")
      ->capture_default_str()
      ->check(CLI::Range(1LL, LLONG_MAX))
      ->excludes(in);
  // The upper bound is INT_MAX because word ids are held as int.
  app.add_option("--max-vocab", o.rules.max_vocab, "most words kept, the most frequent (0: no limit)")
      ->capture_default_str()
      ->check(CLI::Range(0LL, static_cast<long long>(INT_MAX)))
      ->excludes(in);
  app.add_option("--min-df", o.rules.min_df, "fewest documents that must hold a word kept")
      ->capture_default_str()
      ->check(CLI::Range(1LL, LLONG_MAX))
      ->excludes(in);
  app.add_option("--max-df", o.rules.max_df,
                 "most documents that may hold a word kept: a count, or a share in (0, 1] such as 0.5 "
                 "[default: 1.0, no limit]")
      ->type_name("X")
      // Left out means no limit; an empty value given is a mistake.
      ->check([](const std::string& text) -> std::string {
        // A CLI11 check returns its error text; an empty string means that the value passed.
        return text.empty() ? "needs a count or a share, not an empty value" : "";
      })
      ->excludes(in);
  app.add_option("--stopwords", o.rules.stopwords_file,
                 "a file of stop words, left out besides the built-in English list")
      ->type_name("FILE")
      ->excludes(in);
  app.add_flag("--no-default-stopwords", o.rules.no_default_stopwords,
               "leave out only the words of --stopwords, not the built-in list")
      ->excludes(in);
  app.add_flag("--print-stopwords", o.print_stopwords,
               "print the stop words in use, one per line, and exit");
  app.add_flag("--quiet,-q", o.quiet, "no summary on standard error");
}

base::Status run_index(const IndexOptions& o) {
  // Handled before the required options are checked, so it needs neither --input nor --corpus.
  if (o.print_stopwords) {
    text::StopWords stop;
    base::Status st = text::StopWords::from_options(o.rules.no_default_stopwords, o.rules.stopwords_file,
                                                    stop)
                          .prefixed("--stopwords: ");
    if (!st.is_ok()) return st;
    for (const std::string& w : stop.sorted()) std::cout << w << '\n';
    std::cout.flush();
    return std::cout ? base::Status::ok() : base::Status::data("cannot write to standard output");
  }
  if (o.input.empty()) return base::Status::usage("--input is required");
  if (o.corpus.empty()) return base::Status::usage("--corpus is required");
  text::DocLimit limit;
  base::Status df = text::parse_max_df(o.rules.max_df, limit);
  if (!df.is_ok()) return df;
  if (o.vocab.empty() && o.vocab_out.empty())
    return base::Status::usage("give --vocab-out FILE to build a vocabulary or --vocab FILE to apply one");
  // The settings file is named after the vocabulary file, so a real file name is needed for both.
  if (o.vocab_out == "-")
    return base::Status::usage("--vocab-out needs a file name (standard output is not a vocabulary file)");
  // Lists the files named by the options and also those derived from them, since a derived name
  // could be another option's file. The true marks an output. An option not in use gives an empty
  // path, as does the record of a corpus on standard output.
  const std::vector<store::NamedFile> files = {
      {"--input", o.input},
      {"--stopwords", text::StopWords::names_file(o.rules.stopwords_file) ? o.rules.stopwords_file : ""},
      {"--vocab", o.vocab},
      {"--vocab's settings", o.vocab.empty() ? "" : text::index_settings_path(o.vocab)},
      {"--corpus", o.corpus, true},
      {"--corpus's record", o.corpus == "-" ? "" : text::corpus_source_path(o.corpus), true},
      {"--vocab-out", o.vocab_out, true},
      {"--vocab-out's settings", o.vocab_out.empty() ? "" : text::index_settings_path(o.vocab_out), true}};
  base::Status clash = store::check_distinct(files);
  if (clash.is_ok()) clash = store::check_outputs_outside_models(files);
  if (!clash.is_ok()) return clash;
  // What a run killed between its renames kept of the earlier outputs.
  if (o.corpus != "-") {
    // Removal waits until the path checks have passed, so a run refused over its paths deletes
    // nothing.
    store::remove_kept_files(o.corpus);
    store::remove_kept_files(text::corpus_source_path(o.corpus));
  }
  if (!o.vocab_out.empty()) {
    store::remove_kept_files(o.vocab_out);
    store::remove_kept_files(text::index_settings_path(o.vocab_out));
  }
  IndexCounts c;
  size_t vocab_size = 0;
  base::Status st = o.vocab.empty() ? build_and_write(o, limit, c, vocab_size)
                                    : apply_vocab(o, c, vocab_size);
  // Comes after publishing, so a summary is printed only for a run whose outputs are in place.
  if (st.is_ok() && !o.quiet) print_summary(o, c, vocab_size);
  return st;
}

}  // namespace btm_cli
