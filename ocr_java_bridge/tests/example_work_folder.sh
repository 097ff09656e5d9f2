#!/bin/sh
# The example's work folder is its own: a folder planted under the name its
# process id would give is neither used nor emptied, and the folder the SDK
# front was given is gone afterwards.
#   example_work_folder.sh JAVA LIBDIR CLASSPATH WORKDIR
# KV_FAKE_FRONT_LOG names the scripted front's log.
set -eu
java=$1 libdir=$2 classpath=$3 work=$4
rm -rf "$work"
mkdir -p "$work/tmp"
printf '\377\330\377' > "$work/page.jpg"
: > "$KV_FAKE_FRONT_LOG"

# The inner shell plants the folder for its own id, then becomes the JVM.
sh -c 'planted="$1/tmp/ocr-example-$$"
       mkdir "$planted" && echo keep > "$planted/tmp.jpg" && echo "$planted" > "$1/planted"
       shift; exec "$@"' sh "$work" \
  "$java" -Xcheck:jni "-Djava.io.tmpdir=$work/tmp" "-Djava.library.path=$libdir" -cp "$classpath" \
  OcrExample --out "$work/out.txt" "$work/page.jpg" > "$work/stdout"

fail() { echo "FAIL: $*"; cat "$KV_FAKE_FRONT_LOG"; exit 1; }
planted=$(cat "$work/planted")
[ "$(cat "$work/stdout")" = "wrote $work/out.txt" ] || fail "output: $(cat "$work/stdout")"
[ "$(cat "$planted/tmp.jpg" 2>/dev/null)" = keep ] || fail "the planted folder was emptied"
given=$(sed -n 's/^file .* tmp=\([^ ]*\) .*/\1/p' "$KV_FAKE_FRONT_LOG")
[ -n "$given" ] || fail "the front was not called"
[ "$given" != "$planted" ] || fail "the planted folder was used"
case "$given" in "$work/tmp/"*) ;; *) fail "not under java.io.tmpdir: $given" ;; esac
[ ! -e "$given" ] || fail "the work folder was left behind: $given"
echo "passed"
