#include "cli/cmd_infer.h"

#include "cli/corpus_reader.h"
#include "cli/file_identity.h"
#include "cli/model_dir.h"
#include "cli/output_file.h"
#include "engine/inferencer.h"

namespace btm_cli {

void add_infer_options(CLI::App& app, InferOptions& o) {
  app.add_option("--model-dir", o.model_dir, "directory written by btm-cli train")
      ->type_name("DIR")->required();
  app.add_option("--corpus", o.corpus, "word ids, one document per line (- for standard input)")
      ->type_name("FILE")
      ->required();
  app.add_option("--mode", o.mode,
                 "sum_b: sum of the terms' topic posteriors; sub_w: sum of the words' posteriors; "
                 "mix: p(z) times the scaled word likelihoods")
      ->capture_default_str()->check(CLI::IsMember({"sum_b", "sub_w", "mix"}));
  app.add_option("--output,-o", o.output,
                 "output file, - for standard output [default: MODEL_DIR/k<K>.pz_d]")
      ->type_name("FILE");
  app.add_option("--threads", o.threads, "inference threads (the output is the same for any count)")
      ->capture_default_str()->check(CLI::Range(1, 4096));
}

Status run_infer(const InferOptions& o) {
  kernel::InferMode mode;
  if (!kernel::parse_infer_mode(o.mode, mode))
    return Status::usage("--mode must be sum_b, sub_w or mix, not " + o.mode);
  ModelMeta meta;
  Status st = read_meta(o.model_dir, meta);
  if (!st.is_ok()) return st;
  const std::string path = o.output.empty() ? model_file(o.model_dir, meta.topics, "pz_d") : o.output;
  st = check_distinct({{"--corpus", o.corpus},
                       {"model.json", meta_path(o.model_dir)},
                       {"the p(z) file", model_file(o.model_dir, meta.topics, "pz")},
                       {"the p(w|z) file", model_file(o.model_dir, meta.topics, "pw_z")},
                       {o.output.empty() ? "the output" : "--output", path, true}});
  kernel::TopicModel model;
  if (st.is_ok()) st = load_model(o.model_dir, meta, model);
  kernel::Corpus corpus;
  IdBound bound{meta.vocab_size, meta_path(o.model_dir)};
  if (st.is_ok()) st = read_corpus(o.corpus, bound, corpus);
  OutputFile out;
  if (st.is_ok()) st = out.open(path);
  if (!st.is_ok()) return st;
  engine::Inferencer inferencer(model, mode, meta.window);
  if (!inferencer.infer_to(corpus, o.threads, out.stream())) {
    st = out.write_status();
    return st.is_ok() ? Status::data("cannot write " + path) : st;
  }
  return out.commit();
}

}  // namespace btm_cli
