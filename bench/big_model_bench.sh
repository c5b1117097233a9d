#!/usr/bin/env bash
# A big model on one machine: btm-cli train at K 1000, W 1,000,000 on 15
# threads over a planted corpus of DOCS documents (the default, 640000, is
# about 100M terms), ITERATIONS sweeps, the model written in its binary
# form. Prints the terms, the peak resident set (/usr/bin/time), the wall
# time and the model directory's size, with the goal that the run fits
# this machine's memory (24 GB).
#
#   bench/big_model_bench.sh [BUILD_DIR] [DOCS] [ITERATIONS] [THREADS]
#
# About 5 minutes and 5 GB of memory with the defaults on 15 cores.
set -euo pipefail
B=${1:-build}
DOCS=${2:-640000}
ITERATIONS=${3:-2}
THREADS=${4:-15}
T=$(mktemp -d)
trap 'rm -rf "$T"' EXIT
"$B/btm-synth" --docs "$DOCS" --vocab 1000000 --topics 50 --min-len 3 --max-len 15 --zipf 1.0 --noise 0.05 \
  --seed 11 -o "$T/c.ids"
terms=$("$B/sweep-timer" "$T/c.ids" --topics 4 --vocab-size 1000000 --iterations 1 --report | awk '/^terms/{print $2}')
start=$(date +%s.%N)
/usr/bin/time -f %M -o "$T/peak" "$B/btm-cli" train --corpus "$T/c.ids" --model-dir "$T/m" -k 1000 \
  --vocab-size 1000000 -n "$ITERATIONS" --seed 5 --threads "$THREADS" -q
end=$(date +%s.%N)
mem_total=$(awk '/^MemTotal/{print $2}' /proc/meminfo)
awk -v terms="$terms" -v peak="$(cat "$T/peak")" -v s="$start" -v e="$end" -v dir="$(du -sk "$T/m" | cut -f1)" \
  -v total="$mem_total" -v it="$ITERATIONS" -v th="$THREADS" 'BEGIN {
  printf "K 1000, W 1000000, %d terms, %d iteration(s), %d threads\n", terms, it, th
  printf "  peak %.2f GiB of %.1f GiB; wall %.1f s; model directory %.2f GiB\n", peak / 1048576,
    total / 1048576, e - s, dir / 1048576
  printf "  goal: fits this machine: %s\n", (peak < total ? "met" : "NOT met")
}'
