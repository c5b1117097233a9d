#!/usr/bin/env bash
# Topic quality on this machine's package descriptions (short and long
# texts labelled by their Section), btm-cli against scikit-learn's LDA in
# the same run: NMI of the documents' top topics and 5-fold logistic-
# regression accuracy on p(z|d), with the time of each. See
# bench/quality_bench.py for the corpora and the scores.
#
# Usage (from the repository root, after the build):
#   bash bench/quality_bench.sh [--topics K] [--iterations N] [--seeds 1,2,3]
#                               [--modes sum_b,sub_w,mix,em] [--samplers exact,mh]
#                               [--variants plain,priors,background]
#                               [--corpora short,long] [--no-lda] [--build-dir DIR]
# Needs apt-cache (Debian) and scikit-learn (Debian: python3-sklearn).
set -euo pipefail
cd "$(dirname "$0")/.."
if ! /usr/bin/python3 -c "import sklearn, scipy" 2>/dev/null; then
  if [ "$(id -u)" -eq 0 ]; then sudo=(); else sudo=(sudo); fi
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq python3-sklearn
fi
# The long descriptions: apt keeps them in its Translation-en lists, which
# a machine set up with Acquire::Languages "none" lacks.
if ! compgen -G "/var/lib/apt/lists/*_i18n_Translation-en*" >/dev/null && [ "$(id -u)" -eq 0 ]; then
  apt-get update -qq -o Acquire::Languages=en
fi
exec /usr/bin/python3 bench/quality_bench.py "$@"
