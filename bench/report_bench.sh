#!/usr/bin/env bash
# The report page of a large model with groups: its size and its time to
# first paint in Debian's Chromium, against the goals (under 2 MB, first
# paint under a second at K 200, W 20,000 with groups).
# The model: K 200 over W 20,000 words ("word00000" ... "word19999"),
# trained for 10 iterations on a planted corpus of 40,000 documents
# (btm-synth --docs 40000 --vocab 20000 --topics 200); the page has
# --corpus (coherence), --texts (the documents as their words) and
# --groups, once with a date per document over a year (weekly bins, 53
# lines per topic) and once with 1,000 labels (the page keeps the 100
# with the most documents). Paint times are the median of 5 loads, each
# in a fresh browser context (bench/report_paint.mjs); the write time is
# btm-cli report's wall time (bash's time).
#
#   bench/report_bench.sh [BUILD_DIR] [THREADS]
#
# About a minute on 4 threads. Needs node and Chromium, as the browser
# tests do; runs `npm ci` in tests/browser when playwright-core is missing.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
B=$(cd "${1:-build}" && pwd)
THREADS=${2:-4}
T=$(mktemp -d)
trap 'rm -rf "$T"' EXIT
if [ ! -d "$root/tests/browser/node_modules/playwright-core" ]; then
  (cd "$root/tests/browser" && npm ci --no-audit --no-fund --loglevel=error)
fi
"$B/btm-synth" --docs 40000 --vocab 20000 --topics 200 --seed 7 -o "$T/c.ids"
awk 'BEGIN { for (i = 0; i < 20000; i++) printf "%d\tword%05d\t1\n", i, i }' >"$T/c.vocab"
awk '{ s = ""; for (i = 1; i <= NF; i++) s = s (i > 1 ? " " : "") sprintf("word%05d", $i); print s }' \
  "$T/c.ids" >"$T/c.txt"
# Dates: the documents spread over 2024 in order; labels: 1,000 products.
awk '{ d = int((NR - 1) * 366 / 40000); m = 1; split("31 29 31 30 31 30 31 31 30 31 30 31", len, " ");
       while (d >= len[m]) { d -= len[m]; m++ } printf "2024-%02d-%02d\n", m, d + 1 }' "$T/c.ids" >"$T/dates"
awk '{ printf "product-%d\n", (NR * 7919) % 1000 }' "$T/c.ids" >"$T/labels"
"$B/btm-cli" train --corpus "$T/c.ids" --vocab "$T/c.vocab" --model-dir "$T/m" -k 200 -n 10 --seed 1 \
  --threads "$THREADS" -q
printf '%-8s %12s %10s %14s %14s\n' groups "page bytes" "write s" "first paint" "contentful"
for g in dates labels; do
  TIMEFORMAT=%R
  secs=$( { time "$B/btm-cli" report --model-dir "$T/m" --output "$T/$g.html" --corpus "$T/c.ids" \
            --texts "$T/c.txt" --groups "$T/$g" >/dev/null; } 2>&1 )
  bytes=$(stat -c %s "$T/$g.html")
  paint=$(node "$root/bench/report_paint.mjs" "$T/$g.html" 5)
  fp=$(echo "$paint" | sed 's/.*"first_paint_ms":\([0-9.]*\).*/\1/')
  fcp=$(echo "$paint" | sed 's/.*"first_contentful_paint_ms":\([0-9.]*\).*/\1/')
  printf '%-8s %12s %10s %11.0f ms %11.0f ms\n' "$g" "$bytes" "$secs" "$fp" "$fcp"
done
echo "goals: under 2,000,000 bytes (2 MB: 2,097,152) and first paint under 1000 ms"
