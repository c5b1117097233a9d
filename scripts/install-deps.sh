#!/usr/bin/env bash
# Installs the Debian packages that the build and the tests need, when any
# of them is missing.
set -euo pipefail
# clang and its runtime libraries: the fuzz targets (libFuzzer).
# chromium: the browser tests of btm-cli report, which also need node and npm.
# Open MPI: btm-cli train and infer on several processes (mpirun).
# clang-format: the formatting check; pkg-config: the installed library's check.
pkgs=(cmake g++ libgtest-dev libbenchmark-dev libcli11-dev nlohmann-json3-dev clang libclang-rt-14-dev
      chromium libopenmpi-dev openmpi-bin pkg-config clang-format)
# The Python module (pybind11, Python's headers) and its tests (numpy,
# pytest, scikit-learn, joblib); pandas for the README's example; pip,
# setuptools, wheel and venv to build and install it as a package.
pkgs+=(python3-dev pybind11-dev python3-numpy python3-pytest python3-pandas python3-sklearn python3-joblib
       python3-pip python3-setuptools python3-wheel python3-venv)
missing=()
for p in "${pkgs[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
# node and npm by command: a node installed otherwise (with its own npm) stays.
command -v node >/dev/null || missing+=(nodejs)
command -v npm >/dev/null || missing+=(npm)
[ ${#missing[@]} -eq 0 ] && exit 0
if [ "$(id -u)" -eq 0 ]; then sudo=(); else sudo=(sudo); fi
"${sudo[@]}" apt-get update -qq || true
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
