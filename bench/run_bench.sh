#!/usr/bin/env bash
# End-to-end benchmark: builds the programs, generates a planted synthetic
# corpus (K = 50 topics, W = 10195 words, Zipf-like word weights, lengths 3
# to 30), then times on it, in one run:
#   - a sweep of btm's estimation (sweep-timer --engine model),
#   - a sweep of `btm-cli train` at 1, 2, 4, ... threads up to the cores
#     (runs of N and of 0 iterations; the difference over N, per term),
#   - the floor (micro-bench: division throughput times the divisions one
#     term needs, on this corpus's mix of pairs and triples) and the ratio of
#     the one-thread sweep to it,
#   - "sum_b" inference, writing and reading p(w|z), peak resident memory
#     per term of training,
#   - tokenizing the README's sample text by each tokenizer rule
#     (text-bench) and btm-cli index on a million lines of sample text,
# and prints a table with the goals.
#
# Usage (from the repository root):
#   bash bench/run_bench.sh [--docs N] [--quick] [--iterations N]
#                           [--threads "1 2 4"] [--build-dir DIR]
#                           [--work-dir DIR] [--repeat R] [--no-build]
#   --docs N        documents of the corpus (default 200000, about 100 million terms)
#   --quick         20000 documents, for a fast check
#   --iterations N  timed sweeps per run (default 2; on T > 3 threads N * (T / 2))
#   --threads LIST  thread counts of btm-cli train (default 1 2 4 ... nproc)
#   --build-dir D   build directory (default build)
#   --work-dir D    corpus, models and results (default <build-dir>/bench-run)
#   --repeat R      time every training run R times and keep the fastest
#                   (default 2: damps the noise of a shared machine)
#   --no-build      use the programs already built in the build directory
set -euo pipefail

docs=200000
iters=2
threads_list=""
build=build
work=""
do_build=1
repeat=2

while [ $# -gt 0 ]; do
  case "$1" in
    --docs) docs="$2"; shift 2 ;;
    --quick) docs=20000; shift ;;
    --iterations) iters="$2"; shift 2 ;;
    --threads) threads_list="$2"; shift 2 ;;
    --build-dir) build="$2"; shift 2 ;;
    --work-dir) work="$2"; shift 2 ;;
    --repeat) repeat="$2"; shift 2 ;;
    --no-build) do_build=0; shift ;;
    -h|--help) sed -n '2,27p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "run_bench.sh: unknown option $1" >&2; exit 2 ;;
  esac
done
case "$docs" in ''|*[!0-9]*) echo "run_bench.sh: --docs needs a number" >&2; exit 2 ;; esac
case "$repeat" in ''|*[!0-9]*|0) echo "run_bench.sh: --repeat needs a positive number" >&2; exit 2 ;; esac
case "$iters" in ''|*[!0-9]*|0) echo "run_bench.sh: --iterations needs a positive number" >&2; exit 2 ;; esac
[ -f CMakeLists.txt ] && [ -d bench ] || { echo "run_bench.sh: run it from the repository root" >&2; exit 2; }
command -v python3 >/dev/null || { echo "run_bench.sh: needs python3" >&2; exit 2; }
have_time=0
[ -x /usr/bin/time ] && have_time=1

cores=$(nproc)
work=${work:-$build/bench-run}
mkdir -p "$work"
results="$work/results.txt"   # key value lines, rendered into the table at the end
: >"$results"
log="$work/log.txt"
: >"$log"
put() { echo "$1 $2" >>"$results"; }
say() { echo "[$(date +%H:%M:%S)] $*" | tee -a "$log" >&2; }
t_start=$(date +%s)

if [ -z "$threads_list" ]; then
  t=1
  while [ "$t" -lt "$cores" ]; do threads_list="$threads_list $t"; t=$((t * 2)); done
  [ "$cores" -gt 14 ] && threads_list="$threads_list 14"
  threads_list="$threads_list $cores"
fi

