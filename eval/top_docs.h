// The documents that represent a topic: the rule by which topics --docs,
// the report and the API rank a topic's documents, and the top-n list that
// keeps them while a corpus streams by.
//
// The rule: a document of at least `min_words` known words (words of the
// model's vocabulary) ranks before every shorter one; within each of the
// two groups documents rank by descending p(z|d), equal values by lower
// document number. Documents without a known word are never listed.
//
// Why a floor and not a smoothed score: p(z|d) of a document of one or two
// words is the posterior of one or three terms, near 1 for any word that
// one topic holds, so such documents crowd out the longer ones that show
// what the topic is about. A floor keeps the value shown p(z|d) itself
// (a smoothed score would list a number that is no probability), keeps the
// order of the documents that pass it, and still lists short documents
// when a topic has too few longer ones. min_words 1 is the plain order by
// p(z|d).
#pragma once

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>
#include <utility>
#include <vector>

namespace eval {

// Known words a document needs to rank among a topic's full-length
// documents: with 3, a document holds at least one triple.
constexpr int kDefaultMinWords = 3;

// One document as the rule sees it.
struct DocKey {
  double p = 0;         // p(z|d)
  long long doc = 0;    // 0-based number
  long long words = 0;  // known words
};

class DocOrder {
 public:
  // min_words of 1 or less: rank by p(z|d) alone.
  explicit DocOrder(long long min_words = kDefaultMinWords) : min_words_(min_words) {}
  long long min_words() const { return min_words_; }
  // Whether a document may be listed at all: a known word and a finite p(z|d).
  static bool listable(double p, long long words) { return words > 0 && std::isfinite(p); }
  // Whether `a` ranks before `b`.
  bool before(const DocKey& a, const DocKey& b) const {
    const bool full_a = a.words >= min_words_, full_b = b.words >= min_words_;
    if (full_a != full_b) return full_a;
    if (a.p != b.p) return a.p > b.p;
    return a.doc < b.doc;
  }

 private:
  long long min_words_;
};

// What a TopDocs entry carries besides its key when nothing is needed.
struct NoPayload {};

// The n best documents of one topic so far by a DocOrder, each with a
// payload (topics --docs keeps the word ids of those it shows). Documents
// must be offered in ascending number.
template <class Payload = NoPayload>
class TopDocs {
 public:
  struct Entry {
    DocKey key;
    Payload payload;
  };

  TopDocs(size_t n, DocOrder order) : n_(n), order_(order) {}

  // Whether a document with these values would be kept now.
  bool wants(double p, long long words) const {
    if (!DocOrder::listable(p, words) || n_ == 0) return false;
    // Offered after every kept one, a document loses the ties.
    return heap_.size() < n_ || order_.before({p, LLONG_MAX, words}, heap_.front().key);
  }
  // Keeps the document if wants() says so.
  void offer(const DocKey& key, Payload payload = Payload()) {
    if (!wants(key.p, key.words)) return;
    const auto worse_last = [this](const Entry& a, const Entry& b) { return order_.before(a.key, b.key); };
    if (heap_.size() == n_) {
      std::pop_heap(heap_.begin(), heap_.end(), worse_last);
      heap_.pop_back();
    }
    heap_.push_back({key, std::move(payload)});
    std::push_heap(heap_.begin(), heap_.end(), worse_last);
  }
  // The kept documents, best first.
  std::vector<Entry> sorted() const {
    std::vector<Entry> out = heap_;
    std::sort(out.begin(), out.end(),
              [this](const Entry& a, const Entry& b) { return order_.before(a.key, b.key); });
    return out;
  }

 private:
  size_t n_;
  DocOrder order_;
  // A heap whose top is the worst kept document.
  std::vector<Entry> heap_;
};

}  // namespace eval
