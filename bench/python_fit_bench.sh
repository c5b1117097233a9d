#!/usr/bin/env bash
# The CPU time of a fit from Python against btm-cli train on the same word
# ids, settings, seed and threads, with the goal that Python costs at most
# 5% more. Runs alternate (train, fit, train, fit, ...) so that both see the
# same load of a shared machine; the CPU seconds (user + system) of each are
# summed over the runs. btm-cli train's include reading the corpus and
# writing the model; Python's are those of fit() alone, the documents read
# into lists before.
#
#   bench/python_fit_bench.sh [BUILD_DIR] [DOCS] [RUNS] [THREADS]
set -euo pipefail
B=${1:-build}
DOCS=${2:-40000}
RUNS=${3:-3}
THREADS=${4:-4}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$B/btm-sample-text" --docs "$DOCS" --seed 3 --output "$work/t.txt"
"$B/btm-cli" index --input "$work/t.txt" --corpus "$work/t.ids" --vocab-out "$work/t.vocab" --min-count 3 -q
cat >"$work/fit.py" <<PY
import resource, sys, btm
docs = [[int(t) for t in line.split()] for line in open("$work/t.ids")]
r0 = resource.getrusage(resource.RUSAGE_SELF)
btm.BTM(n_topics=20, n_iter=200, seed=1, n_threads=$THREADS).fit(docs)
r1 = resource.getrusage(resource.RUSAGE_SELF)
print(r1.ru_utime - r0.ru_utime + r1.ru_stime - r0.ru_stime)
PY
cli=0 py=0
for _ in $(seq "$RUNS"); do
  c=$( { /usr/bin/time -f "%U %S" "$B/btm-cli" train --corpus "$work/t.ids" --model-dir "$work/m" --topics 20 \
           --iterations 200 --seed 1 --threads "$THREADS" --quiet 2>&1 >/dev/null; } | tail -1 | awk '{print $1 + $2}')
  p=$(PYTHONPATH="$B/python" /usr/bin/python3 "$work/fit.py")
  echo "btm-cli train ${c}s CPU, Python fit ${p}s CPU"
  cli=$(python3 -c "print($cli + $c)") py=$(python3 -c "print($py + $p)")
done
python3 -c "
r = $py / $cli
print('Python / btm-cli CPU: %.3f (goal: at most 1.05)' % r)
raise SystemExit(0 if r <= 1.05 else 1)"
