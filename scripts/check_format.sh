#!/usr/bin/env bash
# Checks that every tracked C and C++ file follows .clang-format, except the
# files listed in scripts/format-exempt.txt (formatted before the rule; take a
# file off the list once it has been run through clang-format -i).
# The check depends only on the files of the commit, so a fresh clone gives
# the same answer as a working tree. Names each offending file; exit 1 if any.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
exempt=scripts/format-exempt.txt
mapfile -t files < <(git ls-files -- '*.c' '*.cc' '*.cpp' '*.h' '*.hpp' |
  grep -vxF -f <(grep -vE '^\s*(#|$)' "$exempt" 2>/dev/null || true) || true)
[ ${#files[@]} -gt 0 ] || exit 0
# One clang-format run per batch of files; it names every file it would change.
if ! out=$(printf '%s\0' "${files[@]}" | xargs -0 -n 100 clang-format --dry-run -Werror 2>&1); then
  grep -oE '^[^:]+:[0-9]+:[0-9]+: error' <<<"$out" | cut -d: -f1 | sort -u |
    sed 's/^/not formatted (run clang-format -i): /'
  exit 1
fi
