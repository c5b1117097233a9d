/*
 * Infers p(z|d) for each document and writes the rows to one output, with the work split over the
 * ranks of a cluster. The options end up in InferOptions, run_infer starts the cluster, and
 * infer_on does the rest on each rank: it compares settings, loads the model, opens the rank's
 * share of the documents and streams them in blocks through the inferencer to rank 0's file.
 * Failures that may strike one rank alone go through cluster.agree or cluster.from_leader before
 * the code branches on them, so that the ranks leave or go on together. Keep that order when
 * adding steps.
 */
#include "cli/cmd_infer.h"

#include <algorithm>
#include <climits>
#include <future>
#include <iostream>

#include "cli/doc_source.h"
#include "cli/doc_topics.h"
#include "cli/model_options.h"
#include "cli/option_checks.h"
#include "dist/cluster.h"
#include "engine/count_model.h"
#include "engine/inferencer.h"
#include "store/corpus_reader.h"
#include "store/dir_commit.h"
#include "store/file_identity.h"
#include "store/input_file.h"
#include "store/model_dir.h"
#include "store/output_file.h"
#include "text/model_vocab.h"
#include "text/text_ids.h"

namespace btm_cli {

namespace {

// Applies when --top-topics is absent, which InferOptions holds as 0; the 0 also lets infer_on
// tell an omitted option from one given with matrix.
constexpr int kDefaultTopTopics = 3;
// The documents read and inferred at a time: at most this many, holding at
// most this many ids.
constexpr size_t kBlockDocs = 1 << 16;
// Tested before a document is read, so the last one is still taken whole: a block of 16777215 ids
// accepts a document of 500 and ends with 16777715.
constexpr size_t kBlockIds = 1 << 24;

const char kFooter[] =
    "Layouts (--format):\n"
    "  matrix  one line per document: its K values of p(z|d), each followed by a space (btm's\n"
    "          k<K>.pz_d). In mix the product over a long document's words can underflow or\n"
    "          overflow: nan in some or all of its values.\n"
    "  tsv     a header \"doc<TAB>topic_1<TAB>p_1<TAB>topic_2<TAB>p_2...<TAB>words\", then per\n"
    "          document its 0-based line number, its --top-topics most probable topics with\n"
    "          p(z|d) and the number of its known words\n"
    "  jsonl   per document {\"doc\":0,\"words\":7,\"topics\":[{\"topic\":3,\"p\":0.61},...]}\n"
    "  A document without words (an empty line; with --input, a line of unknown words only)\n"
    "  has no terms to infer from: it gets p(z), in every mode and layout (its words: 0), and\n"
    "  such documents are counted on standard error (unless --quiet).\n"
    "  In tsv and jsonl topics come by descending p(z|d), equal values by lower topic number,\n"
    "  values with 6 significant digits; a document with values that are not finite has no\n"
    "  topics (empty fields in tsv, \"topics\":[] in jsonl), never nan.\n"
    "With --input, each line of text is split by the tokenizer of btm-cli index (see index\n"
    "--help) and mapped through the model's vocabulary; unknown words are dropped, as index\n"
    "--vocab drops them.";

// The output when --output is not given: k<K>.pz_d in the model directory,
// with the layout's extension for tsv and jsonl.
std::string default_output(const InferOptions& o, const store::ModelMeta& meta) {
  DocFormat format = DocFormat::matrix;
  parse_doc_format(o.format, format);  // --format took only the formats' names
  // With 20 topics, matrix gives k20.pz_d and tsv gives k20.pz_d.tsv, so runs in different layouts
  // do not replace each other's default output.
  const std::string ext = format == DocFormat::matrix ? "pz_d"
                                                      : std::string("pz_d.") + doc_format_name(format);
  return store::in_dir(o.model_dir, store::per_topics_name(meta.topics, ext));
}

}  // namespace

// Binds the options to the fields of o by reference, so o must live until parsing is over. The
// checks here look at single values; whether options fit together is decided in infer_on.
void add_infer_options(CLI::App& app, InferOptions& o) {
  app.footer(kFooter);
  add_model_dir_option(app, o.model_dir);
  app.add_option("--corpus", o.corpus,
                 "word ids, one document per line (- for standard input); this or --input is "
                 "required")
      ->type_name("FILE");
  // Kept for the needs() of --vocab below: only raw text is mapped through a vocabulary, so
  // --vocab beside --corpus alone is refused by the parser.
  auto* input = app.add_option("--input", o.input,
                               "raw text, one document per line (- for standard input), read with "
                               "the model's tokenizer settings and vocabulary")
                    ->type_name("FILE");
  app.add_option("--vocab", o.vocab,
                 "the vocabulary of a model saved without one (a model that holds one takes only "
                 "the same words)")
      ->type_name("FILE")
      ->needs(input);
  app.add_option("--mode", o.mode,
                 "sum_b: sum of the terms' topic posteriors; sub_w: sum of the words' posteriors; "
                 "mix: p(z) times the scaled word likelihoods; em: the document's own mixture fitted to "
                 "its terms")
      ->capture_default_str()
      ->check(infer_modes());
  app.add_option("--format", o.format,
                 "matrix: K values per document; tsv or jsonl: each document's top topics "
                 "(layouts below)")
      ->capture_default_str()
      ->check(CLI::IsMember({doc_format_name(DocFormat::matrix), doc_format_name(DocFormat::tsv),
                             doc_format_name(DocFormat::jsonl)}));
  // The default is written into the help text by hand, because the field holds 0 for "not given"
  // and capturing it would show 0. The range starts at 1, so no user value can be mistaken for
  // that mark.
  app.add_option("--top-topics", o.top_topics,
                 "topics per document in tsv and jsonl (more than K: K) [default: 3]")
      ->type_name("N")
      ->check(CLI::Range(1, INT_MAX));
  app.add_option("--output,-o", o.output,
                 "output file, - for standard output [default: MODEL_DIR/k<K>.pz_d, "
                 "k<K>.pz_d.tsv or k<K>.pz_d.jsonl]")
      ->type_name("FILE");
  app.add_option("--threads", o.threads, "inference threads (the output is the same for any count)")
      ->capture_default_str()
      ->check(CLI::Range(1, base::kMaxThreads));
  app.add_flag(
      "--quiet,-q", o.quiet,
      "no summary of the unknown words of --input, nor of the documents without words, on standard error");
}

namespace {

// Runs once on each rank. Settings, paths, model and vocabulary are checked before the output is
// opened, and the output is committed only after all ranks have read their documents without
// error.
base::Status infer_on(const InferOptions& o, dist::Cluster& cluster) {
  // What decides the rows, the same on every rank (--threads and --quiet
  // do not change them).
  base::Status same = cluster.same_settings(o.model_dir + '\n' + o.corpus + '\n' + o.input + '\n' +
                                            o.vocab + '\n' + o.format + ' ' + std::to_string(o.top_topics) +
                                            ' ' + o.mode + '\n' + o.output);
  if (!same.is_ok()) return same;
  // The usage checks that follow return without an agreement between ranks: they depend only on
  // settings just found equal, so each rank reaches the same verdict.
  kernel::InferMode mode;
  if (!kernel::parse_infer_mode(o.mode, mode))
    return base::Status::usage("--mode must be " + kernel::infer_mode_list() + ", not " + o.mode);
  DocFormat format;
  if (!parse_doc_format(o.format, format))
    return base::Status::usage("--format must be matrix, tsv or jsonl, not " + o.format);
  // True when neither is given and also when both are, so exactly one source remains.
  if (o.corpus.empty() == o.input.empty())
    return base::Status::usage("give either --corpus FILE (word ids) or --input FILE (raw text)");
  // A matrix row holds all K values, so a number of top topics would have no effect there.
  if (format == DocFormat::matrix && o.top_topics != 0)
    return base::Status::usage("--top-topics applies to --format tsv and jsonl, not matrix");
  store::ModelMeta meta;
  base::Status st = cluster.leader_first([&] { return store::read_meta(o.model_dir, meta); });
  if (!st.is_ok()) return st;
  // model.json records the model files' lengths and hashes: the same
  // model.json on every rank (checked against its files as they load) is
  // the same model.
  st = cluster.same_text(
      store::meta_text(meta),
      base::Status::data("the ranks see different models at " + o.model_dir +
                         " (their model.json differ); every rank must read the same model"));
  if (!st.is_ok()) return st;
  const std::string path = o.output.empty() ? default_output(o, meta) : o.output;
  // Each path goes with the name a message can use for it. The list holds inputs, model files and
  // output together, so that a clash is found before opening the output could overwrite one of the
  // others.
  std::vector<store::NamedFile> files = {
      {"--corpus", o.corpus}, {"--input", o.input}, {"--vocab", o.vocab}};
  for (store::NamedFile& f : store::model_dir_files(o.model_dir, meta.topics, false)) files.push_back(f);
  // The true marks a path that is written, not read. A default path is called "the output", since
  // the user gave no --output to correct.
  files.push_back({o.output.empty() ? "the output" : "--output", path, true});
  st = store::check_distinct(files);
  if (st.is_ok()) st = store::check_outputs_outside_models(files);
  // Text split by another rule than the model's would not give its words.
  if (st.is_ok() && !o.input.empty()) {
    text::TokenizerFault fault;
    st = text::check_tokenizer_settings(meta.tokenizer, store::meta_path(o.model_dir) + ": ", &fault);
    // These two faults have a way out, because ids given with --corpus bypass the tokenizer. Other
    // faults keep their message as it is.
    if (fault == text::TokenizerFault::rule_version)
      st = base::Status::data(st.message() +
                              "; index the text with the btm-cli that trained the model and use --corpus");
    else if (fault == text::TokenizerFault::lowercase)
      st = base::Status::data(st.message() + "; index the text as the model's was and use --corpus");
  }
  kernel::WordRows model;  // as inference reads it: no topic-major copy
  if (st.is_ok()) st = store::load_word_rows(o.model_dir, meta, model);
  // A model without a recorded background share counts as 0. This has to happen before the model
  // is moved into the inferencer.
  if (st.is_ok()) engine::CountModel::mix_background(model, meta.background_share.value_or(0));
  text::Vocabulary vocab;
  if (st.is_ok() && !o.input.empty()) st = model_vocabulary_for(o.model_dir, meta, o.vocab, vocab);
  // A file can be missing or unreadable on one rank only; here the others learn of it and stop
  // too.
  st = cluster.agree(st);
  if (!st.is_ok()) return st;
  // The documents stream through in blocks: memory does not grow with
  // their number.
  const store::IdBound bound{meta.vocab_size, store::meta_path(o.model_dir)};
  const std::string vocab_name =
      o.vocab.empty() ? store::model_file_path(o.model_dir, store::ModelFile::vocab, meta.topics) : o.vocab;
  DocSource source;
  // The opening is passed in as a callback, so that the cluster can pick this rank's share of the
  // lines while DocSource reads it like any other input.
  st = o.input.empty()
           ? source.open_ids(
                 [&](store::CorpusReader& r) { return cluster.open_corpus_share(r, o.corpus, bound); },
                 o.corpus)
           : source.open_text([&](store::InputFile& in) { return cluster.open_share(in, o.input); }, vocab,
                              vocab_name, bound, o.model_dir, meta);
  if (!st.is_ok()) return st;
  // The place of this rank's first document in the whole corpus, needed again below to number the
  // rows.
  const size_t first = static_cast<size_t>(cluster.first_doc());
  source.number_from(first);
  // Ids beside a record of other words than the model's are refused when
  // the record is theirs, which their digest tells: then they are read once
  // before any row is written (rows on standard output cannot be taken back).
  bool other_words = false;
  if (o.input.empty())
    st = cluster.agree(ids_may_be_of_other_words(o.model_dir, meta, o.corpus, other_words));
  // If one rank suspects other words, all of them make the extra pass, since the agreements within
  // it take part on every rank.
  other_words = cluster.max(other_words ? 1 : 0) > 0;
  if (st.is_ok() && other_words) {
    // A separate source, so that the one above still stands at its first document when the rows
    // are made.
    DocSource ids;
    st = ids.open_ids([&](store::CorpusReader& r) { return cluster.open_corpus_share(r, o.corpus, bound); },
                      o.corpus);
    ids.number_from(first);
    std::vector<int> ws;
    // The ids are dropped: reading to the end is enough to check them and to complete the digest
    // of this share.
    while (st.is_ok() && ids.next(ws, st)) {
    }
    st = cluster.agree(st);
    const uint64_t digest = cluster.digest_of_shares(ids.digest());
    if (st.is_ok()) st = cluster.agree(check_ids_for_model(o.model_dir, meta, "", o.corpus, digest));
  }
  if (!st.is_ok()) return st;
  // Rank 0 writes the one output, the rows of every rank in rank order.
  store::OutputFile out;
  // The other ranks open nothing but take over the result, so they do not start inferring for an
  // output that could not be opened.
  if (cluster.leader()) st = out.open(path);
  st = cluster.from_leader(st);
  if (!st.is_ok()) return st;
  // With 5 topics, --top-topics 8 gives 5 and no option gives 3; with 2 topics the default shrinks
  // to 2.
  const int top = std::min(o.top_topics > 0 ? o.top_topics : kDefaultTopTopics, meta.topics);
  if (cluster.leader()) out.stream() << doc_topics_header(format, top);
  engine::Inferencer inferencer(std::move(model), mode, meta.window);
  const engine::DocFormatter rows = doc_topics_formatter(format, top);
  base::Status read = base::Status::ok();
  long long docs = 0, empty = 0;
  // The result tells only whether the rows were inferred and written. A read error travels in read
  // instead and is agreed on afterwards.
  const bool written = cluster.gather_rows(
      [&](std::ostream& os) {
        // The next block is read while this one is inferred.
        auto read_block = [&] {
          // Runs on a second thread while this one infers. During that time source, read and empty
          // belong to it, and docs to the inferring thread; next.get() hands them back. Touching
          // them in between would be a data race.
          kernel::Corpus block;
          std::vector<int> ws;
          size_t ids = 0;
          // The limits come before source.next because a document once read must enter this block;
          // tested afterwards, they would lose it.
          while (block.docs() < kBlockDocs && ids < kBlockIds && source.next(ws, read)) {
            block.add_doc(ws);
            ids += ws.size();
            // Adds 1 for a document without words. It stays in the block all the same, since it
            // gets a row and a number like the others.
            empty += ws.empty();
          }
          return block;
        };
        kernel::Corpus block = read_block();
        bool ok = true;
        // An empty block ends the loop, at the end of the input or after a read error. Documents
        // read before the error are still inferred, but no further block is started, and the
        // status agreed below prevents the commit.
        while (ok && block.docs() > 0) {
          std::future<kernel::Corpus> next;
          if (read.is_ok()) next = std::async(std::launch::async, read_block);
          // Documents are numbered in the whole corpus.
          const size_t at = first + static_cast<size_t>(docs);
          ok = inferencer.infer_to(
              block, o.threads,
              [&rows, at](const engine::DocPosterior& d, std::string& text) {
                // The inferencer counts from the start of the block. With first at 1000 and 65536
                // documents done, document 2 of the block becomes 66538. That is why docs grows
                // only after infer_to returns.
                engine::DocPosterior global = d;
                global.doc += at;
                rows(global, text);
              },
              os);
          docs += static_cast<long long>(block.docs());
          block = next.valid() ? next.get() : kernel::Corpus();
        }
        return ok;
      },
      cluster.leader() ? &out.stream() : nullptr);
  st = cluster.agree(read);
  if (st.is_ok() && cluster.leader()) {
    if (!written) {
      // The stream's own error says more, so it comes first; the general message covers a failure
      // that left no trace there.
      st = out.write_status();
      if (st.is_ok()) st = base::Status::data("cannot write " + path);
    } else {
      st = out.commit();
    }
  }
  st = cluster.from_leader(st);
  if (!st.is_ok()) return st;
  // What was read, from all ranks. The distinct unknown words are counted
  // by one process only: the ranks' sets of them may overlap.
  docs = cluster.sum(docs);
  empty = cluster.sum(empty);
  if (const text::TextIds* text = source.text()) {
    // Summed before --quiet and the rank are looked at: every rank has to take part in a sum, and
    // --quiet may differ between them.
    const long long tokens = cluster.sum(text->tokens()), unknown = cluster.sum(text->unknown());
    if (!o.quiet && cluster.leader())
      std::cerr << "btm-cli infer: " << docs << " documents, " << tokens << " tokens, dropped " << unknown
                << " tokens"
                << (cluster.ranks() == 1 ? " of " + std::to_string(text->unknown_words()) + " words" : "")
                << " not in " << vocab_name << "\n";
  }
  if (empty > 0 && !o.quiet && cluster.leader())
    std::cerr << "btm-cli infer: " << empty << (empty == 1 ? " document has" : " documents have")
              << " no known word: given p(z)\n";
  return base::Status::ok();
}

}  // namespace

base::Status run_infer(const InferOptions& o) {
  return dist::run_on_cluster("infer", [&o](dist::Cluster& cluster) { return infer_on(o, cluster); });
}

}  // namespace btm_cli
