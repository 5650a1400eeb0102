#!/usr/bin/env bash
# Driver of bench/cache: serves a temporary folder from nginx on a free
# loopback port (the benchmark publishes its package there), runs the
# benchmark into the JSON file and prints the closing lines with the
# figures a script reads. Usage: bash bench/cache.sh <bench_cache exe> <json out>
set -euo pipefail
exe=$1
json=$2

# On the disk, beside the benchmark's own caches (/tmp is not tmpfs here).
work=$(mktemp -d /tmp/qel-bench-cache-www.XXXXXX)
. "$(dirname "$0")/nginx.sh"
cleanup() {
  nginx_stop
  rm -rf "$work"
}
trap cleanup EXIT
chmod 755 "$work"
nginx_start "$work"

QEL_BENCH_CACHE_SERVE="$work/www" QEL_BENCH_CACHE_BASE=$base "$exe" --benchmark_format=json "${@:3}" >"$json"

fmt() { awk -v v="$1" -v p="$2" 'BEGIN { printf "%." p "f", v }'; }
need() { for v in "$@"; do [ -n "$v" ] || { echo "bench/cache: a figure is missing" >&2; exit 1; }; done; }

if [ $# -le 2 ]; then
  low=$(figure "$json" BM_Verify/1 seconds)
  medium=$(figure "$json" BM_Verify/2 seconds)
  high=$(figure "$json" BM_Verify/3 seconds)
  frame=$(figure "$json" BM_Verify/3 longest_frame_ms)
  xargs=$(figure "$json" BM_XargsCksum seconds)
  floor=$(figure "$json" BM_Floor/ seconds)
  poolfloor=$(figure "$json" BM_FloorPoolThreads seconds)
  poolthreads=$(figure "$json" BM_FloorPoolThreads pool_threads)
  need "$low" "$medium" "$high" "$frame" "$xargs" "$floor" "$poolfloor"
  echo "verify levels: low $(fmt "$low" 3) s; medium $(fmt "$medium" 3) s; high $(fmt "$high" 3) s"
  echo "floor with the pool's $(fmt "$poolthreads" 0) threads: $(fmt "$poolfloor" 3) s"
  echo "verify: engine $(fmt "$high" 3) s; xargs cksum $(fmt "$xargs" 3) s; floor $(fmt "$floor" 3) s; longest frame $(fmt "$frame" 3) ms"
fi

d=BM_PreDownload_64x4MiB
cache=$(figure "$json" $d cache_MBps)
raw=$(figure "$json" $d raw_MBps)
dframe=$(figure "$json" $d longest_frame_ms)
amp=$(figure "$json" $d write_amplification)
wchar=$(figure "$json" $d wchar_ratio)
idle=$(figure "$json" BM_IdleFrameLoop longest_frame_ms)
need "$cache" "$raw" "$dframe" "$amp" "$wchar" "$idle"
echo "download spread: cache $(fmt "$(figure "$json" $d cache_MBps_min)" 0)-$(fmt "$(figure "$json" $d cache_MBps_max)" 0) MB/s; raw engine $(fmt "$(figure "$json" $d raw_MBps_min)" 0)-$(fmt "$(figure "$json" $d raw_MBps_max)" 0) MB/s, to disk (synced) $(fmt "$(figure "$json" $d raw_synced_MBps)" 0) MB/s; wchar per byte $(fmt "$wchar" 3); raw write amplification $(fmt "$(figure "$json" $d raw_write_amplification)" 3); idle frame loop longest $(fmt "$idle" 3) ms"
echo "download: cache $(fmt "$cache" 1) MB/s; raw engine $(fmt "$raw" 1) MB/s; longest frame $(fmt "$dframe" 3) ms; write amplification $(fmt "$amp" 3)"
cold=$(figure "$json" BM_LoadCached64MiB/1 ms)
coldframe=$(figure "$json" BM_LoadCached64MiB/1 longest_frame_ms)
warm=$(figure "$json" BM_LoadCached64MiB/0 ms)
warmframe=$(figure "$json" BM_LoadCached64MiB/0 longest_frame_ms)
engine=$(figure "$json" BM_EngineLoad64MiB ms)
need "$cold" "$coldframe" "$warm" "$warmframe" "$engine"
echo "load 64 MiB warm: $(fmt "$warm" 1) ms; longest frame $(fmt "$warmframe" 3) ms; engine alone from disk $(fmt "$engine" 1) ms"
echo "load 64 MiB: $(fmt "$cold" 1) ms; longest frame $(fmt "$coldframe" 3) ms"
