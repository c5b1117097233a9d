/*
 * Implements Cluster on MPI, so that several processes train or infer over one corpus file. Each
 * rank finds its byte range and the lines before it, and outcomes are agreed after each step.
 * Sampler state and rows travel between rank 0 and the others as chunked streams. Most methods are
 * collective: the ranks must call them in the same order, even after a local failure, or some
 * would wait for ever. run_on_mpi_cluster wraps the whole run, and a build without MPI keeps only
 * the detection of mpirun and a refusal.
 */
#include "dist/mpi_cluster.h"

#include <cstdlib>

namespace dist {

// Open MPI's mpirun names the job's size in the environment of each process
// it starts.
bool mpi_launched() {
  // An empty value counts as unset, so such a process runs alone.
  const char* size = std::getenv("OMPI_COMM_WORLD_SIZE");
  return size && *size;
}

}  // namespace dist

#ifdef BTM_HAVE_MPI

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <vector>

#include "dist/mpi_comm.h"
#include "dist/mpi_count_exchange.h"
#include "kernel/crt_random.h"
#include "kernel/share.h"
#include "store/checksum.h"

namespace dist {

namespace {

// Message tags of the point-to-point streams to and from rank 0.
enum Tag { kStateControl = 11, kStateData = 12, kRows = 13 };

// Upper size of one chunk, 1 MiB, for the state and row streams.
const size_t kChunk = 1 << 20;

// A status as text for a broadcast: its kind, then its message.
std::string encode(const base::Status& st) {
  // One letter is enough for decode to rebuild the kind: a data error "bad line" travels as "dbad
  // line".
  const char* kind = "o";
  switch (st.kind()) {
    case base::Status::Kind::ok: kind = "o"; break;
    case base::Status::Kind::usage: kind = "u"; break;
    case base::Status::Kind::data: kind = "d"; break;
    case base::Status::Kind::memory: kind = "m"; break;
  }
  return kind + st.message();
}

// The inverse of encode. Empty text is ok, and an unknown letter falls through to a data error, so
// a failure can't turn into success.
base::Status decode(const std::string& text) {
  if (text.empty() || text[0] == 'o') return base::Status::ok();
  if (text[0] == 'u') return base::Status::usage(text.substr(1));
  if (text[0] == 'm') return base::Status::memory(text.substr(1));
  return base::Status::data(text.substr(1));
}

// Decimal units: 2500000 gives "2.50 MB".
std::string byte_text(double bytes) {
  char buf[32];
  if (bytes >= 1e9) std::snprintf(buf, sizeof buf, "%.2f GB", bytes / 1e9);
  else if (bytes >= 1e6) std::snprintf(buf, sizeof buf, "%.2f MB", bytes / 1e6);
  else if (bytes >= 1e3) std::snprintf(buf, sizeof buf, "%.1f kB", bytes / 1e3);
  else std::snprintf(buf, sizeof buf, "%.0f bytes", bytes);
  return buf;
}

// The Cluster of one rank in an MPI job. It keeps the rank's place in the corpus after a share is
// opened, and on rank 0 which ranks were asked for their state during a save.
class MpiCluster : public Cluster {
 public:
  explicit MpiCluster(const dist::Session& session) : rank_(session.rank()), ranks_(session.size()) {}

  int rank() const override { return rank_; }
  int ranks() const override { return ranks_; }

  base::Status agree(const base::Status& st) override {
    // The lowest failing rank, or ranks_ when none failed. That rank is the root of the broadcast,
    // so the text the others pass is ignored. With ranks 1 and 3 of 4 failing, all return the
    // status of rank 1.
    const int first = dist::first_failing(!st.is_ok());
    if (first == ranks_) return base::Status::ok();
    return decode(dist::broadcast(rank_ == first ? encode(st) : std::string(), first));
  }

  // The status passed by other ranks is dropped, even a failure.
  base::Status from_leader(const base::Status& st) override {
    return decode(dist::broadcast(leader() ? encode(st) : std::string(), 0));
  }

