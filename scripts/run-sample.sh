#!/usr/bin/env bash
# Builds everything, generates a sample corpus of word ids planted from 20
# topics, lays out the folders btm expects and runs it.
#   output/dwid_pt          the corpus: one document per line, word ids
#   output/model/k50.pz     p(z), written by estimation
#   output/model/k50.pw_z   p(w|z), one line per topic
#   output/model/k50.pz_d   p(z|d), one line per corpus line
# btm reads ../output/ from its working directory, so it runs from run/.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build
cmake --build build -j"$(nproc)"
mkdir -p output/model run
./build/btm-synth --docs 5000 --vocab 10195 --topics 20 --noise 0.1 --seed 1 --output output/dwid_pt
(cd run && ../build/btm)
echo
echo "corpus:     output/dwid_pt ($(wc -l < output/dwid_pt) documents)"
echo "model:      output/model/k50.pz, output/model/k50.pw_z"
echo "inference:  output/model/k50.pz_d ($(wc -l < output/model/k50.pz_d) lines, one per document)"
