#!/usr/bin/env bash
# Installs what is missing, builds everything and runs all tests. Any
# arguments go to CMake's configure step (e.g. -DBTM_WERROR=ON).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build "$@"
cmake --build build -j"$(nproc)"
ctest --test-dir build --output-on-failure -j"$(nproc)"