# ---------------------------------------------------------------------------
say "build ($build, Release)"
if [ "$do_build" = 1 ]; then
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >>"$log" 2>&1
  cmake --build "$build" -j"$cores" --target btm-synth sweep-timer micro-bench >>"$log" 2>&1 ||
    { echo "run_bench.sh: build failed, see $log" >&2; exit 1; }
  cmake --build "$build" -j"$cores" --target btm-cli >>"$log" 2>&1 ||
    say "btm-cli does not build; timing the engine through sweep-timer instead"
  cmake --build "$build" -j"$cores" --target text-bench btm-sample-text >>"$log" 2>&1 ||
    say "text-bench does not build (it needs the library); no rows for the tokenizer"
fi
synth="$build/btm-synth"
timer="$build/sweep-timer"
micro="$build/micro-bench"
cli="$build/btm-cli"
for p in "$synth" "$timer" "$micro"; do
  [ -x "$p" ] || { echo "run_bench.sh: $p is missing" >&2; exit 1; }
done
# The fixed run's K and W, from the one place that holds them.
read -r K W < <("$timer" --fixed-run)
have_cli=0
if [ -x "$cli" ] && "$cli" train --help 2>/dev/null | grep -q -- '--threads'; then have_cli=1; fi

# ---------------------------------------------------------------------------
corpus="$work/corpus-$docs.txt"
if [ ! -s "$corpus" ]; then
  say "corpus: $docs planted documents (K=$K, W=$W, lengths 3..30)"
  "$synth" --docs "$docs" --vocab "$W" --topics "$K" --min-len 3 --max-len 30 --seed 1 -o "$corpus.tmp"
  mv "$corpus.tmp" "$corpus"
else
  say "corpus: $corpus (already there)"
fi

put machine "$(lscpu | sed -n 's/^Model name: *//p' | head -1 | tr ' ' '_')"
put cores "$cores"
put load_start "$(cut -d' ' -f1-3 /proc/loadavg | tr ' ' '/')"
put commit "$(git rev-parse --short HEAD 2>/dev/null || echo unknown)"
put docs "$docs"
put iterations "$iters"
put repeat "$repeat"
put have_cli "$have_cli"

# Runs a command, its output into out.txt; sets wall (s, from the clock
# around it) and rss (peak resident KB: "Maximum resident set size" of
# /usr/bin/time -v, or the same figure from getrusage where time is missing).
timed() {
  local tv="$work/time.txt" rc=0 t0 t1
  echo "+ $*" >>"$log"
  t0=$(date +%s%N)
  if [ "$have_time" = 1 ]; then
    /usr/bin/time -v -o "$tv" "$@" >"$work/out.txt" 2>>"$log" || rc=$?
  else
    python3 -c '
import resource, subprocess, sys
rc = subprocess.call(sys.argv[2:])
with open(sys.argv[1], "w") as f:
    f.write("Maximum resident set size (kbytes): %d\n" % resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)
sys.exit(rc)' "$tv" "$@" >"$work/out.txt" 2>>"$log" || rc=$?
  fi
  t1=$(date +%s%N)
  [ "$rc" = 0 ] || { echo "run_bench.sh: failed ($rc): $*" >&2; cat "$work/out.txt" >&2; exit 1; }
  rss=$(sed -n 's/.*Maximum resident set size (kbytes): *//p' "$tv")
  wall=$(python3 -c "print(($t1 - $t0) / 1e9)")
}
kv() { awk -v k="$1" '$1 == k {print $2}' "$work/out.txt"; }
# timed, `repeat` times: keeps the shortest wall time, the largest peak
# memory and the output of the fastest run.
best_timed() {
  local i bw="" br=0
  for ((i = 0; i < repeat; ++i)); do
    timed "$@"
    [ "$rss" -gt "$br" ] && br=$rss
    if [ -z "$bw" ] || python3 -c "import sys; sys.exit(0 if $wall < $bw else 1)"; then
      bw=$wall
      cp "$work/out.txt" "$work/best.txt"
    fi
  done
  wall=$bw
  rss=$br
  cp "$work/best.txt" "$work/out.txt"
}
# The smallest ns_per_term of `repeat` sweep-timer runs.
best_timer() {
  local i best="" v br=0
  for ((i = 0; i < repeat; ++i)); do
    timed "$@"
    [ "$rss" -gt "$br" ] && br=$rss
    v=$(kv ns_per_term)
    if [ -z "$best" ] || python3 -c "import sys; sys.exit(0 if $v < $best else 1)"; then
      best=$v
      cp "$work/out.txt" "$work/best.txt"
    fi
  done
  rss=$br
  cp "$work/best.txt" "$work/out.txt"
}

