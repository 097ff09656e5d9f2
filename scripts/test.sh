#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite twice: in the
# normal build and in the AddressSanitizer + UndefinedBehaviorSanitizer build.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/setup.sh
jobs=$(nproc)
status=0

run_suite() {  # <build dir> <cmake args...>
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
  ctest --test-dir "$dir" --output-on-failure --no-tests=error -j "$jobs" || status=1
}

echo "== normal build =="
# Light debug info keeps compile and link times down on small CI machines.
run_suite build/test -DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG"
echo "== sanitizer build (ASan + UBSan) =="
ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1 \
  run_suite build/asan -DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG" \
    -DKV_SANITIZE=ON -DKV_BUILD_BENCH=OFF

echo "== short fuzzing runs (clang + libFuzzer) =="
CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG" \
  -DKV_SANITIZE=ON -DKV_FUZZ=ON -DKV_BUILD_TESTS=OFF -DKV_BUILD_BENCH=OFF >/dev/null
cmake --build build/fuzz -j "$jobs" --target fuzz_all
while IFS=';' read -r fuzzer corpus; do
  [ -n "$fuzzer" ] || continue
  work=$(mktemp -d)
  for c in $corpus; do cp -r "$c"/. "$work"/; done
  if build/fuzz/bin/"$fuzzer" -max_total_time="${KV_FUZZ_SECONDS:-20}" -print_final_stats=0 \
       -artifact_prefix="build/fuzz/$fuzzer-" "$work" >"build/fuzz/$fuzzer.log" 2>&1; then
    echo "$fuzzer: no crash in ${KV_FUZZ_SECONDS:-20} s"
  else
    echo "$fuzzer: FAILED, see build/fuzz/$fuzzer.log"; tail -30 "build/fuzz/$fuzzer.log"; status=1
  fi
  rm -rf "$work"
done < build/fuzz/fuzzers.txt
exit $status
