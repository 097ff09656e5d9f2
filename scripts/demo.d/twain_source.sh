#!/usr/bin/env bash
# The TWAIN data source: twain_scan opens briseltwain5101.ds through the source
# manager stand-in and scans the simulated scanner's three document pages with
# each transfer mechanism (native, memory, file), writing them as BMP files.
# The three folders must hold the same files. Needs KV_BUILD (build folder)
# and KV_DEMO_OUT (output folder).
set -euo pipefail
: "${KV_BUILD:?KV_BUILD must name the build folder}"
: "${KV_DEMO_OUT:?KV_DEMO_OUT must name the output folder}"
bin="$KV_BUILD/bin"
out="$KV_DEMO_OUT/twain_source"

rm -rf "$out"
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The registry tells the data source where the scanner library (libskanvel.so) lies.
export KV_REGISTRY_FILE="$work/registry.ini"
printf '[HKEY_LOCAL_MACHINE\\SOFTWARE\\KorvoScan]\nAppDirectory=%s\n' "$bin" > "$KV_REGISTRY_FILE"

for mech in native memory file; do
    echo "-- $mech transfer"
    ui=()
    # The memory transfer is started from the scanner's window, the others at once.
    [ "$mech" = memory ] && ui=(--show-ui)
    "$bin/twain_scan" --model 5101 --mech "$mech" "${ui[@]}" --resolution 150 \
        --out "$out/$mech" | sed 's/^/  /'
done

echo "-- written"
(cd "$out" && ls -l */*.bmp | awk '{print "  " $5 "  " $9}')
for page in "$out"/native/*.bmp; do
    name=$(basename "$page")
    cmp -s "$page" "$out/memory/$name" && cmp -s "$page" "$out/file/$name" \
        || { echo "  $name differs between the mechanisms" >&2; exit 1; }
done
echo "  the three mechanisms wrote identical files"
