#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Prints the C++ sources that clang-tidy checks, one per line, relative to the project root.
# With BW_TIDY=all, or when the commit in .ci/tidy-base (the last commit after which the whole
# tree was checked clean) is not in this clone's history: every tracked .cpp file. Otherwise
# only what the commits since then touch: the changed .cpp files and every .cpp file that
# includes a changed header, directly or through other headers.
set -euo pipefail
cd "$(dirname "$0")/.."

all() { git ls-files '*.cpp'; }

base="$(sed -n '1{s/[[:space:]]//g;p}' .ci/tidy-base 2>/dev/null || true)"
if [ "${BW_TIDY:-}" = all ] || [ -z "$base" ] || ! git cat-file -e "$base^{commit}" 2>/dev/null; then
    all
    exit 0
fi

changed="$(git diff --name-only --diff-filter=AMR "$base" HEAD -- '*.cpp' '*.h'
           git ls-files --others --exclude-standard --modified -- '*.cpp' '*.h')"
# Headers whose change reaches further: close the set over the headers that include them.
headers="$(printf '%s\n' "$changed" | grep '\.h$' | sort -u || true)"
seen=""
while [ -n "$headers" ]; do
    seen="$(printf '%s\n%s\n' "$seen" "$headers" | sed '/^$/d' | sort -u)"
    next="$(git ls-files '*.h' | xargs grep -lF -f <(printf '%s\n' "$headers" | sed 's/.*/"&"/') 2>/dev/null || true)"
    headers="$(comm -13 <(printf '%s\n' "$seen") <(printf '%s\n' "$next" | sed '/^$/d' | sort -u))"
done
{
    printf '%s\n' "$changed" | grep '\.cpp$' || true
    if [ -n "$seen" ]; then
        git ls-files '*.cpp' | xargs grep -lF -f <(printf '%s\n' "$seen" | sed 's/.*/"&"/') 2>/dev/null || true
    fi
} | sed '/^$/d' | sort -u | while read -r f; do [ -f "$f" ] && echo "$f"; done
