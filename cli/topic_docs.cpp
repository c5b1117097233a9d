/*
 * Picks the best documents per topic in one pass over a corpus, then fetches their raw lines in a
 * second pass over a parallel text file. The two functions meet in RankedDocs: rank_docs fills its
 * lists, line count and corpus name, and attach_texts needs all three, so it must run second.
 */
#include "cli/topic_docs.h"

#include <memory>
#include <unordered_map>

#include "store/input_file.h"

namespace btm_cli {

base::Status rank_docs(const kernel::TopicPosterior& posterior, DocSource& reader, size_t n,
                       const eval::DocOrder& order, bool keep_ids, RankedDocs& out) {
  using Ids = std::shared_ptr<const std::vector<int>>;
  const int K = posterior.topics();
  base::Status st = base::Status::ok();
  // One bounded list per topic, so memory grows with topics times n and not with the corpus.
  std::vector<eval::TopDocs<Ids>> tops(K, eval::TopDocs<Ids>(n, order));
  std::vector<int> ws;
  std::vector<double> pz_d(K);
  long long doc = 0;
  for (; reader.next(ws, st); ++doc) {
    posterior.infer(ws.data(), ws.size(), pz_d.data());
    const long long words = static_cast<long long>(ws.size());
    // The ids are copied once per document, and only when some topic keeps it.
    Ids ids;
    for (int k = 0; k < K; ++k) {
      const double p = pz_d[k];
      // Asked before the copy below, which spares documents that no topic keeps. Topics that do
      // keep one share a single id vector through the shared_ptr.
      if (!tops[k].wants(p, words)) continue;
      if (keep_ids && !ids) ids = std::make_shared<const std::vector<int>>(ws);
      tops[k].offer({p, doc, words}, ids);
    }
  }
  // A read error also ends the loop, and out is still untouched at this point.
  if (!st.is_ok()) return st;
  out.docs = doc;
  out.corpus_name = reader.name();
  out.lists.clear();
  for (const auto& t : tops) {
    out.lists.emplace_back();
    for (const auto& e : t.sorted()) {
      TopicDoc d;
      d.doc = e.key.doc;
      d.p = e.key.p;
      if (e.payload) d.ids = *e.payload;
      out.lists.back().push_back(std::move(d));
    }
  }
  return base::Status::ok();
}

base::Status attach_texts(const std::string& texts_path, RankedDocs& ranked) {
  // The lines wanted, each read once however many topics list it.
  std::unordered_map<long long, std::string> wanted;
  for (const auto& list : ranked.lists)
    for (const TopicDoc& d : list) wanted.emplace(d.doc, std::string());
  store::InputFile in;
  base::Status st = in.open(texts_path);
  if (!st.is_ok()) return st;
  std::string line;
  while (in.next_line(line)) {
    auto it = wanted.find(in.line_number() - 1);
    if (it != wanted.end()) it->second.swap(line);
  }
  if (in.failed()) return in.read_status();
  if (in.line_number() != ranked.docs)
    return base::Status::data(in.name() + " has " + std::to_string(in.line_number()) + " lines, " +
                              ranked.corpus_name + " " + std::to_string(ranked.docs) +
                              ": line i of --texts must be the raw text of line i of --corpus");
  // Copied and not moved, because several topics may list the same document.
  for (auto& list : ranked.lists)
    for (TopicDoc& d : list) d.text = wanted[d.doc];
  return base::Status::ok();
}

}  // namespace btm_cli
