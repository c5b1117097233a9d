#!/usr/bin/env bash
# The exact and the mh sampler on planted corpora with Zipf word weights
# (btm-synth --zipf), one thread each:
#   1. per-term cost of exact at K 50, exact at K 1000 and mh at K 1000,
#      with the goals mh@1000 <= 1.5 x exact@50 and >= 10 x faster than
#      exact@1000;
#   2. log-likelihood per term against seconds of sweeping for both samplers
#      at K 50 and K 1000: whether mh reaches exact's 100-iteration value at
#      K 1000 in at most 1/5 of exact's time, and whether at K 50 mh is no
#      worse than exact at exact's 100-iteration time.
#
#   bench/sampler_bench.sh [BUILD_DIR] [COST_DOCS] [CURVE_DOCS] [MH_STEPS]
#
# About 267 terms per document: the defaults, 20000 and 1200 documents,
# give corpora of about 5.3M and 320k terms (100M terms take 375000
# documents, and exact at K 1000 about an hour per sweep there).
set -euo pipefail
B=${1:-build}
COST_DOCS=${2:-20000}
CURVE_DOCS=${3:-1200}
STEPS=${4:-4}
T=$(mktemp -d)
trap 'rm -rf "$T"' EXIT
"$B/btm-synth" --docs "$COST_DOCS" --vocab 20000 --topics 100 --min-len 3 --max-len 20 --zipf 1.0 \
  --noise 0.05 --seed 3 -o "$T/cost.ids"
"$B/btm-synth" --docs "$CURVE_DOCS" --vocab 5000 --topics 100 --min-len 3 --max-len 20 --zipf 1.0 \
  --noise 0.05 --seed 4 -o "$T/curve.ids"

cost() {  # corpus K sampler -> ns per term over sweeps 2 and 3
  "$B/sweep-timer" "$1" --topics "$2" --vocab-size 20000 --sampler "$3" --mh-steps "$STEPS" \
    --iterations 3 --report | awk '/^terms/{t=$2} /^ns_per_term/{print $2}'
}
terms=$("$B/sweep-timer" "$T/cost.ids" --topics 4 --vocab-size 20000 --iterations 1 --report | awk '/^terms/{print $2}')
e50=$(cost "$T/cost.ids" 50 exact)
e1000=$(cost "$T/cost.ids" 1000 exact)
m1000=$(cost "$T/cost.ids" 1000 mh)
echo "per-term cost, $terms terms, mh steps $STEPS"
awk -v a="$e50" -v b="$e1000" -v c="$m1000" 'BEGIN {
  printf "  exact K=50    %8.1f ns/term\n", a
  printf "  exact K=1000  %8.1f ns/term\n", b
  printf "  mh    K=1000  %8.1f ns/term\n", c
  printf "  goal mh@1000 <= 1.5 x exact@50: %.2f x  %s\n", c / a, (c <= 1.5 * a ? "met" : "NOT met")
  printf "  goal mh@1000 >= 10 x faster than exact@1000: %.1f x  %s\n", b / c, (b >= 10 * c ? "met" : "NOT met")
}'

curve() {  # K sampler iterations -> "iteration seconds loglik" lines
  "$B/sweep-timer" "$T/curve.ids" --topics "$1" --vocab-size 5000 --sampler "$2" --mh-steps "$STEPS" \
    --iterations "$3" --loglik-every 10 --report | awk '/^curve/{print $2, $3, $4}'
}
curve 50 exact 100 > "$T/e50" &
curve 50 mh 200 > "$T/m50" &
curve 1000 exact 100 > "$T/e1000" &
curve 1000 mh 300 > "$T/m1000" &
wait
cterms=$("$B/sweep-timer" "$T/curve.ids" --topics 4 --vocab-size 5000 --iterations 1 --report | awk '/^terms/{print $2}')
for K in 50 1000; do
  echo "log-likelihood per term against seconds, K=$K, $cterms terms (iteration seconds loglik)"
  paste -d'|' <(awk '{printf "  exact %4d %8.2f %9.4f\n", $1, $2, $3}' "$T/e$K") \
               <(awk '{printf "  mh %4d %8.2f %9.4f\n", $1, $2, $3}' "$T/m$K") | sed 's/|/   /; s/^|/                                /'
done
awk 'NR==FNR {t=$2; l=$3; next} !done && $3 >= l {r=$2; done=1}
     END {printf "goal K=1000: mh reaches exact'"'"'s 100-iteration %.4f (at %.1f s) after %s s: %s\n", l, t,
          done ? r : "never", done && r <= t / 5 ? "met" : "NOT met"}' "$T/e1000" "$T/m1000"
awk 'NR==FNR {t=$2; l=$3; next} $2 <= t {v=$3} END {printf "goal K=50: at exact'"'"'s 100-iteration time %.1f s, exact %.4f, mh %.4f: %s\n",
     t, l, v, (v >= l ? "met" : "NOT met")}' "$T/e50" "$T/m50"
