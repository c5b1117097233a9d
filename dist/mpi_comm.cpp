/*
 * Wraps MPI_COMM_WORLD: starting and ending MPI, collectives that bring the ranks to a common
 * value, and a byte stream to rank 0. A Session has to exist before the other functions are called
 * and must outlive their use. On the sending rank SendToRoot fills a buffer and hands it to
 * send_chunk; on rank 0 receive_from loops over receive_chunk. A zero-length chunk ends the
 * stream, so finish() has to follow the last byte written.
 */
#include "dist/mpi_comm.h"

#include <mpi.h>

#include <climits>
#include <cstdlib>
#include <stdexcept>

namespace dist {

void check(int rc, const char* what) {
  if (rc != MPI_SUCCESS) throw std::runtime_error(std::string("MPI call failed: ") + what);
}

Session::Session() {
  int provided = 0;
  check(MPI_Init_thread(nullptr, nullptr, MPI_THREAD_FUNNELED, &provided), "MPI_Init_thread");
  // An error in a collective (a rank gone) ends the job rather than
  // returning into code that would wait for it.
  MPI_Comm_set_errhandler(MPI_COMM_WORLD, MPI_ERRORS_ARE_FATAL);
  MPI_Comm_rank(MPI_COMM_WORLD, &rank_);
  MPI_Comm_size(MPI_COMM_WORLD, &size_);
}

Session::~Session() { MPI_Finalize(); }

void abort_job(int code) {
  MPI_Abort(MPI_COMM_WORLD, code);
  // Keeps the [[noreturn]] promise should MPI_Abort come back, and skips destructors, so no
  // MPI_Finalize runs here.
  std::_Exit(code);
}

void barrier() { check(MPI_Barrier(MPI_COMM_WORLD), "MPI_Barrier"); }

int first_failing(bool failed) {
  int rank = 0, size = 1;
  MPI_Comm_rank(MPI_COMM_WORLD, &rank);
  MPI_Comm_size(MPI_COMM_WORLD, &size);
  // A rank that has not failed offers size, which is above every rank, so the minimum finds a
  // failing rank if there is one: with 4 ranks and failures on 1 and 3, min(4, 1, 4, 3) = 1.
  int mine = failed ? rank : size, first = size;
  check(MPI_Allreduce(&mine, &first, 1, MPI_INT, MPI_MIN, MPI_COMM_WORLD), "MPI_Allreduce");
  return first;
}

std::string broadcast(const std::string& text, int root) {
  long long n = static_cast<long long>(text.size());
  // Only the root's length counts, so it goes first: the other ranks resize their string to it,
  // and when it is 0 all of them skip the second broadcast alike.
  check(MPI_Bcast(&n, 1, MPI_LONG_LONG, root, MPI_COMM_WORLD), "MPI_Bcast");
  std::string out = text;
  out.resize(static_cast<size_t>(n));
  if (n > 0) check(MPI_Bcast(out.data(), static_cast<int>(n), MPI_CHAR, root, MPI_COMM_WORLD), "MPI_Bcast");
  return out;
}

uint32_t broadcast(uint32_t value, int root) {
  check(MPI_Bcast(&value, 1, MPI_UINT32_T, root, MPI_COMM_WORLD), "MPI_Bcast");
  return value;
}

long long sum(long long value) {
  long long out = 0;
  check(MPI_Allreduce(&value, &out, 1, MPI_LONG_LONG, MPI_SUM, MPI_COMM_WORLD), "MPI_Allreduce");
  return out;
}

long long max(long long value) {
  long long out = 0;
  check(MPI_Allreduce(&value, &out, 1, MPI_LONG_LONG, MPI_MAX, MPI_COMM_WORLD), "MPI_Allreduce");
  return out;
}

long long exclusive_prefix_sum(long long value) {
  long long out = 0;
  // Values 5, 3 and 7 on ranks 0 to 2 give 0, 5 and 8.
  check(MPI_Exscan(&value, &out, 1, MPI_LONG_LONG, MPI_SUM, MPI_COMM_WORLD), "MPI_Exscan");
  int rank = 0;
  MPI_Comm_rank(MPI_COMM_WORLD, &rank);
  return rank == 0 ? 0 : out;  // rank 0's result is undefined
}

std::vector<double> gather_all(double value) {
  int size = 1;
  MPI_Comm_size(MPI_COMM_WORLD, &size);
  std::vector<double> out(size);
  check(MPI_Allgather(&value, 1, MPI_DOUBLE, out.data(), 1, MPI_DOUBLE, MPI_COMM_WORLD), "MPI_Allgather");
  return out;
}

std::vector<long long> gather_all_ll(long long value) {
  int size = 1;
  MPI_Comm_size(MPI_COMM_WORLD, &size);
  std::vector<long long> out(size);
  check(MPI_Allgather(&value, 1, MPI_LONG_LONG, out.data(), 1, MPI_LONG_LONG, MPI_COMM_WORLD),
        "MPI_Allgather");
  return out;
}

SendToRoot::SendToRoot(int tag, size_t chunk) : tag_(tag), buf_(chunk) {
  setp(buf_.data(), buf_.data() + buf_.size());
}

void SendToRoot::send_buffer() {
  const size_t n = static_cast<size_t>(pptr() - pbase());
  // An empty buffer sends nothing, so a flush with no new bytes cannot look like the end of the
  // stream to receive_from.
  if (n > 0) send_chunk(0, tag_, pbase(), n);
  setp(buf_.data(), buf_.data() + buf_.size());
}

SendToRoot::int_type SendToRoot::overflow(int_type c) {
  // Sending resets the put area, so c becomes the first byte of the next chunk; this needs a chunk
  // size of at least 1. With eof there is no byte to store.
  send_buffer();
  if (!traits_type::eq_int_type(c, traits_type::eof())) {
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
  }
  return traits_type::not_eof(c);
}

int SendToRoot::sync() {
  send_buffer();
  return 0;
}

void SendToRoot::finish() {
  send_buffer();
  send_chunk(0, tag_, nullptr, 0);
}

void send_chunk(int to, int tag, const char* data, size_t n) {
  if (n > static_cast<size_t>(INT_MAX)) throw std::length_error("chunk too large for MPI_Send");
  check(MPI_Send(data, static_cast<int>(n), MPI_CHAR, to, tag, MPI_COMM_WORLD), "MPI_Send");
}

std::vector<char> receive_chunk(int from, int tag) {
  MPI_Status status;
  // The receiver does not know the length beforehand: the probe waits for the message and reports
  // its size without taking it, so the buffer can be sized before MPI_Recv.
  check(MPI_Probe(from, tag, MPI_COMM_WORLD, &status), "MPI_Probe");
  int n = 0;
  MPI_Get_count(&status, MPI_CHAR, &n);
  std::vector<char> data(static_cast<size_t>(n));
  check(MPI_Recv(data.data(), n, MPI_CHAR, from, tag, MPI_COMM_WORLD, MPI_STATUS_IGNORE), "MPI_Recv");
  return data;
}

void receive_from(int from, int tag, const std::function<void(const char*, size_t)>& consume) {
  for (;;) {
    std::vector<char> chunk = receive_chunk(from, tag);
    if (chunk.empty()) return;
    consume(chunk.data(), chunk.size());
  }
}

}  // namespace dist
