#!/usr/bin/env bash
# The model files of a large model: their size on disk and the load time of
# the readers, text form against binary form, with the goals beside:
#   the model directory at most a quarter of the text form's size;
#   topics --top 10 under 2 s; infer's load (a corpus of one document)
#   under 2 s; infer of 2,000 documents shown as well.
# The model: K 1000, W 200,000 trained for 2 iterations on a planted corpus
# of 300,000 documents (btm-synth --docs 300000 --vocab 200000 --topics 50).
# Both forms come from one run (train --model-format text and binary, the
# same seed and threads); the text form is what train wrote before the
# binary form existed, byte for byte. With BEFORE_BUILD_DIR (a build of the
# tree before the binary form), the text form is read by its programs: the
# "before" figures; without, by this build's. Each time is the median of 3
# runs (bash's time), after one untimed run that brings the files into
# the page cache. The outputs of both forms are compared: they must be the
# same.
#
#   bench/model_files_bench.sh [BUILD_DIR] [BEFORE_BUILD_DIR] [THREADS]
#
# About 10 minutes and 7 GB of disk in the temporary directory.
set -euo pipefail
B=${1:-build}
A=${2:-$B}
THREADS=${3:-8}
T=$(mktemp -d)
trap 'rm -rf "$T"' EXIT
"$B/btm-synth" --docs 300000 --vocab 200000 --topics 50 --seed 7 -o "$T/c.ids"
head -n 1 "$T/c.ids" >"$T/one.ids"
head -n 2000 "$T/c.ids" >"$T/q.ids"
awk 'BEGIN { for (i = 0; i < 200000; i++) printf "%d\tw%d\t1\n", i, i }' >"$T/c.vocab"
for form in text binary; do
  "$B/btm-cli" train --corpus "$T/c.ids" --model-dir "$T/$form" -k 1000 -n 2 --seed 1 \
    --threads "$THREADS" --model-format "$form" -q
done

bytes() {  # the model directory's files
  find "$1" -maxdepth 1 -type f -name '[!.]*' -printf '%s\n' | awk '{ s += $1 } END { print s }'
}
median3() {  # command... -> the median of 3 wall times in seconds
  local TIMEFORMAT=%R
  "$@" >/dev/null 2>&1
  for _ in 1 2 3; do
    { time "$@" >/dev/null 2>&1; } 2>&1
  done | sort -g | sed -n 2p
}
topics() { "$1/btm-cli" topics --model-dir "$2" --vocab "$T/c.vocab" --top 10 --format tsv; }
infer() { "$1/btm-cli" infer --model-dir "$2" --corpus "$3" --threads "$THREADS" -o -; }

size_text=$(bytes "$T/text")
size_bin=$(bytes "$T/binary")
topics_text=$(median3 topics "$A" "$T/text")
topics_bin=$(median3 topics "$B" "$T/binary")
load_text=$(median3 infer "$A" "$T/text" "$T/one.ids")
load_bin=$(median3 infer "$B" "$T/binary" "$T/one.ids")
infer_text=$(median3 infer "$A" "$T/text" "$T/q.ids")
infer_bin=$(median3 infer "$B" "$T/binary" "$T/q.ids")
same=yes
cmp -s <(topics "$A" "$T/text") <(topics "$B" "$T/binary") || same=NO
cmp -s <(infer "$A" "$T/text" "$T/q.ids") <(infer "$B" "$T/binary" "$T/q.ids") || same=NO

echo "model files, K 1000, W 200000 (text form read by $A, binary form by $B)"
awk -v st="$size_text" -v sb="$size_bin" -v tt="$topics_text" -v tb="$topics_bin" -v lt="$load_text" \
  -v lb="$load_bin" -v it="$infer_text" -v ib="$infer_bin" -v same="$same" 'BEGIN {
  printf "| row | text (before) | binary (after) | goal |\n|---|---|---|---|\n"
  printf "| model directory on disk | %.1f MB | %.1f MB (%.3f x) | <= 0.25 x: %s |\n", st / 1e6, sb / 1e6, sb / st,
    (sb <= st / 4 ? "met" : "NOT met")
  printf "| topics --top 10 | %.2f s | %.2f s | < 2 s: %s |\n", tt, tb, (tb < 2 ? "met" : "NOT met")
  printf "| infer, load (1 document) | %.2f s | %.2f s | < 2 s: %s |\n", lt, lb, (lb < 2 ? "met" : "NOT met")
  printf "| infer, 2000 documents | %.2f s | %.2f s | |\n", it, ib
  printf "outputs of topics and infer the same from both forms: %s\n", same
}'