# ---------------------------------------------------------------------------
say "micro-bench: floors, inference of one document, p(w|z) text"
"$micro" --corpus="$corpus" \
  --benchmark_filter='BM_DivFloor|BM_PrefixChain|BM_Infer_|BM_WritePwz|BM_ReadPwz|BM_Update_' \
  --benchmark_min_time=0.5 --benchmark_out="$work/micro.json" --benchmark_out_format=json \
  >>"$log" 2>&1 || { echo "run_bench.sh: micro-bench failed, see $log" >&2; exit 1; }
python3 - "$work/micro.json" >>"$results" <<'EOF'
import json, sys
names = {
    "BM_DivFloor_Vector": [("floor_ns", "ns_per_term"), ("floor_ns_div", "ns_per_div"),
                           ("pair_share", "pair_share"), ("divs_per_term", "divs_per_term"),
                           ("floor_ns_pair", "ns_per_pair"), ("floor_ns_triple", "ns_per_triple")],
    "BM_DivFloor_Scalar": [("floor_scalar_ns", "ns_per_term"), ("floor_scalar_ns_div", "ns_per_div")],
    "BM_PrefixChain": [("chain_ns", "ns_per_term")],
    "BM_Infer_Engine": [("infer_doc_ns", "ns_per_term")],
    "BM_Infer_Straightforward": [("infer_doc_plain_ns", "ns_per_term")],
    "BM_Update_Engine": [("update_ns", "ns_per_term")],
    "BM_Update_Straightforward": [("update_plain_ns", "ns_per_term")],
    "BM_WritePwz_Engine": [("pwz_text_ms", "ms")],
    "BM_WritePwzFile_Engine": [("pwz_file_ms", "ms")],
    "BM_WritePwz_Stream": [("pwz_stream_ms", "ms")],
    "BM_ReadPwz": [("pwz_read_ms", "ms")],
}
for b in json.load(open(sys.argv[1]))["benchmarks"]:
    for key, field in names.get(b["name"], []):
        if field in b:
            print(key, b[field])
    if b["name"] == "BM_DivFloor_Vector":
        print("floor_kind", b.get("label", "?").replace(" ", "_") or "?")
EOF

# ---------------------------------------------------------------------------
if [ -x "$build/text-bench" ]; then
  say "text-bench: tokenizing the README's sample text by each rule"
  "$build/text-bench" --benchmark_min_time=0.5 --benchmark_out="$work/text.json" --benchmark_out_format=json \
    >>"$log" 2>&1 || { echo "run_bench.sh: text-bench failed, see $log" >&2; exit 1; }
  python3 - "$work/text.json" >>"$results" <<'EOF'
import json, sys
for b in json.load(open(sys.argv[1]))["benchmarks"]:
    if "ns_per_line" in b:
        print("tokenize_ns_rule" + b["name"].split(":")[-1], b["ns_per_line"] * 1e9)
EOF
fi
if [ "$have_cli" = 1 ] && [ -x "$build/btm-sample-text" ]; then
  lines="$work/sample-1000000.txt"
  [ -s "$lines" ] || "$build/btm-sample-text" --docs 1000000 --seed 7 --output "$lines"
  for run in "rule2" "rule1 --tokenizer 1" "phrases --phrases"; do
    read -r name opts <<<"$run"
    say "btm-cli index on a million lines ($name)"
    t0=$(date +%s%N)
    # shellcheck disable=SC2086
    "$cli" index --input "$lines" --corpus "$work/sample.ids" --vocab-out "$work/sample.vocab" --quiet $opts
    put "index_ms_$name" $((($(date +%s%N) - t0) / 1000000))
  done