  base::Status open_share(store::InputFile& in, const std::string& path) override {
    Share share;
    base::Status st = find_share(path, share);
    // lines_before lets messages give line numbers of the whole file and not of the share. A
    // failure from find_share is the same on all ranks already; agreeing once more keeps the calls
    // matched.
    if (st.is_ok()) st = in.open_share(path, share.begin, share.end, share.lines_before);
    first_doc_ = share.lines_before;
    return agree(st);
  }

  base::Status open_corpus_share(store::CorpusReader& reader, const std::string& path,
                                 const store::IdBound& bound) override {
    Share share;
    base::Status st = find_share(path, share);
    first_doc_ = share.lines_before;
    if (st.is_ok()) st = reader.open_share(path, bound, share.begin, share.end, share.lines_before);
    return agree(st);
  }

  base::Status read_corpus(const std::string& path, const store::IdBound& bound,
                           kernel::Corpus& out) override {
    // Each rank adds only the documents of its own share, so document 0 of out is document
    // first_doc() of the corpus. A bad line ends the loop through st, and agree then fails every
    // rank.
    Share share;
    base::Status st = find_share(path, share);
    first_doc_ = share.lines_before;
    store::CorpusReader reader;
    if (st.is_ok()) st = reader.open_share(path, bound, share.begin, share.end, share.lines_before);
    if (st.is_ok()) {
      std::vector<int> ws;
      while (reader.next(ws, st)) out.add_doc(ws);
    }
    return agree(st);
  }

  long long first_doc() const override { return first_doc_; }
  long long sum(long long v) override { return dist::sum(v); }
  long long max(long long v) override { return dist::max(v); }
  uint32_t shared_seed(uint32_t seed) override { return dist::broadcast(seed, 0); }
  // Ranks take negative indices, so that their seeds never coincide with
  // those of the threads (indices from 0) of the same seed.
  uint32_t rank_seed(uint32_t seed) const override {
    return rank_ == 0 ? seed : kernel::worker_seed(seed, -rank_);
  }
  engine::CountExchange* exchange() override { return &exchange_; }

  // Runs on rank 0 while the others wait in state_written. Ranks are asked one at a time and each
  // stream is taken to its end before the next begins, which gives the rank order that serve_state
  // relies on. Once out has failed no further rank is asked; state_written releases those.
  void write_state(const engine::Trainer& trainer, std::ostream& out) override {
    trainer.write_state(out);
    asked_.assign(ranks_, false);
    for (int r = 1; r < ranks_ && out; ++r) {
      const char go = 1;
      dist::send_chunk(r, kStateControl, &go, 1);
      asked_[r] = true;
      dist::receive_from(r, kStateData, [&out](const char* b, size_t n) {
        out.write(b, static_cast<std::streamsize>(n));
      });
    }
  }

  // The other half of write_state. A rank blocks here until rank 0 sends a control byte: 1 asks
  // for its state, 0 lets it pass. Rank 0 sends the 0 to every rank it hasn't asked, so each gets
  // exactly one control byte per save.
  void state_written(const engine::Trainer& trainer) override {
    if (leader()) {
      // If write_state never ran, the vector may be empty; the ranks then count as not asked.
      asked_.resize(ranks_, false);
      for (int r = 1; r < ranks_; ++r)
        if (!asked_[r]) {
          const char skip = 0;
          dist::send_chunk(r, kStateControl, &skip, 1);
        }
      // Cleared so that the next save starts with no rank asked.
      asked_.assign(ranks_, false);
      return;
    }
    const std::vector<char> control = dist::receive_chunk(0, kStateControl);
    if (control.empty() || control[0] == 0) return;
    dist::SendToRoot buf(kStateData, kChunk);
    std::ostream out(&buf);
    trainer.write_state(out);
    // The stream is flushed first so that finish() comes after the last bytes.
    out.flush();
    buf.finish();
  }

  // The state file has no use for a rank's section without its length, so every rank tells the
  // size its trainer expects. The trainers must therefore be set up on their shares before this
  // call.
  base::Status restore_state(const std::string& dir, const store::ModelMeta& saved,
                             engine::Trainer& trainer) override {
    const std::vector<long long> sizes = dist::gather_all_ll(static_cast<long long>(trainer.state_bytes()));
    base::Status st = leader() ? serve_state(dir, saved, trainer, sizes)
                               : receive_state(dir, saved, trainer);
    return agree(st);
  }

