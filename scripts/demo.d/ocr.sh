#!/usr/bin/env bash
# The ocr command on the sample document rendered at build time (one PNG page
# and a two-page PDF): text, JSON, OFD and a searchable PDF, the text printed
# as UTF-8 and the PDF's text layer read back with pdftotext.
# Needs KV_BUILD (build folder) and KV_DEMO_OUT (output folder).
set -euo pipefail
: "${KV_BUILD:?KV_BUILD must name the build folder}"
: "${KV_DEMO_OUT:?KV_DEMO_OUT must name the output folder}"
ocr="$KV_BUILD/bin/ocr"
samples="$KV_BUILD/samples/ocr"
out="$KV_DEMO_OUT/ocr"
rm -rf "$out"
mkdir -p "$out"

page="$samples/sample_page.png"
doc="$samples/sample_document.pdf"
echo "-- text of $(basename "$page"), as UTF-8:"
"$ocr" "$page" | tee "$out/page.txt"
echo
echo "-- text of the two-page $(basename "$doc"):"
"$ocr" "$doc" | tee "$out/document.txt"
echo
"$ocr" "$page" --format json --out "$out/page.json"
"$ocr" "$doc" --format ofd --out "$out/document.ofd"
"$ocr" "$doc" --format pdf --out "$out/document.pdf"
echo "-- written: $(cd "$out" && ls | tr '\n' ' ')"
# An OFD document is read back the same way.
"$ocr" "$out/document.ofd" >"$out/document-from-ofd.txt"

echo "-- text layer of document.pdf (pdftotext):"
pdftotext -layout "$out/document.pdf" "$out/document-layer.txt"
cat "$out/document-layer.txt"
pages=$(pdfinfo "$out/document.pdf" | awk '/^Pages:/ {print $2}')
if [ "$pages" != 2 ]; then
    echo "ocr demo: document.pdf has $pages pages, not 2" >&2
    exit 1
fi
# The Chinese page's words must be in the text layer (English pages are read
# well only once glyphcore has its Latin recogniser).
for word in 北方仓库季度报告 送货量 库存; do
    if ! grep -q "$word" "$out/document-layer.txt"; then
        echo "ocr demo: \"$word\" missing from the PDF's text layer" >&2
        exit 1
    fi
done
echo "-- the PDF's text layer holds the recognised words"
