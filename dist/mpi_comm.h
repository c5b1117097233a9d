// The MPI side of a run on several processes (ranks), one per share of the
// corpus: the session, the few collectives the tool agrees through, and
// streams of bytes from a rank to rank 0 in bounded chunks. Every call here
// is made by the main thread only (MPI_THREAD_FUNNELED), and every
// collective by all ranks at the same point.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <streambuf>
#include <string>
#include <vector>

namespace dist {

// Throws std::runtime_error naming `what` unless the MPI call's return
// code rc is MPI_SUCCESS.
void check(int rc, const char* what);

// MPI_Init_thread on construction, MPI_Finalize on destruction.
class Session {
 public:
  Session();
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;
  int rank() const { return rank_; }
  int size() const { return size_; }

 private:
  int rank_ = 0, size_ = 1;
};

// Ends every process of the job with `code` (MPI_Abort): for what cannot be
// agreed on, so that no rank is left waiting in a collective.
[[noreturn]] void abort_job(int code);

// Waits until every rank has come to it.
void barrier();
// The lowest rank whose `failed` is true; size() when none is.
int first_failing(bool failed);
// `text` of rank `root` on every rank.
std::string broadcast(const std::string& text, int root);
uint32_t broadcast(uint32_t value, int root);
// Sums and maxima over all ranks; the prefix sum over the ranks below this one.
long long sum(long long value);
long long max(long long value);
long long exclusive_prefix_sum(long long value);
// Every rank's value, in rank order.
std::vector<double> gather_all(double value);
std::vector<long long> gather_all_ll(long long value);

// Bytes written into it go to rank 0 in chunks of at most `chunk` bytes
// under `tag`; finish() sends what is left and then an empty chunk, the end.
class SendToRoot : public std::streambuf {
 public:
  SendToRoot(int tag, size_t chunk = 1 << 20);
  void finish();

 protected:
  int_type overflow(int_type c) override;
  int sync() override;

 private:
  void send_buffer();
  int tag_;
  std::vector<char> buf_;
};

// On rank 0: receives the chunks that rank `from` sends through SendToRoot
// under `tag`, handing each to `consume`, until the empty chunk.
void receive_from(int from, int tag, const std::function<void(const char*, size_t)>& consume);

// Rank 0 to rank `to`: one chunk of bytes under `tag` (empty: the end), and
// its receiving end, which returns the chunk (empty at the end).
void send_chunk(int to, int tag, const char* data, size_t n);
std::vector<char> receive_chunk(int from, int tag);

}  // namespace dist
