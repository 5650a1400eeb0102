#!/usr/bin/env bash
# Driver of bench/facade: serves a temporary folder from nginx on a free
# loopback port (the benchmark publishes its download there), runs the
# benchmark into the JSON file and prints the closing lines; the last one
# is the one a script reads. Usage: bash bench/facade.sh <bench_facade exe> <json out>
set -euo pipefail
exe=$1
json=$2

# On the disk, beside the benchmark's own caches (/tmp is not tmpfs here).
work=$(mktemp -d /tmp/qel-bench-facade-www.XXXXXX)
. "$(dirname "$0")/nginx.sh"
cleanup() {
  nginx_stop
  rm -rf "$work"
}
trap cleanup EXIT
chmod 755 "$work"
nginx_start "$work"

QEL_BENCH_FACADE_SERVE="$work/www" QEL_BENCH_FACADE_BASE=$base "$exe" --benchmark_format=json "${@:3}" >"$json"

# A filtered run (extra arguments) leaves only the JSON: the lines need every figure.
[ $# -le 2 ] || exit 0

fmt() { awk -v v="$1" -v p="$2" 'BEGIN { printf "%." p "f", v }'; }
need() { for v in "$@"; do [ -n "$v" ] || { echo "bench/facade: a figure is missing" >&2; exit 1; }; done; }

start() {  # benchmark arguments, label
  local frames cpu lo hi longest
  frames=$(figure "$json" "BM_OfflineStart/$1/" frames)
  cpu=$(figure "$json" "BM_OfflineStart/$1/" cpu_ms)
  lo=$(figure "$json" "BM_OfflineStart/$1/" cpu_min_ms)
  hi=$(figure "$json" "BM_OfflineStart/$1/" cpu_max_ms)
  longest=$(figure "$json" "BM_OfflineStart/$1/" longest_frame_ms)
  need "$frames" "$cpu" "$lo" "$hi" "$longest"
  echo "$2: frames $(fmt "$frames" 0); cpu $(fmt "$cpu" 1) ms ($(fmt "$lo" 1)-$(fmt "$hi" 1)); longest frame $(fmt "$longest" 2) ms"
}
start "facade:0/first:0" "bare offline restart"
start "facade:1/first:0" "facade offline restart"
start "facade:0/first:1" "bare offline start"
start "facade:1/first:1" "facade offline start"
facade_start=$(figure "$json" "BM_OfflineStart/facade:1/first:1/" longest_frame_ms)
bare_start=$(figure "$json" "BM_OfflineStart/facade:0/first:1/" longest_frame_ms)

d=BM_Download_64x4MiB
f=$(figure "$json" $d facade_MBps)
b=$(figure "$json" $d bare_MBps)
fframe=$(figure "$json" $d facade_longest_frame_ms)
bframe=$(figure "$json" $d bare_longest_frame_ms)
reports=$(figure "$json" $d reports)
act=$(figure "$json" $d activation_ms)
actframe=$(figure "$json" $d activation_longest_frame_ms)
need "$f" "$b" "$fframe" "$bframe" "$reports" "$act" "$actframe"
echo "download spread: facade $(fmt "$(figure "$json" $d facade_MBps_min)" 0)-$(fmt "$(figure "$json" $d facade_MBps_max)" 0) MB/s; bare $(fmt "$(figure "$json" $d bare_MBps_min)" 0)-$(fmt "$(figure "$json" $d bare_MBps_max)" 0) MB/s; bare longest frame $(fmt "$bframe" 3) ms; progress reports $(fmt "$reports" 0); cached activation $(fmt "$(figure "$json" $d activation_ms_min)" 1)-$(fmt "$(figure "$json" $d activation_ms_max)" 1) ms in $(fmt "$(figure "$json" $d activation_frames)" 0) frames"
echo "restart after the download: offline start $(fmt "$(figure "$json" $d restart_start_ms)" 1) ms (the cache verifies its 64 files), longest frame $(fmt "$(figure "$json" $d restart_start_longest_frame_ms)" 2) ms"
echo "facade: offline start longest frame $(fmt "$facade_start" 2) ms (bare $(fmt "$bare_start" 2) ms); download $(fmt "$f" 1) MB/s (bare $(fmt "$b" 1) MB/s), longest frame $(fmt "$fframe" 3) ms; cached activation $(fmt "$act" 1) ms, longest frame $(fmt "$actframe" 3) ms"