  // On ranks other than 0 the result is true in any case; whether the output was written is known
  // on rank 0 alone.
  bool gather_rows(const std::function<bool(std::ostream&)>& write, std::ostream* out) override {
    if (!leader()) {
      dist::SendToRoot buf(kRows, kChunk);
      std::ostream rows(&buf);
      write(rows);
      rows.flush();
      buf.finish();
      return true;
    }
    bool ok = write(*out);
    // The other ranks' rows are taken even after a failed write, so that
    // none of them waits for ever to send.
    for (int r = 1; r < ranks_; ++r)
      dist::receive_from(r, kRows, [&](const char* b, size_t n) {
        if (ok) ok = static_cast<bool>(out->write(b, static_cast<std::streamsize>(n)));
      });
    // The flush brings out errors in bytes still buffered, such as a full disk.
    return ok && out->flush();
  }

  // The time waited is part of the communication time. With 10 s of sweeps, 2 s of communication
  // and 0.5 s of waiting it reports 20.0%, 5.0% and 15.0%. No sums give an empty text, and a sweep
  // time of zero gives zero percentages instead of a division by zero.
  std::string exchange_summary(double sweep_seconds, int sweeps) const override {
    const dist::MpiCountExchange::Stats& s = exchange_.stats();
    if (s.sums == 0) return "";
    const double share = sweep_seconds > 0 ? 100.0 * s.seconds / sweep_seconds : 0.0;
    const double wait = sweep_seconds > 0 ? 100.0 * s.wait_seconds / sweep_seconds : 0.0;
    char buf[320];
    std::snprintf(buf, sizeof buf,
                  "%d ranks: %s exchanged per rank per sweep (%lld dense, %lld sparse sums), "
                  "communication %.1f%% of the sweep time (%d sweeps): %.1f%% waiting for the "
                  "slowest rank, %.1f%% summing",
                  ranks_, byte_text(s.bytes / static_cast<double>(s.sums)).c_str(), s.dense,
                  s.sums - s.dense, share, sweeps, wait, share - wait);
    return buf;
  }

 private:
  // A byte range with end excluded, and the number of lines in the ranges of lower ranks.
  struct Share {
    uint64_t begin = 0, end = 0;
    long long lines_before = 0;
  };

  // What tells this rank's file at `path` from another rank's (a
  // node-local copy that differs anywhere): a hash of its size and of all
  // its bytes; 62 bits, so that negating it cannot overflow. Every rank
  // reads the whole file for it, so the hash takes eight bytes a step (a
  // few GB/s, well under the cost of parsing a share); it is compared
  // within the run only and never stored.
  static long long file_mark(const std::string& path, uint64_t size) {
    // Odd, so multiplying modulo 2^64 maps different values of h to different results; a
    // difference isn't lost in this step.
    const uint64_t kMul = 0x9E3779B97F4A7C15ull;
    uint64_t h = size * kMul;
    std::ifstream in(path, std::ios::binary);
    std::vector<char> buf(1 << 20);
    while (in) {
      // The last read usually comes up short and sets the fail bit, which ends the loop; gcount()
      // still tells how many bytes arrived.
      in.read(buf.data(), static_cast<std::streamsize>(buf.size()));
      const size_t n = static_cast<size_t>(in.gcount());
      size_t i = 0;
      for (; i + 8 <= n; i += 8) {
        uint64_t w;
        // Copied because the buffer position can't simply be read as a uint64_t under the aliasing
        // rules.
        std::memcpy(&w, buf.data() + i, 8);
        h = (h ^ w) * kMul;
        h ^= h >> 31;
      }
      for (; i < n; ++i) h = (h ^ static_cast<unsigned char>(buf[i])) * kMul;
    }
    return static_cast<long long>(h >> 2);
  }

