#!/usr/bin/env bash
# Benchmark of training on several processes: one sweep of `btm-cli train`
# at R ranks x T threads = 1x15, 3x5 and 15x1 on a planted corpus (K = 50,
# W = 10195, lengths 3 to 30; 200000 documents are about 100 million terms),
# with the share of the sweep time spent in the count exchange, and the goals:
#   3x5 at least 0.9 of the speed of 1x15,
#   communication at most 10% of the sweep time.
# A sweep's time is that of a run of N iterations less that of a run of 0,
# over N; the communication share comes from the run's own summary line,
# with the part of it spent waiting for the slowest rank (which a run of one
# process on many threads spends inside its sweep, waiting for the slowest
# thread, and so never counts as communication).
#
# Usage (from the repository root):
#   bash bench/mpi_bench.sh [--docs N] [--iterations N] [--configs "1x15 3x5 15x1"]
#                           [--build-dir DIR] [--work-dir DIR] [--no-build]
set -euo pipefail

docs=200000
iters=3
configs="1x15 3x5 15x1"
build=build
work=""
do_build=1
while [ $# -gt 0 ]; do
  case "$1" in
    --docs) docs="$2"; shift 2 ;;
    --iterations) iters="$2"; shift 2 ;;
    --configs) configs="$2"; shift 2 ;;
    --build-dir) build="$2"; shift 2 ;;
    --work-dir) work="$2"; shift 2 ;;
    --no-build) do_build=0; shift ;;
    *) echo "mpi_bench.sh: unknown option $1" >&2; exit 2 ;;
  esac
done
work=${work:-$build/mpi-bench-run}
mkdir -p "$work"
if [ "$do_build" = 1 ]; then
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$build" -j"$(nproc)" --target btm-cli btm-synth >/dev/null
fi
cli="$build/btm-cli"
synth="$build/btm-synth"
mpirun=$(command -v mpirun) || { echo "mpi_bench.sh: mpirun is missing (bash scripts/install-deps.sh)" >&2; exit 1; }
if [ "$(id -u)" -eq 0 ]; then export OMPI_ALLOW_RUN_AS_ROOT=1 OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1; fi
K=50 W=10195

corpus="$work/corpus-$docs.ids"
if [ ! -s "$corpus" ]; then
  echo "corpus: $docs planted documents (K=$K, W=$W, lengths 3..30)"
  "$synth" --docs "$docs" --vocab "$W" --topics "$K" --min-len 3 --max-len 30 --seed 1 -o "$corpus.tmp"
  mv "$corpus.tmp" "$corpus"
fi

# Wall seconds of one run; its standard error kept in $work/last.err.
run() {
  local ranks=$1 threads=$2 n=$3 start end
  start=$(date +%s.%N)
  "$mpirun" --oversubscribe --bind-to none -np "$ranks" "$cli" train --corpus "$corpus" \
    --model-dir "$work/model-${ranks}x$threads" -k "$K" --vocab-size "$W" --seed 1 \
    --threads "$threads" -n "$n" 2>"$work/last.err"
  end=$(date +%s.%N)
  echo "$end - $start" | bc -l
}

terms=""
declare -A sweep comm
for c in $configs; do
  r=${c%x*} t=${c#*x}
  t0=$(run "$r" "$t" 0)
  tn=$(run "$r" "$t" "$iters")
  terms=$(sed -n 's/.* tokens, \([0-9]*\) terms;.*/\1/p' "$work/last.err" | head -1)
  share=$(sed -n 's/.*communication \([0-9.]*\)% of the sweep time.*/\1/p' "$work/last.err")
  bytes=$(sed -n 's/.*ranks: \(.*\) exchanged per rank per sweep.*/\1/p' "$work/last.err")
  wait=$(sed -n 's/.*: \([0-9.]*\)% waiting for the slowest rank.*/\1/p' "$work/last.err")
  sweep[$c]=$(echo "($tn - $t0) / $iters" | bc -l)
  comm[$c]=${share:-0}
  printf '%-6s sweep %7.3f s  %6.1f ns/term  %6.2fM terms/s  communication %5.1f%% (waiting %5.1f%%)  exchanged %s per rank\n' \
    "$c" "${sweep[$c]}" "$(echo "${sweep[$c]} * 1000000000 / $terms" | bc -l)" \
    "$(echo "$terms / ${sweep[$c]} / 1000000" | bc -l)" "${comm[$c]}" "${wait:-0}" "${bytes:-0 bytes}"
done

echo
echo "corpus: $docs documents, $terms terms; $iters timed sweeps per run"
if [ -n "${sweep[1x15]:-}" ] && [ -n "${sweep[3x5]:-}" ]; then
  ratio=$(echo "${sweep[1x15]} / ${sweep[3x5]}" | bc -l)
  ok=$(echo "$ratio >= 0.9" | bc -l)
  printf 'goal: 3x5 at least 0.9 of the speed of 1x15: %.2f  %s\n' "$ratio" "$([ "$ok" = 1 ] && echo met || echo MISSED)"
fi
for c in $configs; do
  [ "${c%x*}" = 1 ] && continue
  ok=$(echo "${comm[$c]} <= 10" | bc -l)
  printf 'goal: communication at most 10%% of the sweep at %s: %.1f%%  %s\n' "$c" "${comm[$c]}" \
    "$([ "$ok" = 1 ] && echo met || echo MISSED)"
done
