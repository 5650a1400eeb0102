#!/usr/bin/env bash
# Driver of bench/builtin: runs the benchmark into the JSON file and prints
# the closing lines: a later start (persistent data in place) first, the
# first start after install last.
# Usage: bash bench/builtin.sh <bench_builtin exe> <json out>
set -euo pipefail
exe=$1
json=$2
"$exe" --benchmark_format=json >"$json"

figure() {  # benchmark name, counter
  # Google Benchmark appends "/iterations:N/real_time" to the name.
  awk -v n="\"$1" -v f="\"$2\"" '$1 == "\"name\":" { cur = $2; sub(/,$/, "", cur) }
    index(cur, n) == 1 && $1 == f ":" { v = $2; sub(/,$/, "", v); print v; exit }' "$json"
}
fmt() { awk -v v="$1" -v p="$2" 'BEGIN { printf "%." p "f", v }'; }
sync=$(figure BM_SyncManifestRead cpu_ms)
line() {  # benchmark name prefix, label
  local frames cpu longest
  frames=$(figure "$1" frames)
  cpu=$(figure "$1" cpu_ms)
  longest=$(figure "$1" longest_frame_ms)
  [ -n "$frames" ] && [ -n "$cpu" ] && [ -n "$longest" ] && [ -n "$sync" ] ||
    { echo "bench/builtin: a figure is missing" >&2; exit 1; }
  echo "$2: frames $(fmt "$frames" 0); cpu $(fmt "$cpu" 1) ms; longest frame $(fmt "$longest" 2) ms; sync read $(fmt "$sync" 1) ms"
}
line "BM_OfflineStart/first:0" "offline restart"
line "BM_OfflineStart/first:1" "offline start"
