#!/usr/bin/env bash
# Fails, naming them, when tracked C++ sources differ from what clang-format
# makes of them with the tree's .clang-format. Run by ctest as clang_format.
# Usage: scripts/check-format.sh [SOURCE_DIR]
set -euo pipefail
cd "${1:-$(dirname "$0")/..}"

formatter=$(command -v clang-format || command -v clang-format-14 || true)
if [[ -z $formatter ]]; then
  echo "clang-format is missing: apt-get install clang-format (scripts/install-deps.sh test installs it)" >&2
  exit 1
fi

if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -t listed < <(git ls-files -- '*.cpp' '*.h')
else
  # Not a clone (a source archive): every C++ source outside the build directories.
  mapfile -t listed < <(find . \( -path './build*' -o -name node_modules -o -name .git \) -prune -o \
                             -type f \( -name '*.cpp' -o -name '*.h' \) -print | sed 's|^\./||' | sort)
fi
# Files deleted but not yet committed are no longer there to check.
files=()
for f in "${listed[@]}"; do [[ -f $f ]] && files+=("$f"); done
if ((${#files[@]} == 0)); then
  echo "No C++ sources found in $PWD" >&2
  exit 1
fi

# One run over all files; each difference is reported as FILE:LINE:COL: error.
report=$("$formatter" --dry-run -Werror --style=file "${files[@]}" 2>&1) && status=0 || status=$?
if ((status == 0)); then
  echo "${#files[@]} files formatted as .clang-format says ($("$formatter" --version))"
  exit 0
fi
mapfile -t differing < <(grep -oE '^[^:]+:[0-9]+:[0-9]+: error' <<<"$report" | cut -d: -f1 | sort -u)
if ((${#differing[@]} == 0)); then
  # clang-format itself failed, not the check.
  echo "$report" >&2
  exit 1
fi
echo "${#differing[@]} of ${#files[@]} files differ from .clang-format ($("$formatter" --version)):"
printf '  %s\n' "${differing[@]}"
echo "Reformat them with: clang-format -i FILE..."
exit 1
