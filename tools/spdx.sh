#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Puts the licence tag on the first line of every tracked source file (C++, CMake, shell) that
# lacks it, after the "#!" line of a script:
#   // SPDX-License-Identifier: GPL-3.0-or-later     (C++)
#   # SPDX-License-Identifier: GPL-3.0-or-later      (CMake, shell)
# With --check it changes nothing and fails, listing every file without the tag.
# Test data and the sample project are not sources and are left alone.
set -euo pipefail
cd "$(dirname "$0")/.."

# All in one function, read whole before it runs: the script may tag itself.
main() {
  licence="SPDX-License-Identifier: GPL-3.0-or-later"
  check=0
  case "${1:-}" in
    "") ;;
    --check) check=1 ;;
    *)
      echo "usage: tools/spdx.sh [--check]" >&2
      exit 2
      ;;
  esac

  # The comment that starts a line in `file`; nothing for a file that is not a source.
  comment_of() {
    local file=$1
    case "$file" in
      tests/data/* | examples/*) return ;;
      *.cpp | *.cc | *.h | *.hpp | *.h.in) echo "//" ;;
      CMakeLists.txt | */CMakeLists.txt | *.cmake) echo "#" ;;
      *.sh | *.bash | packaging/completion/*) echo "#" ;;
      *)
        # A script without an extension, such as .ci/run.
        if head -n 1 -- "$file" | grep -Eq '^#!.*\b(ba|da|z)?sh\b'; then
          echo "#"
        fi
        ;;
    esac
  }

  missing=()
  misplaced=()
  while IFS= read -r -d '' file; do
    [ -f "$file" ] && [ ! -L "$file" ] || continue
    comment=$(comment_of "$file")
    [ -n "$comment" ] || continue
    tag="$comment $licence"
    first=$(head -n 1 -- "$file")
    if [[ $first == '#!'* ]]; then
      at=2
    else
      at=1
    fi
    if [ "$(sed -n "${at}p" -- "$file")" = "$tag" ]; then
      continue
    fi
    # A tag line of its own further down (not a mention of one, as in this script).
    if grep -Eq '^(//|#) *SPDX-License-Identifier:' -- "$file"; then
      misplaced+=("$file")
      continue
    fi
    missing+=("$file")
    [ "$check" -eq 1 ] && continue
    # Rewritten in place, so that the file keeps its mode.
    temp=$(mktemp)
    if [ "$at" -eq 2 ]; then
      { printf '%s\n%s\n' "$first" "$tag"; tail -n +2 -- "$file"; } >"$temp"
    else
      { printf '%s\n' "$tag"; cat -- "$file"; } >"$temp"
    fi
    cat -- "$temp" >"$file"
    rm -f -- "$temp"
  done < <(git ls-files -z)

  status=0
  if [ ${#misplaced[@]} -gt 0 ]; then
    echo "spdx: a licence tag that is not on the first line (after a #! line), left alone:" >&2
    printf '  %s\n' "${misplaced[@]}" >&2
    status=1
  fi
  if [ "$check" -eq 1 ]; then
    if [ ${#missing[@]} -gt 0 ]; then
      echo "spdx: without the line \"$licence\":" >&2
      printf '  %s\n' "${missing[@]}" >&2
      status=1
    fi
  elif [ ${#missing[@]} -gt 0 ]; then
    echo "spdx: tagged ${#missing[@]} files"
  fi
  exit $status
}
main "$@"
