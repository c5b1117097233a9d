/*
 * Registers the options for learned priors and the background topic on a CLI11 app and returns
 * their handles. Each option is bound to a variable behind PriorOptionRefs, which CLI11 fills when
 * it parses, so those variables must outlive the parse, while the struct itself need not. Defaults
 * shown in the help are captured during registration, so callers must set the variables
 * beforehand. `saves_model` changes help wording only.
 */
#include "cli/prior_options.h"

#include <climits>
#include <cstdlib>
#include <string>

namespace btm_cli {

std::vector<CLI::Option*> add_prior_options(CLI::App& app, const PriorOptionRefs& o, bool saves_model) {
  std::vector<CLI::Option*> out;
  out.push_back(
      app.add_option(
             "--optimize-priors", o.optimize_priors,
             "learn beta: every N iterations from --optimize-burn-in on, refit it to the topic-word "
             "counts (Minka's fixed point for a symmetric Dirichlet); the next sweeps and the " +
                 std::string(saves_model ? "saved p(w|z) use it, model.json records it as beta_learned"
                                         : "model's p(w|z) use it") +
                 " (0: beta stays as given)")
          ->capture_default_str()
          ->check(CLI::Range(0, INT_MAX)));
  out.push_back(
      app.add_option(
             "--optimize-burn-in", o.optimize_burn_in,
             "with --optimize-priors: beta is refitted after every iteration from this one on that is a "
             "multiple of N")
          ->capture_default_str()
          ->check(CLI::Range(0, INT_MAX)));
  out.push_back(app.add_flag("--background", o.background,
                             "topic 0 is a background topic: its p(w|z) is fixed to the corpus's word "
                             "frequencies (smoothed by beta), not sampled, and each word of a term in "
                             "another topic may come from it, so that generic words go there" +
                                 std::string(saves_model ? ". Saved as text" : "")));
  // Kept so that --background-share can require this flag: giving a share without --background is
  // a parse error.
  CLI::Option* background = out.back();
  out.push_back(app.add_option("--background-share", o.background_share,
                               "with --background: the share of the other topics' words that come "
                               "from the background")
                    ->capture_default_str()
                    ->check([](const std::string& v) {
                      // CLI11 takes an empty string as acceptance and other text as the error. An
                      // end pointer still at the start means no number was found, and leftover
                      // text refuses 0.2x. Both bounds are exclusive, and nan fails the
                      // comparisons.
                      char* end = nullptr;
                      const double s = std::strtod(v.c_str(), &end);
                      return end != v.c_str() && *end == '\0' && s > 0 && s < 1
                                 ? std::string()
                                 : "must be a number above 0 and below 1, not " + v;
                    })
                    ->needs(background));
  return out;
}

}  // namespace btm_cli
