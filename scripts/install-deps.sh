#!/usr/bin/env bash
# Installs the Debian packages that the build and the tests need, when any
# of them is missing.
set -euo pipefail
# clang and its runtime libraries: the fuzz targets (libFuzzer).
# Open MPI: btm-cli train and infer on several processes (mpirun).
pkgs=(cmake g++ libgtest-dev libbenchmark-dev libcli11-dev nlohmann-json3-dev clang libclang-rt-14-dev
      libopenmpi-dev openmpi-bin)
missing=()
for p in "${pkgs[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
if [ "$(id -u)" -eq 0 ]; then sudo=(); else sudo=(sudo); fi
"${sudo[@]}" apt-get update -qq || true
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
