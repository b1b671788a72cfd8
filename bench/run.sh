#!/bin/sh
# Runs the benchmark on built trees and regenerates bench/results.md and
# bench/results.png. `make bench` builds the two trees first.
# Usage: run.sh PATCHED_BUILD STOCK_BUILD [dravik-bench options...]
#   PATCHED_BUILD: a Release tree with our Snap7 patches (sensor, simulator,
#                  floor program, driver); STOCK_BUILD: one built with
#                  -DDRAVIK_SNAP7_PATCHES=OFF (sensor, floor program).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
patched=$(cd "$1" && pwd)
stock=$(cd "$2" && pwd)
shift 2

revision=$(git -C "$here" rev-parse --short HEAD 2>/dev/null || echo unknown)
if [ -n "$(git -C "$here" status --porcelain -- . ../run ../report ../plc \
  ../platform ../watch ../util ../testing ../deps ../cmake ../CMakeLists.txt \
  2>/dev/null)" ]; then
  revision="$revision with local changes"
fi

"$patched/bench/dravik-bench" \
  --sensor "$patched/dravik" --stock-sensor "$stock/dravik" \
  --floor "$patched/bench/dravik-bench-floor" \
  --stock-floor "$stock/bench/dravik-bench-floor" \
  --plcsim "$patched/tools/dravik-plcsim" \
  --markdown "$here/results.md" --data "$patched/bench/results.dat" \
  --revision "$revision" "$@"

gnuplot -e "data='$patched/bench/results.dat'; out='$here/results.png'" \
  "$here/plot.gp"
echo "bench: wrote $here/results.md and $here/results.png"