  // This rank's byte range of the file and the number of lines of the
  // ranges before it, from each rank's count of its own lines.
  base::Status find_share(const std::string& path, Share& share) {
    base::Status st = base::Status::ok();
    struct stat info;
    if (path == "-")
      st =
          base::Status::usage("a run on several processes reads its input from a file, not standard input");
    else if (::stat(path.c_str(), &info) != 0)
      st = base::Status::data("cannot open " + path + ": " + std::strerror(errno));
    else if (!S_ISREG(info.st_mode))
      st = base::Status::usage("a run on several processes reads its input from a regular file, which " +
                               path + " is not");
    // Every rank must read its share of one file: node-local copies that
    // differ would make a corpus of neither.
    st = agree(st);
    if (!st.is_ok()) return st;
    // Both steps from here need all ranks: same_everywhere is collective, which is why the outcome
    // of the checks above was agreed first.
    const long long mark = file_mark(path, static_cast<uint64_t>(info.st_size));
    if (!same_everywhere(mark))
      return base::Status::data("the ranks see different files at " + path +
                                " (their sizes or their bytes differ); every rank must "
                                "read the same corpus");
    const uint64_t size = static_cast<uint64_t>(info.st_size);
    const uint64_t ranks = static_cast<uint64_t>(ranks_), rank = static_cast<uint64_t>(rank_);
    // The end is computed as the next rank's beginning, so the ranges meet without gap or overlap.
    share.begin = kernel::share_begin(size, rank, ranks);
    share.end = kernel::share_begin(size, rank + 1, ranks);
    store::InputFile in;
    // This pass only counts lines. The true number of lines before the share isn't known yet,
    // hence the 0.
    st = in.open_share(path, share.begin, share.end, 0);
    long long lines = 0;
    std::string line;
    while (st.is_ok() && in.next_line(line)) ++lines;
    // next_line returns false at the end and on an error alike; the status tells them apart.
    if (st.is_ok()) st = in.read_status();
    // Called even when this rank failed, because the others take part in the same sum. Shares of
    // 5, 7 and 4 lines give 0, 5 and 12.
    share.lines_before = dist::exclusive_prefix_sum(lines);
    return agree(st);
  }

  // Rank 0's side of a restore. It reads the single state file front to back, loads its own
  // section and passes the others on in rank order, each ended by an empty chunk. Its own failure
  // is held back until the other ranks have been served.
  base::Status serve_state(const std::string& dir, const store::ModelMeta& saved, engine::Trainer& trainer,
                           const std::vector<long long>& sizes) {
    // Marks the ranks whose end chunk is sent inside the callback. If read_extra fails before or
    // without calling it, the loop at the end still sends one to each remaining rank, which would
    // otherwise wait for ever.
    std::vector<bool> served(ranks_, false);
    base::Status st = store::read_extra(dir, saved, store::kStateRole, [&](store::InputFile& in) {
      base::Status own = base::Status::ok();
      std::vector<char> buf(kChunk);
      for (int r = 0; r < ranks_; ++r) {
        uint64_t left = static_cast<uint64_t>(sizes[r]);
        if (r == 0) {
          auto read = [&](char* b, size_t n) {
            // Capped at what is left of the section, so that the trainer can't read into the bytes
            // of rank 1.
            const size_t got = in.read_bytes(b, static_cast<size_t>(std::min<uint64_t>(n, left)));
            left -= got;
            return got;
          };
          const base::Status got = trainer.read_state(read);
          if (!got.is_ok()) own = in.failed() ? in.read_status() : got.prefixed(in.name() + ": ");
          // Skips whatever the trainer left unread, so that the next section starts at the right
          // byte.
          while (left > 0 && read(buf.data(), std::min<uint64_t>(buf.size(), left)) > 0) {
          }
          continue;
        }
        served[r] = true;
        while (left > 0) {
          // A section of 2.5 MiB goes out as chunks of 1, 1 and 0.5 MiB, then the empty one.
          const size_t want = static_cast<size_t>(std::min<uint64_t>(buf.size(), left));
          const size_t got = in.read_bytes(buf.data(), want);
          // An empty chunk means the end of the section, so a read of zero bytes must not be sent
          // here.
          if (got > 0) dist::send_chunk(r, kStateData, buf.data(), got);
          left -= got;
          // A short read means the file ended or failed; without the break, left would never reach
          // 0.
          if (got < want) break;
        }
        dist::send_chunk(r, kStateData, nullptr, 0);
      }
      if (!own.is_ok()) return own;
      if (in.failed()) return in.read_status();
      char extra;
      // One byte beyond the last section shows that the file doesn't match this run, for instance
      // a save from more ranks.
      if (in.read_bytes(&extra, 1) != 0)
        return base::Status::data(in.name() + ": the sampler state holds more than the sections of " +
                                  std::to_string(ranks_) + " ranks");
      return base::Status::ok();
    });
    for (int r = 1; r < ranks_; ++r)
      if (!served[r]) dist::send_chunk(r, kStateData, nullptr, 0);
    return st;
  }