fi

# ---------------------------------------------------------------------------
say "btm estimation: sweep-timer --engine model ($iters sweeps, and 0)"
best_timer "$timer" "$corpus" --engine model --topics "$K" --vocab-size "$W" --iterations "$iters" --report
terms=$(kv terms)
put terms "$terms"
put pairs "$(kv pairs)"
put triples "$(kv triples)"
put tokens "$(kv tokens)"
put model_ns "$(kv ns_per_term)"
put model_rss_kb "$rss"
say "  $terms terms; btm: $(kv ns_per_term) ns per term"

say "engine trainer, 1 thread: sweep-timer --engine trainer ($iters sweeps)"
best_timer "$timer" "$corpus" --engine trainer --topics "$K" --vocab-size "$W" --threads 1 --iterations "$iters" --report
put trainer_ns_1 "$(kv ns_per_term)"
put trainer_rss_kb_1 "$rss"
say "  $(kv ns_per_term) ns per term"

model_dir="$work/model"
for t in $threads_list; do
  # More sweeps on more threads, so that the timed sweeps keep outweighing
  # the noise of the fixed part (reading, initialisation, model files).
  n=$((iters * (t / 2 > 1 ? t / 2 : 1)))
  put "train_iterations_$t" "$n"
  if [ "$have_cli" = 1 ]; then
    say "btm-cli train --threads $t: $n iterations and 0"
    best_timed "$cli" train --corpus "$corpus" --model-dir "$model_dir" --topics "$K" --vocab-size "$W" \
      --iterations 0 --threads "$t" --seed 1 --quiet
    w0=$wall
    best_timed "$cli" train --corpus "$corpus" --model-dir "$model_dir" --topics "$K" --vocab-size "$W" \
      --iterations "$n" --threads "$t" --seed 1 --quiet
    ns=$(python3 -c "print(round(($wall - $w0) / $n / $terms * 1e9, 2))")
    put "train_fixed_s_$t" "$w0"
  else
    say "sweep-timer --engine trainer --threads $t ($n sweeps)"
    best_timer "$timer" "$corpus" --engine trainer --topics "$K" --vocab-size "$W" --threads "$t" \
      --iterations "$n" --report
    ns=$(kv ns_per_term)
  fi
  put "train_ns_$t" "$ns"
  put "train_rss_kb_$t" "$rss"
  say "  $ns ns per term, peak $rss KB"
done
put threads_list "$(echo $threads_list | tr ' ' ',')"

# ---------------------------------------------------------------------------
say "inference (sum_b): sweep-timer --engine infer, one thread"
best_timer "$timer" "$corpus" --engine infer --topics "$K" --vocab-size "$W" --iterations 1 --report
put infer_ns "$(kv ns_per_term)"
say "  $(kv ns_per_term) ns per term"
if [ "$have_cli" = 1 ] && [ -s "$model_dir/k$K.pw_z" ]; then
  for t in 1 "$cores"; do
    say "btm-cli infer --threads $t (whole run: model and corpus read, text written)"
    timed "$cli" infer --model-dir "$model_dir" --corpus "$corpus" --mode sum_b --threads "$t" \
      --output "$work/pz_d.txt"
    put "cli_infer_ns_$t" "$(python3 -c "print($wall / $terms * 1e9)")"
  done
  rm -f "$work/pz_d.txt"
fi

# ---------------------------------------------------------------------------
# One very long document (a whole corpus on one line): training must stay as
# lean per term as on short documents.
if [ "$have_cli" = 1 ]; then
  long="$work/long-doc.txt"
  long_n=$((docs * 15))
  python3 -c "
