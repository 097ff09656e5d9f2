#!/usr/bin/env bash
# Installs what is missing, checks the formatting, builds, and runs the tests:
# the whole suite in the normal build (g++) and in the AddressSanitizer +
# UndefinedBehaviorSanitizer build (clang), the tests labelled tsan in a
# ThreadSanitizer build, and short fuzzing runs of the fuzzers built with the
# sanitizer build (libFuzzer). Warnings are errors in every build, so both
# compilers' warnings are checked.
#
# Speed: compiles go through ccache, whose cache outlives the clone (so a
# fresh clone on the same machine compiles from the cache): KV_CCACHE_DIR,
# else CCACHE_DIR, else /var/cache/kv-ccache when writable, else
# ~/.cache/kv-ccache. Links go through lld. Library, program and test files
# compile in batches (unity builds, see cmake/KvCommon.cmake), and in the clang
# builds test files share one precompiled header of gtest and gmock. One clang build serves both the sanitizer tests
# and the fuzzers; it builds neither the benches nor the programs run by hand
# (kv_hand_tool). KV_FUZZ_SECONDS sets each fuzzer's run (10 s: twenty-odd fuzzers on a
# two-core machine already take two minutes of the run).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/setup.sh
jobs=$(nproc)
status=0
started=$SECONDS
# Wall time per section, and the CPU time of everything run so far (user and
# system), which does not depend on how busy the machine is.
cpu_file=$(mktemp)
trap 'rm -f "$cpu_file"' EXIT
section() {  # <title>: closes the previous section with its time
  if [ -n "${section_name:-}" ]; then
    times >"$cpu_file"  # run here, not in a subshell, to count this shell's children
    echo "-- ${section_name}: $((SECONDS - section_start)) s; CPU so far: $(tail -1 "$cpu_file")"
  fi
  section_name=$1 section_start=$SECONDS
  [ -z "$1" ] || echo "== $1 =="
}

section "formatting (clang-format)"
scripts/check_format.sh || status=1

launcher=()
if command -v ccache >/dev/null; then
  cache=${KV_CCACHE_DIR:-${CCACHE_DIR:-}}
  if [ -z "$cache" ]; then
    if mkdir -p /var/cache/kv-ccache 2>/dev/null && [ -w /var/cache/kv-ccache ]; then
      cache=/var/cache/kv-ccache
    else
      cache=$HOME/.cache/kv-ccache
    fi
  fi
  mkdir -p "$cache"
  # Paths below the clone are hashed relative to it, so clones share entries.
  export CCACHE_DIR=$cache CCACHE_BASEDIR=$root CCACHE_NOHASHDIR=1
  export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-20G}
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  ccache --zero-stats >/dev/null
  echo "ccache: $CCACHE_DIR"
fi
common=(-G Ninja -DKV_WERROR=ON -DKV_LINKER=lld "${launcher[@]}")
# Light debug info keeps compile and link times down on small CI machines.
release=(-DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG")
checked=(-DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG"
  -DKV_BUILD_BENCH=OFF)

configure() {  # <build dir> <cmake args...>
  local dir=$1; shift
  cmake -S . -B "$dir" "${common[@]}" "$@" >/dev/null
}

run_suite() {  # <build dir> <cmake args...>
  local dir=$1; shift
  configure "$dir" "$@"
  cmake --build "$dir" -j "$jobs" || { status=1; return; }
  ctest --test-dir "$dir" --output-on-failure --no-tests=error -j "$jobs" || status=1
}

section "normal build"
run_suite build/test "${release[@]}"
# Files compiled together must not change one another through a macro or a using.
python3 scripts/check_unity.py build/test scripts/unity-exempt.txt || status=1

section "sanitizer build (clang: ASan + UBSan, with the fuzzers)"
# One build serves the tests and the fuzzers: its libraries carry the fuzzers'
# coverage instrumentation, which the tests run through unharmed.
san=build/san
san_built=0
CC=clang CXX=clang++ configure "$san" "${checked[@]}" -DKV_SANITIZE=ON -DKV_FUZZ=ON
if cmake --build "$san" -j "$jobs"; then
  san_built=1
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir "$san" --output-on-failure --no-tests=error -j "$jobs" || status=1
else
  echo "sanitizer build FAILED"
  status=1
fi

section "ThreadSanitizer build (tests labelled tsan)"
configure build/tsan "${checked[@]}" -DKV_TSAN=ON
if cmake --build build/tsan -j "$jobs" --target tsan_tests; then
  TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
    ctest --test-dir build/tsan -L tsan --output-on-failure --no-tests=error -j "$jobs" || status=1
else
  status=1
fi

# Compiles of this run taken from the cache.
[ -z "${launcher[*]}" ] || ccache --show-stats | grep -E '^(Cacheable calls| *Hits| *Misses)' || true

section "short fuzzing runs (libFuzzer)"
# Each fuzzer is one process on one core: as many run at once as there are cores.
fuzz_one() {  # <fuzzer> <corpus folder>...
  local fuzzer=$1; shift
  local work log=$san/$fuzzer.log
  work=$(mktemp -d)
  for c in "$@"; do cp -r "$c"/. "$work"/; done
  if "$san"/bin/"$fuzzer" -max_total_time="${KV_FUZZ_SECONDS:-10}" -print_final_stats=0 \
       -artifact_prefix="$san/$fuzzer-" "$work" >"$log" 2>&1; then
    echo "$fuzzer: no crash in ${KV_FUZZ_SECONDS:-10} s"
  else
    { echo "$fuzzer: FAILED, see $log"; tail -30 "$log"; } >"$san/$fuzzer.failed"
    cat "$san/$fuzzer.failed"
  fi
  rm -rf "$work"
}
if [ $san_built -eq 1 ]; then
  rm -f "$san"/*.failed
  while IFS=';' read -r fuzzer corpus; do
    [ -n "$fuzzer" ] || continue
    while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
    # shellcheck disable=SC2086  # the corpus list splits on spaces
    fuzz_one "$fuzzer" $corpus &
  done <"$san"/fuzzers.txt
  wait
  if compgen -G "$san/*.failed" >/dev/null; then status=1; fi
else
  echo "no fuzzing runs: the sanitizer build failed"
fi
section ""
echo "== all: $((SECONDS - started)) s, $([ $status -eq 0 ] && echo passed || echo FAILED) =="
exit $status
