#!/usr/bin/env bash
# Runs chinese_page_tool and Tesseract (chi_sim) on the same rendered pages and
# prints, per page, the character error rate and the seconds each took.
#
#   bench/chinese_pages/side_by_side.sh BUILD_DIR [PAGE_DIR]
#
# Tesseract is needed only here: apt-get install tesseract-ocr
# tesseract-ocr-chi-sim (Debian). Pages are made with chinese_page_gen into
# PAGE_DIR (default: a temporary folder). Both programs run pinned to one
# core (taskset) with one thread (OMP_THREAD_LIMIT=1 for Tesseract); seconds
# are CPU seconds of the process (user + system).
set -euo pipefail
build=${1:?usage: side_by_side.sh BUILD_DIR [PAGE_DIR]}
pages=${2:-$(mktemp -d)}
core=${CORE:-3}
tool=$build/bin/chinese_page_tool
command -v tesseract > /dev/null || { echo "tesseract not installed" >&2; exit 1; }
if ! ls "$pages"/*.pgm > /dev/null 2>&1; then
    "$build/bin/chinese_page_gen" "$pages" > /dev/null
fi
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

# CPU seconds (user + sys) of a command; its stdout goes to $1.
cpu_seconds() {
    local dest=$1
    shift
    /usr/bin/time -f "%U %S" -o "$out/time" "$@" > "$dest" 2> "$out/stderr"
    awk '{printf "%.2f", $1 + $2}' "$out/time"
}

cer() {  # truth file, read file -> CER in percent (whitespace ignored)
    python3 - "$1" "$2" << 'PY'
import sys
def clean(p):
    return [c for c in open(p, encoding='utf-8', errors='replace').read() if not c.isspace()]
a, b = clean(sys.argv[1]), clean(sys.argv[2])
prev = list(range(len(b) + 1))
for i in range(1, len(a) + 1):
    cur = [i] + [0] * len(b)
    for j in range(1, len(b) + 1):
        cur[j] = min(prev[j] + 1, cur[j - 1] + 1, prev[j - 1] + (a[i - 1] != b[j - 1]))
    prev = cur
print("%.2f" % (100.0 * prev[len(b)] / max(1, len(a))))
PY
}

# ours s: the whole process; stages s: layout + recognition as the tool times them.
printf "%-32s %10s %8s %9s %10s %8s\n" page "ours CER%" "ours s" "stages s" "tess CER%" "tess s"
for img in "$pages"/*.pgm; do
    name=$(basename "${img%.pgm}")
    truth=${img%.pgm}.txt
    psm=3
    lang=chi_sim
    [[ $name == *vertical* ]] && lang=chi_sim_vert && psm=5
    [[ -f /usr/share/tesseract-ocr/5/tessdata/$lang.traineddata ]] || lang=chi_sim
    ours_s=$(cpu_seconds "$out/ours.txt" taskset -c "$core" "$tool" "$img")
    stages=$(sed -n 's/.*total \([0-9.]*\) s.*/\1/p' "$out/stderr")
    ours=$(cer "$truth" "$out/ours.txt")
    tess_s=$(cpu_seconds "$out/tess.txt" env OMP_THREAD_LIMIT=1 taskset -c "$core" \
        tesseract "$img" - -l "$lang" --psm "$psm")
    tess=$(cer "$truth" "$out/tess.txt")
    printf "%-32s %10s %8s %9s %10s %8s\n" "$name" "$ours" "$ours_s" "$stages" "$tess" "$tess_s"
done