  // The receiving side of serve_state. The trainer asks for any number of bytes, and read fills
  // the request from as many chunks as it takes, keeping the rest of a chunk for the next call.
  // After the empty chunk it returns less than was asked.
  base::Status receive_state(const std::string& dir, const store::ModelMeta& saved,
                             engine::Trainer& trainer) {
    std::vector<char> chunk;
    size_t at = 0;
    bool ended = false;
    auto read = [&](char* b, size_t n) {
      size_t done = 0;
      while (done < n && !ended) {
        if (at == chunk.size()) {
          chunk = dist::receive_chunk(0, kStateData);
          at = 0;
          if (chunk.empty()) {
            ended = true;
            break;
          }
        }
        const size_t take = std::min(n - done, chunk.size() - at);
        std::memcpy(b + done, chunk.data() + at, take);
        at += take;
        done += take;
      }
      return done;
    };
    // The trainer may stop early, and even a complete read leaves the empty chunk waiting. The
    // loop below takes all that remains, so rank 0 can finish sending and nothing is left for a
    // later stream with the same tag.
    const base::Status st = trainer.read_state(read);
    while (!ended) ended = dist::receive_chunk(0, kStateData).empty();
    if (st.is_ok()) return st;
    return st.prefixed(store::model_file_path(dir, store::ModelFile::state, saved.topics) +
                       ", the section of rank " + std::to_string(rank_) + ": ");
  }

  int rank_, ranks_;
  dist::MpiCountExchange exchange_;
  // Set when a share is opened or read; 0 until then.
  long long first_doc_ = 0;
  // Used on rank 0 only: entry r is true once rank r was told to send its state in the current
  // save.
  std::vector<bool> asked_;
};

}  // namespace

base::Status run_on_mpi_cluster(const char* command, const std::function<base::Status(Cluster&)>& run) {
  // Declared before the cluster, so it is destroyed after it.
  dist::Session session;
  MpiCluster cluster(session);
  // Progress, summaries and the agreed errors come from rank 0 alone.
  if (session.rank() != 0) std::cerr.setstate(std::ios::badbit);
  try {
    base::Status st = run(cluster);
    // Every rank has the same outcome. mpirun ends the job as soon as one
    // rank exits with a failure, so rank 0 shows the message (as the entry
    // point would) before any rank leaves.
    if (!st.is_ok()) {
      if (session.rank() == 0) {
        std::cerr << "btm-cli " << command << ": " << st.message() << std::endl;
        // Silences rank 0 from here on, so that the caller's own report of the returned status
        // doesn't show the message twice.
        std::cerr.setstate(std::ios::badbit);
      }
      // Holds the other ranks until rank 0 has printed.
      dist::barrier();
    }
    return st;
  } catch (const std::bad_alloc&) {
    // Written through stdio because std::cerr is switched off on all ranks but 0, and here the
    // failing rank must be heard.
    std::fprintf(stderr, "btm-cli %s: rank %d: out of memory\n", command, session.rank());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "btm-cli %s: rank %d: internal error: %s\n", command, session.rank(), e.what());
  } catch (...) {
    std::fprintf(stderr, "btm-cli %s: rank %d: internal error\n", command, session.rank());
  }
  std::fflush(stderr);
  // The other ranks may be waiting in a collective call that this one will never reach, so the
  // whole job is ended.
  dist::abort_job(1);
}

}  // namespace dist

#else  // a build without MPI

namespace dist {

// mpirun is detected in this build too. Refusing keeps its processes from each doing the whole run
// alone.
base::Status run_on_mpi_cluster(const char*, const std::function<base::Status(Cluster&)>&) {
  return base::Status::usage("this btm-cli was built without MPI; run it without mpirun");
}

}  // namespace dist

#endif
