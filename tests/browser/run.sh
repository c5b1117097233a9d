#!/usr/bin/env bash
# Runs the browser tests of btm-cli report: installs playwright-core from the
# lock file (npm ci) and drives Debian's Chromium with it. CTest runs this
# with BTM_CLI and BTM_SAMPLE_TEXT naming the built programs; exit 77 (a
# skip) only when Chromium, node or npm is not installed at all.
set -euo pipefail
cd "$(dirname "$0")"
chromium_path=${BTM_CHROMIUM:-/usr/bin/chromium}
for need in node npm; do
  if ! command -v "$need" >/dev/null; then
    echo "browser tests skipped: $need is not installed (bash scripts/install-deps.sh installs it)"
    exit 77
  fi
done
if [ ! -x "$chromium_path" ]; then
  echo "browser tests skipped: no Chromium at $chromium_path (bash scripts/install-deps.sh installs it)"
  exit 77
fi
npm ci --no-audit --no-fund --loglevel=error
export BTM_CHROMIUM=$chromium_path
node --test report.test.mjs
