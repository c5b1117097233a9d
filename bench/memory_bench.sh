#!/usr/bin/env bash
# Peak memory of training against the thread count: btm-cli train at
# K 1000, W 200,000 on a planted corpus of DOCS documents (the default,
# 300000, is about 47M terms), both samplers, on 1, 8 and 15 threads, with
# the goal that the peak at 15 threads is at most 1.3 x that at 1 thread.
# Each run is a whole training run (ITERATIONS sweeps, the model written,
# the final likelihood), its peak the resident set that /usr/bin/time
# reports. A second table gives the same for the sweeps alone (sweep-timer:
# no model written), which is where the threads' own memory shows. A last
# line gives mh on one thread with the view of its changes in place of its
# snapshot of the counts (what train picks when the snapshot would not fit),
# against the goal of 1.5 x the count table plus 2.5 bytes a term.
#
#   bench/memory_bench.sh [BUILD_DIR] [DOCS] [ITERATIONS]
#
# The runs go one after another. With the defaults the whole script takes
# about 10 minutes, most of it exact at K 1000 on one thread.
set -euo pipefail
B=${1:-build}
DOCS=${2:-300000}
ITERATIONS=${3:-1}
T=$(mktemp -d)
trap 'rm -rf "$T"' EXIT
"$B/btm-synth" --docs "$DOCS" --vocab 200000 --topics 50 --min-len 3 --max-len 15 --zipf 1.0 --noise 0.05 \
  --seed 7 -o "$T/c.ids"
terms=$("$B/sweep-timer" "$T/c.ids" --topics 4 --vocab-size 200000 --iterations 1 --report | awk '/^terms/{print $2}')

peak() {  # command... -> peak resident set in KiB
  /usr/bin/time -f %M -o "$T/peak" "$@" >/dev/null 2>&1
  cat "$T/peak"
}
train() {  # sampler threads
  rm -rf "$T/m"
  peak "$B/btm-cli" train --corpus "$T/c.ids" --model-dir "$T/m" -k 1000 --vocab-size 200000 \
    -n "$ITERATIONS" --seed 5 --threads "$2" --sampler "$1" -q
}
sweeps() {  # sampler threads
  peak "$B/sweep-timer" "$T/c.ids" --topics 1000 --vocab-size 200000 --iterations "$ITERATIONS" \
    --threads "$2" --sampler "$1"
}
table() {  # title function
  echo "$1"
  echo "  sampler  threads  peak GiB  x 1 thread"
  for s in exact mh; do
    one=$("$2" "$s" 1)
    for t in 1 8 15; do
      p=$([ "$t" = 1 ] && echo "$one" || "$2" "$s" "$t")
      awk -v s="$s" -v t="$t" -v p="$p" -v one="$one" 'BEGIN {
        r = p / one
        printf "  %-7s  %7d  %8.2f  %9.2f", s, t, p / 1048576, r
        if (t == 15) printf "  goal <= 1.3 x: %s", (r <= 1.3 ? "met" : "NOT met")
        printf "\n"
      }'
    done
  done
}
echo "peak memory against threads, K 1000, W 200000, $terms terms, $ITERATIONS iteration(s)"
table "whole training runs (btm-cli train)" train
table "sweeps alone (sweep-timer)" sweeps
lean=$(peak "$B/sweep-timer" "$T/c.ids" --topics 1000 --vocab-size 200000 --iterations "$ITERATIONS" \
  --threads 1 --sampler mh --mh-view)
awk -v p="$lean" -v terms="$terms" 'BEGIN {
  goal = (1.5 * 1000 * 200000 * 4 + 2.5 * terms) / 1073741824
  printf "mh, 1 thread, no snapshot (sweep-timer --mh-view): %.2f GiB; goal <= %.2f GiB: %s\n",
    p / 1048576, goal, (p / 1048576 <= goal ? "met" : "NOT met")
}'
