// The table of topics over time or by group (report/trend_table.h) of a
// corpus of word ids and its groups file, one value per corpus line: what
// btm-cli trends writes and btm-cli report --groups draws.
#pragma once

#include <string>

#include "base/status.h"
#include "kernel/topic_model.h"
#include "report/trend_groups.h"
#include "report/trend_table.h"
#include "store/model_meta.h"

namespace btm_cli {

// Infers p(z|d) of every document of `corpus` (the ids of the model's
// vocabulary, or `vocab`'s when given) as infer's default mode does, and
// sums them per group of `groups_path`. The two files must have as many
// lines; where they do not, the message names the first line without its
// counterpart.
base::Status corpus_trends(const std::string& model_dir, const store::ModelMeta& meta,
                           const kernel::TopicModel& model, const std::string& vocab,
                           const std::string& corpus, const std::string& groups_path, report::Bin bin,
                           report::TrendTable& out);

}  // namespace btm_cli
