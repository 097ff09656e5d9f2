#!/usr/bin/env bash
# Every accuracy bench of ours at once, one process a set, to compare two trees
# page by page: the four real-scan sets (sdk and glyph), the office pages, the
# 1-bit magazine renderings, the vertical Chinese and synthetic English pages.
#
#   bench/realscan/all_benches.sh BUILD_DIR OUT_DIR [DATA_DIR] [CORES]
#
# BUILD_DIR is a build with -DKV_BUILD_BENCH=ON; the generated pages are drawn
# into DATA_DIR (default OUT_DIR/../bench-data) the first time and reused, so
# two trees are read on the same pages. CORES is a taskset list (default all).
# Prints one line a figure at the end; OUT_DIR keeps every output for
# realscan_bench's per-image TSVs and texts.
set -euo pipefail
[ $# -ge 2 ] || { sed -n 2,12p "$0"; exit 2; }
src=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "$1" && pwd)
mkdir -p "$2"
out=$(cd "$2" && pwd)
data=${3:-$out/../bench-data}
cores=${4:-0-$(($(nproc) - 1))}
mkdir -p "$data"
data=$(cd "$data" && pwd)
bin=$build/bin
run=(taskset -c "$cores")

if [ ! -d "$data/office" ]; then
  "${run[@]}" "$bin/office_page_gen" "$data/office" --seed 1 --docs 2 >/dev/null
fi
for layout in magazine:m3 magazine-two:m2; do
  dir=$data/${layout#*:}
  [ -d "$dir" ] && continue
  mkdir -p "$dir"
  "${run[@]}" "$bin/pageseg_eval" --seeds 2 --layout "${layout%%:*}" --condition "scan 300" \
    --write "$dir" >/dev/null
done
[ -d "$data/vertical" ] || { mkdir -p "$data/vertical" && "$bin/vertical_pages_gen" "$data/vertical" >/dev/null; }
[ -d "$data/english" ] || { mkdir -p "$data/english" && "$bin/english_page_gen" "$data/english" >/dev/null; }

for set in uw3 oldbooks sroie funsd; do
  "${run[@]}" "$bin/realscan_bench" --set "$set" --engines sdk,glyph --work "$out/rs_$set" --worst 12 \
    >"$out/rs_$set.txt" 2>&1 &
done
"${run[@]}" "$bin/realscan_bench" --office "$data/office" --set office --engines sdk --work "$out/office" \
  >"$out/office.txt" 2>&1 &
"${run[@]}" python3 "$src/bench/pageseg/real_pages.py" "$build" "$data/m3" "$data/m2" --readers sdk --list \
  >"$out/magazines.txt" 2>&1 &
{
  "${run[@]}" python3 "$src/bench/chinese_pages/vertical_bench.py" "$build" "$data/vertical" --jobs 2 \
    >"$out/vertical.txt" 2>&1
  "${run[@]}" "$bin/ocr_side_by_side" --pages "$data/english" "$out/english" >"$out/english.txt" 2>&1
} &
wait

for set in uw3 oldbooks sroie funsd; do grep -E "^  (sdk|glyph) " "$out/rs_$set.txt" | sed "s/^/$set/"; done
grep -E "^  sdk +recall" "$out/office.txt" | sed 's/^/office/'
grep -A5 "by version" "$out/office.txt" | grep -E "b300|j200" | sed 's/^/office/'
grep -E "^m[23] " "$out/magazines.txt"
grep mean "$out/vertical.txt"
grep "all pages" "$out/english.txt" | head -1
