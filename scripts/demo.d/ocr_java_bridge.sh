#!/usr/bin/env bash
# The same sample page through the Java bridge: a small Java program using
# QxOcrSdk.jar prints its text, then writes it as JSON into a folder the
# bridge creates.
# Needs KV_BUILD (build folder) and KV_DEMO_OUT (output folder).
set -euo pipefail
: "${KV_BUILD:?KV_BUILD must name the build folder}"
: "${KV_DEMO_OUT:?KV_DEMO_OUT must name the output folder}"
bin="$KV_BUILD/bin"
page="$KV_BUILD/samples/ocr/sample_page.png"
out="$KV_DEMO_OUT/java"
rm -rf "$out"
java_run=(java -Djava.library.path="$bin" -cp "$bin/QxOcrSdk.jar:$bin/QxOcrExample.jar" OcrExample)
echo "-- text of $(basename "$page") through Java:"
"${java_run[@]}" "$page" | tee "$out.txt"
"${java_run[@]}" --out "$out/nested/page.json" --format 200 "$page"
# The page is English: read well only once glyphcore has its Latin recogniser.
test -s "$out.txt" || { echo "java demo: no text came back" >&2; exit 1; }
test -s "$out/nested/page.json" || { echo "java demo: no JSON written" >&2; exit 1; }
echo "-- written: $out/nested/page.json"
