// The fixed run of the btm program: its configuration, which is also what
// the tools start from, and the two term windows of the model.
#pragma once

namespace fixed_run {

inline constexpr int topics = 50;         // K
inline constexpr int vocab_size = 10195;  // W: word ids lie in [0, W)
inline constexpr double alpha = 5;        // prior on p(z)
inline constexpr double beta = 0.1;       // prior on p(w|z)
inline constexpr int iterations = 5;      // Gibbs sweeps
inline constexpr int save_step = 100;     // the model files are also written every N sweeps
inline constexpr int pair_window = 15;    // a pair's words lie fewer than 15 positions apart
inline constexpr int triple_window = 10;  // a triple's words lie within 10 positions
inline constexpr char corpus_path[] = "../output/dwid_pt";
inline constexpr char model_dir[] = "../output/model/";
inline constexpr char infer_mode[] = "sum_b";

}  // namespace fixed_run
