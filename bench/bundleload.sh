#!/usr/bin/env bash
# Driver of bench/bundleload: runs the benchmark into the JSON file and
# prints the closing line with the three figures a script reads.
# Usage: bash bench/bundleload.sh <bench_bundleload exe> <json out>
set -euo pipefail
exe=$1
json=$2
"$exe" --benchmark_format=json >"$json"

figure() {  # benchmark name, counter
  # Google Benchmark appends "/iterations:N/real_time" to the name.
  awk -v n="\"$1" -v f="\"$2\"" '$1 == "\"name\":" { cur = $2; sub(/,$/, "", cur) }
    index(cur, n) == 1 && $1 == f ":" { v = $2; sub(/,$/, "", v); print v; exit }' "$json"
}
ms() { awk -v v="$1" 'BEGIN { printf "%.3f", v }'; }
async=$(figure BM_AsyncLoad_8x64MiB longest_frame_ms)
sync=$(figure BM_SyncLoad_8x64MiB longest_frame_ms)
abort=$(figure BM_AbortOrDropTransfer p99_ms)
[ -n "$async" ] && [ -n "$sync" ] && [ -n "$abort" ] || { echo "bench/bundleload: a figure is missing" >&2; exit 1; }
echo "bundleload: async longest frame $(ms "$async") ms; sync longest frame $(ms "$sync") ms; abort p99 $(ms "$abort") ms"
