#!/usr/bin/env bash
# Runs chinese_page_tool and Tesseract (chi_sim) on the same rendered pages and
# prints, per page, the character error rate and the seconds each took; with
# --english, English pages read by the Latin recogniser, Tesseract (eng) and
# ocrad.
#
#   bench/chinese_pages/side_by_side.sh [--english] BUILD_DIR [PAGE_DIR]
#
# Tesseract and ocrad are needed only here: apt-get install tesseract-ocr
# tesseract-ocr-chi-sim tesseract-ocr-eng ocrad (Debian). Pages are made with
# chinese_page_gen (english_page_gen) into PAGE_DIR (default: a temporary
# folder). Every program runs pinned to one core (taskset) with one thread
# (OMP_THREAD_LIMIT=1 for Tesseract); seconds are CPU seconds of the process
# (user + system). Chinese CER ignores white space; English CER counts one
# space for every run of white space (line ends included), so words run
# together or split apart count as errors.
set -euo pipefail
english=0
if [[ ${1:-} == --english ]]; then
    english=1
    shift
fi
build=${1:?usage: side_by_side.sh [--english] BUILD_DIR [PAGE_DIR]}
pages=${2:-$(mktemp -d)}
core=${CORE:-3}
tool=$build/bin/chinese_page_tool
command -v tesseract > /dev/null || { echo "tesseract not installed" >&2; exit 1; }
if ((english)); then
    command -v ocrad > /dev/null || { echo "ocrad not installed" >&2; exit 1; }
    if ! ls "$pages"/en_*.pgm > /dev/null 2>&1; then
        "$build/bin/english_page_gen" "$pages" > /dev/null
    fi
elif ! ls "$pages"/*.pgm > /dev/null 2>&1; then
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

cer() {  # truth file, read file -> CER in percent
    python3 - "$1" "$2" "$english" << 'PY'
import sys
def clean(p):
    text = open(p, encoding='utf-8', errors='replace').read()
    if sys.argv[3] == '1':
        return list(' '.join(text.split()))
    return [c for c in text if not c.isspace()]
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
if ((english)); then
    printf "%-26s %10s %8s %9s %10s %8s %10s %8s\n" page "ours CER%" "ours s" "stages s" \
        "tess CER%" "tess s" "ocrad CER%" "ocrad s"
    for img in "$pages"/en_*.pgm; do
        name=$(basename "${img%.pgm}")
        truth=${img%.pgm}.txt
        ours_s=$(cpu_seconds "$out/ours.txt" taskset -c "$core" "$tool" --english "$img")
        stages=$(sed -n 's/.*total \([0-9.]*\) s.*/\1/p' "$out/stderr")
        ours=$(cer "$truth" "$out/ours.txt")
        tess_s=$(cpu_seconds "$out/tess.txt" env OMP_THREAD_LIMIT=1 taskset -c "$core" \
            tesseract "$img" - -l eng --psm 3)
        tess=$(cer "$truth" "$out/tess.txt")
        ocrad_s=$(cpu_seconds "$out/ocrad.txt" taskset -c "$core" ocrad "$img")
        ocrad=$(cer "$truth" "$out/ocrad.txt")
        printf "%-26s %10s %8s %9s %10s %8s %10s %8s\n" "$name" "$ours" "$ours_s" "$stages" \
            "$tess" "$tess_s" "$ocrad" "$ocrad_s"
    done
    exit 0
fi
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