import random, sys
r = random.Random(1)
sys.stdout.write(' '.join(str(r.randrange($W)) for _ in range($long_n)) + '\\n')" >"$long"
  say "btm-cli train --threads 1 on one document of $long_n words"
  timed "$cli" train --corpus "$long" --model-dir "$work/long-model" --topics "$K" --vocab-size "$W" \
    --iterations 1 --threads 1 --seed 1 --quiet
  # The terms as the trainer counted them, from the model's record.
  put long_doc_terms "$(python3 -c "import json, sys; print(json.load(open(sys.argv[1]))['terms'])" \
    "$work/long-model/model.json")"
  put long_doc_rss_kb "$rss"
  rm -rf "$long" "$work/long-model"
fi

put load_end "$(cut -d' ' -f1-3 /proc/loadavg | tr ' ' '/')"
put minutes "$(python3 -c "print(round(($(date +%s) - $t_start) / 60, 1))")"

# ---------------------------------------------------------------------------
python3 - "$results" <<'EOF' | tee "$work/table.md"
import sys
r = {}
for line in open(sys.argv[1]):
    k, _, v = line.strip().partition(" ")
    r[k] = v
def f(k):
    try:
        return float(r[k])
    except (KeyError, ValueError):
        return None
def fmt(v, d=1):
    return "n/a" if v is None else f"{v:.{d}f}"
def mark(ok):
    return "n/a" if ok is None else ("met" if ok else "NOT met")

terms = f("terms")
cli = r.get("have_cli") == "1"
trainer = "btm-cli train" if cli else "engine trainer (sweep-timer; btm-cli not available)"
rows = []  # (path, straightforward form, measured, goal, status)
floor = f("floor_ns")
one = f("train_ns_1")
model = f("model_ns")
rows.append(("floor: divisions of the conditional at this core's throughput (ns/term)",
             f"scalar divisions: {fmt(f('floor_scalar_ns'))}",
             f"{fmt(floor)} ({r.get('floor_kind', '?')}; {fmt(f('floor_ns_div'), 3)} ns/div x {fmt(f('divs_per_term'))} div/term; pairs {fmt(f('floor_ns_pair'))}, triples {fmt(f('floor_ns_triple'))})",
             "(the bound)", ""))
rows.append(("second floor: prefix chain of K additions (ns/term)", "", fmt(f("chain_ns")), "(the bound)", ""))
for name, v in (("one sweep, btm estimation, 1 thread (ns/term)", model),
                (f"one sweep, {trainer} --threads 1 (ns/term)", one)):
    ok = None if v is None else v <= 140 and floor is not None and v <= 3 * floor
    ratio = f"{v / floor:.2f}x floor" if v is not None and floor else "n/a"
    rows.append((name, f"{fmt(f('update_plain_ns'))} (one update, micro-bench)",
                 f"{fmt(v)} = {ratio}", "<= 140 and <= 3x floor", mark(ok)))
rows.append(("one sweep, engine trainer 1 thread, sweep-timer (ns/term)", "", fmt(f("trainer_ns_1")), "", ""))
threads = [int(t) for t in r.get("threads_list", "").split(",") if t]
for t in threads:
    v = f(f"train_ns_{t}")
    if t == 1 or v is None or one is None:
        continue
    s = one / v
    goal = 0.8 * t if t <= 4 else (0.45 * t if t == 14 else None)
    g = f">= {goal:.2f}x" if goal else "(goal given at <= 4 and 14 threads)"
    rows.append((f"training on {t} threads: speed-up over 1 thread", "1x",
                 f"{s:.2f}x ({v:.1f} ns/term over {r.get(f'train_iterations_{t}')} sweeps; {s / t:.2f} per thread" + (f"; {s / goal:.2f} of goal)" if goal else ")"),
                 g, mark(None if goal is None else s >= goal)))
inf = f("infer_ns")
rows.append(('inference "sum_b", engine, 1 thread, whole corpus (ns/term)',
             f"{fmt(f('infer_doc_plain_ns'))} (15-word document)", fmt(inf), "<= 70",
             mark(None if inf is None else inf <= 70)))
