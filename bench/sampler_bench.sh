#!/usr/bin/env bash
# The exact and the mh sampler on planted corpora with Zipf word weights
# (btm-synth --zipf), one thread each:
#   1. per-term cost of exact at K 50, exact at K 1000 and mh at K 1000 on
#      about 100M terms, with the goals mh@1000 <= 1.5 x exact@50 and
#      >= 10 x faster than exact@1000;
#   2. log-likelihood per term against seconds of sweeping for both samplers
#      at K 50 and K 1000, each the mean of SEEDS runs with seeds 1.. (a
#      single run can settle in a poorer local mode by the luck of its
#      seed, with either sampler): whether mh reaches exact's 100-iteration
#      value at K 1000 in at most 1/5 of exact's time, and whether at K 50 mh
#      is no worse than exact at exact's 100-iteration time.
#
#   bench/sampler_bench.sh [BUILD_DIR] [COST_DOCS] [CURVE_DOCS] [MH_STEPS] [SEEDS]
#
# About 267 terms per document: the defaults, 375000 and 1200 documents,
# give corpora of about 100M and 320k terms. exact at K 1000 takes about
# 5 minutes a sweep on the large one; the whole script about 15 minutes.
# The cost runs go one after another, so that none shares the memory
# system with another; exact's cost does not depend on the state of the
# chain, so it is timed from the first sweep, while mh is timed after two
# untimed sweeps (from random topics nearly every proposal is accepted,
# which no later sweep sees). mh, bound by memory latency, is the most
# sensitive to the load of a shared machine: it is timed once before exact
# at K 1000 and once after, and the ratios use the mean of the two.
set -euo pipefail
B=${1:-build}
COST_DOCS=${2:-375000}
CURVE_DOCS=${3:-1200}
STEPS=${4:-4}
SEEDS=${5:-3}
T=$(mktemp -d)
trap 'rm -rf "$T"' EXIT
"$B/btm-synth" --docs "$COST_DOCS" --vocab 20000 --topics 100 --min-len 3 --max-len 20 --zipf 1.0 \
  --noise 0.05 --seed 3 -o "$T/cost.ids"
"$B/btm-synth" --docs "$CURVE_DOCS" --vocab 5000 --topics 100 --min-len 3 --max-len 20 --zipf 1.0 \
  --noise 0.05 --seed 4 -o "$T/curve.ids"

cost() {  # K sampler untimed timed -> ns per term over the timed sweeps
  "$B/sweep-timer" "$T/cost.ids" --topics "$1" --vocab-size 20000 --sampler "$2" --mh-steps "$STEPS" \
    --train-sweeps "$3" --iterations "$4" --report | awk '/^ns_per_term/{print $2}'
}
terms=$("$B/sweep-timer" "$T/cost.ids" --topics 4 --vocab-size 20000 --iterations 1 --report | awk '/^terms/{print $2}')
e50=$(cost 50 exact 1 2)
m1000a=$(cost 1000 mh 2 2)
e1000=$(cost 1000 exact 0 1)
m1000b=$(cost 1000 mh 2 2)
echo "per-term cost, $terms terms, mh steps $STEPS"
awk -v a="$e50" -v b="$e1000" -v c1="$m1000a" -v c2="$m1000b" 'BEGIN {
  c = (c1 + c2) / 2
  printf "  exact K=50    %8.1f ns/term\n", a
  printf "  exact K=1000  %8.1f ns/term\n", b
  printf "  mh    K=1000  %8.1f ns/term (the mean of a run before exact K=1000 and one after: %.1f, %.1f)\n", c, c1, c2
  printf "  goal mh@1000 <= 1.5 x exact@50: %.2f x  %s\n", c / a, (c <= 1.5 * a ? "met" : "NOT met")
  printf "  goal mh@1000 >= 10 x faster than exact@1000: %.1f x  %s\n", b / c, (b >= 10 * c ? "met" : "NOT met")
}'

curve() {  # K sampler iterations seed -> "iteration seconds loglik" lines
  "$B/sweep-timer" "$T/curve.ids" --topics "$1" --vocab-size 5000 --sampler "$2" --mh-steps "$STEPS" \
    --seed "$4" --iterations "$3" --loglik-every 10 --report | awk '/^curve/{print $2, $3, $4}'
}
for s in $(seq "$SEEDS"); do
  curve 50 exact 100 "$s" >"$T/e50.$s" &
  curve 50 mh 200 "$s" >"$T/m50.$s" &
  curve 1000 exact 100 "$s" >"$T/e1000.$s" &
  curve 1000 mh 200 "$s" >"$T/m1000.$s" &
done
wait
# The mean over the seeds of each checkpoint's seconds and log-likelihood.
for f in e50 m50 e1000 m1000; do
  awk '{t[$1] += $2; l[$1] += $3; n[$1]++; if (!($1 in seen)) {seen[$1]; order[++m] = $1}}
       END {for (i = 1; i <= m; i++) {k = order[i]; printf "%d %.3f %.4f\n", k, t[k] / n[k], l[k] / n[k]}}' \
    "$T/$f".* >"$T/$f"
done
cterms=$("$B/sweep-timer" "$T/curve.ids" --topics 4 --vocab-size 5000 --iterations 1 --report | awk '/^terms/{print $2}')
for K in 50 1000; do
  echo "log-likelihood per term against seconds, K=$K, $cterms terms, mean of $SEEDS seeds"
  echo "  sampler  iter  seconds    loglik  |  sampler  iter  seconds    loglik"
  paste -d'|' <(awk '{printf "  exact   %5d %8.2f %9.4f  \n", $1, $2, $3}' "$T/e$K") \
               <(awk '{printf "  mh      %5d %8.2f %9.4f\n", $1, $2, $3}' "$T/m$K") |
    sed 's/^|/                                    |/'
done
awk 'NR==FNR {t=$2; l=$3; next} !done && $3 >= l {r=$2; done=1}
     END {printf "goal K=1000: mh reaches exact'"'"'s 100-iteration %.4f (at %.1f s) after %s s: %s\n", l, t,
          done ? r : "never", done && r <= t / 5 ? "met" : "NOT met"}' "$T/e1000" "$T/m1000"
awk 'NR==FNR {t=$2; l=$3; next} $2 <= t {v=$3} END {printf "goal K=50: at exact'"'"'s 100-iteration time %.1f s, exact %.4f, mh %.4f: %s\n",
     t, l, v, (v >= l ? "met" : "NOT met")}' "$T/e50" "$T/m50"
