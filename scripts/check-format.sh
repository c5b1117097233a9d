#!/usr/bin/env bash
# Checks that the C++ sources of a tree are formatted as its .clang-format
# says, without changing anything: exits 0 when every file is formatted,
# 1 (listing the places) when one is not, 2 on a usage or setup error.
#
#   bash scripts/check-format.sh .
#
# Checked: every *.h, *.hpp, *.cpp, *.cc under TREE, less build*/ folders
# (at any depth) and .git. clang-format's output differs between its major
# versions; the tree is formatted with the machine's, version 14
# (CLANG_FORMAT names another binary). To fix what it reports, run:
#   clang-format -i --style=file FILE...
set -euo pipefail

root=${1:-}
if [ -z "$root" ] || [ ! -d "$root" ]; then
  echo "usage: $0 TREE" >&2
  exit 2
fi
if [ ! -f "$root/.clang-format" ]; then
  # Without it --style=file would quietly fall back to another style.
  echo "$0: $root/.clang-format is missing" >&2
  exit 2
fi
cf=${CLANG_FORMAT:-clang-format}
if ! command -v "$cf" >/dev/null; then
  echo "$0: $cf not found (apt-get install clang-format)" >&2
  exit 2
fi
version=$("$cf" --version)
case "$version" in
  *"version 14."*) ;;
  *) echo "$0: warning: the tree is formatted with clang-format 14, this is: $version" >&2 ;;
esac

files=()
while IFS= read -r -d '' f; do files+=("$f"); done < <(
  find "$root" -type d \( -name 'build*' -o -name .git \) -prune -o \
    -type f \( -name '*.h' -o -name '*.hpp' -o -name '*.cpp' -o -name '*.cc' \) -print0 | sort -z)
if [ ${#files[@]} -eq 0 ]; then
  echo "$0: no C++ file under $root" >&2
  exit 2
fi

# --dry-run -Werror: a file that would change is an error, reported with
# the first place that differs; nothing is written.
if printf '%s\0' "${files[@]}" |
  xargs -0 -n 16 -P "$(nproc)" "$cf" --style=file --dry-run -Werror --ferror-limit=3; then
  echo "clang-format: ${#files[@]} files checked, all formatted"
else
  echo "clang-format: some of the ${#files[@]} files are not formatted (see above);" \
    "fix with: clang-format -i --style=file FILE..." >&2
  exit 1
fi
