#!/usr/bin/env bash
# The slowest translation units and the totals of the last build, from ninja's log.
#   scripts/build-times.sh [BUILD_DIR] [COUNT]   (default build/test, 15)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/test}
count=${2:-15}
log=$build/.ninja_log
[ -f "$log" ] || { echo "build-times.sh: no $log (build first)" >&2; exit 1; }
# Each line: start end mtime output hash (milliseconds). Only the last entry of an output
# counts, so a rebuilt unit is not added twice.
awk -v count="$count" '
  /^#/ { next }
  { dur[$4] = $2 - $1; s[$4] = $1; e[$4] = $2 }
  END {
    total = 0; first = -1; last = 0; n = 0
    for (o in dur) {
      total += dur[o]; n++
      if (first < 0 || s[o] < first) first = s[o]
      if (e[o] > last) last = e[o]
      if (o ~ /\.o$/) printf "%10.1f s  %s\n", dur[o] / 1000, o | "sort -rn | head -n " count
    }
    close("sort -rn | head -n " count)
    printf "%d outputs, %.1f s of compiling and linking, %.1f s from first to last\n", n, total / 1000, (last - first) / 1000
  }' "$log"