d = f("infer_doc_ns")
rows.append(('inference "sum_b", engine, one 15-word document (ns/term)', "", fmt(d), "<= 70",
             mark(None if d is None else d <= 70)))
for t in (1, int(r.get("cores", "1"))):
    v = f(f"cli_infer_ns_{t}")
    if v is not None:
        rows.append((f"btm-cli infer --threads {t}, whole run incl. reading and writing (ns/term)", "", fmt(v), "", ""))
w = f("pwz_file_ms")
rows.append(("writing p(w|z), K = 50, W = 10195: text and file (ms)",
             f"{fmt(f('pwz_stream_ms'))} (stream output, text only)",
             f"{fmt(w)} (text alone {fmt(f('pwz_text_ms'))})", "<= 40", mark(None if w is None else w <= 40)))
rows.append(("reading p(w|z) back, Pmat<double>::load (ms)", "", fmt(f("pwz_read_ms")), "", ""))
if terms:
    m1 = f("train_rss_kb_1")
    mm = f("model_rss_kb")
    bpt = None if m1 is None else m1 * 1024 / terms
    rows.append((f"memory in training, {trainer} --threads 1: peak resident bytes per term",
                 f"{fmt(None if mm is None else mm * 1024 / terms, 2)} (btm estimation, measured)",
                 f"{fmt(bpt, 2)} ({fmt(None if m1 is None else m1 / 1024, 0)} MiB)", "<= 2.5",
                 mark(None if bpt is None else bpt <= 2.5)))
    lt, lr = f("long_doc_terms"), f("long_doc_rss_kb")
    if lt and lr is not None:
        lb = lr * 1024 / lt
        rows.append(("memory in training, one document holding the whole corpus, 1 thread: peak resident bytes per term",
                     "", f"{lb:.2f} ({lr / 1024:.0f} MiB, {int(lt):,} terms)", "<= 2.5", mark(lb <= 2.5)))
    mt = f(f"train_rss_kb_{threads[-1]}") if threads else None
    if mt is not None and threads[-1] != 1:
        rows.append((f"memory in training, {threads[-1]} threads: peak resident bytes per term", "",
                     f"{mt * 1024 / terms:.2f}", "<= 2.5", mark(mt * 1024 / terms <= 2.5)))

t1, t2 = f("tokenize_ns_rule1"), f("tokenize_ns_rule2")
if t1 and t2 is not None:
    rows.append(("tokenizing the README's sample text, rule 2 (Unicode) against rule 1 (ns/line)",
                 f"{fmt(f('tokenize_ns_rule3'))} (rule 2 through ICU's iterator on every line)",
                 f"{fmt(t2)} against {fmt(t1)} = {t2 / t1:.2f}x", "<= 2x", mark(t2 <= 2 * t1)))
i2, i1, ip = f("index_ms_rule2"), f("index_ms_rule1"), f("index_ms_phrases")
if i2 is not None:
    s = lambda v: "n/a" if v is None else f"{v / 1000:.2f}"
    rows.append(("btm-cli index, a million lines of sample text (s)", f"{s(i1)} (rule 1)",
                 f"{s(i2)} (rule 2; {s(ip)} with --phrases)", "a few seconds", mark(i2 <= 5000)))

print()
print(f"corpus: {r.get('docs')} documents, {int(terms or 0):,} terms "
      f"({r.get('pairs')} pairs, {r.get('triples')} triples), {r.get('tokens')} tokens; K = 50, W = 10195; "
      f"{r.get('iterations')} timed sweeps per run, fastest of {r.get('repeat')}")
print(f"machine: {r.get('machine', '?').replace('_', ' ')}, {r.get('cores')} cores; commit {r.get('commit')}; "
      f"load average {r.get('load_start')} at start, {r.get('load_end')} at end; {r.get('minutes')} min")
print()
print("| path | straightforward form | measured | goal | |")
print("|---|---|---|---|---|")
for row in rows:
    print("| " + " | ".join(row) + " |")
EOF
say "results: $work/table.md ($work/results.txt, log $log)"
