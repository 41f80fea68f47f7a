#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs clang-tidy (the checks of .clang-tidy, every finding an error) over the product sources,
# the tests and the benchmarks of the ci build, and checks that every tracked C++ file is
# formatted as .clang-format says, that every source carries its licence tag and that no include
# crosses a layer (tools/layers.sh). Runs all four and exits non-zero when any found something.
# BW_JOBS sets how many files are checked at once (default: every processor).
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"
bash tools/deps.sh
bash tools/deps.sh clang-tidy clang-format

jobs="${BW_JOBS:-$(nproc 2>/dev/null || echo 2)}"
tidy=clang-tidy
format=clang-format
run_tidy=run-clang-tidy
# The house formatting is that of version 14; prefer it where several are installed.
if command -v clang-format-14 >/dev/null 2>&1; then format=clang-format-14; fi
if command -v clang-tidy-14 >/dev/null 2>&1; then tidy=clang-tidy-14; fi
if command -v run-clang-tidy-14 >/dev/null 2>&1; then run_tidy=run-clang-tidy-14; fi

failed=0
echo "== layers"
if bash tools/layers.sh; then
    echo "   clean"
else
    failed=1
fi

echo "== clang-format"
start=$SECONDS
if git ls-files -z '*.cpp' '*.h' | xargs -0 "$format" --dry-run --Werror; then
    echo "   clean ($((SECONDS - start)) s)"
else
    echo "clang-format: the files above are not formatted (clang-format -i fixes them)" >&2
    failed=1
fi

echo "== licence tags"
if bash tools/spdx.sh --check; then
    echo "   clean"
else
    echo "licence tags: the files above lack one (bash tools/spdx.sh adds it)" >&2
    failed=1
fi

# The compile commands of the ci build; building makes the headers that Qt generates (moc, ui),
# which the window sources include. The generated sources themselves are not checked: only
# files below the project's own folders are, and the build tree (out/) is none of them.
echo "== clang-tidy"
start=$SECONDS
export QT_QPA_PLATFORM=offscreen
cmake --preset ci >/dev/null
cmake --build --preset ci -j "$jobs" >/dev/null
# The top folders that hold tracked C++ files, so that a new folder is checked too.
folders="($(git ls-files '*.cpp' '*.h' | grep / | cut -d/ -f1 | sort -u | paste -sd'|'))"
# The whole tree takes long on a small machine: by default only the sources that the commits
# since the last whole-tree pass touch (tools/tidy-files.sh says which); BW_TIDY=all checks all.
chosen="$(bash tools/tidy-files.sh)"
if [ "$(printf '%s\n' "$chosen" | sed '/^$/d' | wc -l)" -eq "$(git ls-files '*.cpp' | wc -l)" ]; then
    sources="^$root/$folders/"
    echo "   every source"
elif [ -n "$chosen" ]; then
    sources="^$root/($(printf '%s\n' "$chosen" | sed 's/[].[^$*+?(){}|\\]/\\&/g' | paste -sd'|'))\$"
    echo "   the sources touched since $(cat .ci/tidy-base): $(printf '%s\n' "$chosen" | wc -l)" \
        "(BW_TIDY=all checks every one)"
else
    sources=""
    echo "   no source touched since $(cat .ci/tidy-base) (BW_TIDY=all checks every one)"
fi
log="$(mktemp)"
trap 'rm -f "$log"' EXIT
status=0
if [ -n "$sources" ]; then
    "$run_tidy" -quiet -j "$jobs" -clang-tidy-binary "$(command -v "$tidy")" -p out/ci \
        -header-filter="^$root/$folders/" "$sources" >"$log" 2>&1 || status=$?
fi
# Only the findings: no colours, none of the tool's own chatter.
sed -e 's/\x1b\[[0-9;]*m//g' "$log" |
    grep -v -e '^[0-9]* warnings\? generated\.$' -e '^Suppressed [0-9]* warnings' \
        -e '^Use -header-filter=' -e '^[^ ]*clang-tidy[^ ]* --use-color ' -e '^Enabled checks:' \
        -e '^Running clang-tidy for' -e '^ *$' || true
if [ "$status" -ne 0 ]; then
    # A fault in a header shows once for every file that includes it; list each once.
    echo "clang-tidy found faults:" >&2
    sed -e 's/\x1b\[[0-9;]*m//g' "$log" | grep -E '^[^ ]+:[0-9]+:[0-9]+: error: ' |
        sed "s|^$root/||" | sort -u >&2
    failed=1
else
    echo "   clean ($((SECONDS - start)) s)"
fi
exit "$failed"
