#!/usr/bin/env bash
# Installs what is missing, builds in Release and shows each deliverable at work
# on bundled or generated sample inputs. Output goes to build/demo-out/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/setup.sh
export KV_BUILD="$root/build/release"
export KV_DEMO_OUT="$root/build/demo-out"
cmake -S . -B "$KV_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKV_BUILD_TESTS=OFF -DKV_BUILD_BENCH=OFF >/dev/null
cmake --build "$KV_BUILD" -j "$(nproc)"
rm -rf "$KV_DEMO_OUT"; mkdir -p "$KV_DEMO_OUT"
for d in twain_source ocr ocr_java_bridge upgrade_launcher; do
  step="scripts/demo.d/$d.sh"
  if [ -f "$step" ]; then
    echo "== $d =="
    bash "$step"
  else
    echo "== $d: no demo yet (see README, What it does not do) =="
  fi
done
