#include "cli/cmd_topics.h"

#include <iostream>

#include "cli/model_dir.h"
#include "cli/model_vocab.h"
#include "cli/topic_table.h"
#include "cli/vocabulary.h"

namespace btm_cli {

void add_topics_options(CLI::App& app, TopicsOptions& o) {
  app.add_option("--model-dir", o.model_dir, "directory written by btm-cli train")
      ->type_name("DIR")->required();
  app.add_option("--vocab", o.vocab,
                 "the vocabulary of the training corpus [default: the model's own, saved by train --vocab]")
      ->type_name("FILE");
  app.add_option("--top,-n", o.top, "words shown per topic")
      ->capture_default_str()->check(CLI::Range(1, 1000000));
  app.add_option("--format", o.format, "text (aligned table), tsv or json")
      ->capture_default_str()->check(CLI::IsMember({"text", "tsv", "json"}));
}

Status run_topics(const TopicsOptions& o) {
  ModelMeta meta;
  Status st = read_meta(o.model_dir, meta);
  kernel::TopicModel model;
  if (st.is_ok()) st = load_model(o.model_dir, meta, model);
  Vocabulary vocab;
  if (st.is_ok()) st = model_vocabulary(o.model_dir, meta, o.vocab, vocab);
  if (!st.is_ok()) return st;
  auto rows = topic_rows(model, vocab, o.top);
  if (o.format == "tsv") print_tsv(rows, std::cout);
  else if (o.format == "json") print_json(rows, std::cout);
  else print_text(rows, std::cout);
  std::cout.flush();
  return std::cout ? Status::ok() : Status::data("cannot write to standard output");
}

}  // namespace btm_cli
