#!/usr/bin/env bash
# Driver of bench/diagnostics: runs the benchmark into the JSON file and
# prints the closing line: time of one report (build and encode) against
# its 5 ms target, and its size.
# Usage: bash bench/diagnostics.sh <bench_diagnostics exe> <json out>
set -euo pipefail
exe=$1
json=$2
"$exe" --benchmark_format=json >"$json"

figure() {  # benchmark name, field
  awk -v n="\"$1\"," -v f="\"$2\"" '$1 == "\"name\":" { cur = $2 }
    cur == n && $1 == f ":" { v = $2; sub(/,$/, "", v); print v; exit }' "$json"
}
ms=$(figure BM_DebugReport real_time)
bytes=$(figure BM_DebugReport bytes_per_report)
[ -n "$ms" ] && [ -n "$bytes" ] || { echo "bench/diagnostics: a figure is missing" >&2; exit 1; }
awk -v ms="$ms" -v b="$bytes" 'BEGIN { printf "debug report: %.2f ms build+encode (target 5 ms), %.2f MB per report\n", ms, b / 1e6 }'
