#!/usr/bin/env bash
# Driver of bench/cache: runs the benchmark into the JSON file and prints
# the closing lines with the figures a script reads.
# Usage: bash bench/cache.sh <bench_cache exe> <json out>
set -euo pipefail
exe=$1
json=$2
"$exe" --benchmark_format=json >"$json"

figure() {  # benchmark name, counter
  awk -v n="\"$1" -v f="\"$2\"" '$1 == "\"name\":" { cur = $2; sub(/,$/, "", cur) }
    index(cur, n) == 1 && $1 == f ":" { v = $2; sub(/,$/, "", v); print v; exit }' "$json"
}
fmt() { awk -v v="$1" -v p="$2" 'BEGIN { printf "%." p "f", v }'; }
low=$(figure BM_Verify/1 seconds)
medium=$(figure BM_Verify/2 seconds)
high=$(figure BM_Verify/3 seconds)
frame=$(figure BM_Verify/3 longest_frame_ms)
xargs=$(figure BM_XargsCksum seconds)
floor=$(figure BM_Floor/ seconds)
poolfloor=$(figure BM_FloorPoolThreads seconds)
poolthreads=$(figure BM_FloorPoolThreads pool_threads)
[ -n "$low" ] && [ -n "$medium" ] && [ -n "$high" ] && [ -n "$frame" ] && [ -n "$xargs" ] && [ -n "$floor" ] &&
  [ -n "$poolfloor" ] ||
  { echo "bench/cache: a figure is missing" >&2; exit 1; }
echo "verify levels: low $(fmt "$low" 3) s; medium $(fmt "$medium" 3) s; high $(fmt "$high" 3) s"
echo "floor with the pool's $(fmt "$poolthreads" 0) threads: $(fmt "$poolfloor" 3) s"
echo "verify: engine $(fmt "$high" 3) s; xargs cksum $(fmt "$xargs" 3) s; floor $(fmt "$floor" 3) s; longest frame $(fmt "$frame" 3) ms"
