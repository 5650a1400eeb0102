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
nginx_pid=
cleanup() {
  if [ -n "$nginx_pid" ]; then kill "$nginx_pid" 2>/dev/null || true; wait "$nginx_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
chmod 755 "$work"
mkdir -p "$work/www" "$work/logs" "$work/temp"

port=
for _ in $(seq 1 50); do
  candidate=$((20000 + RANDOM % 30000))
  if ! (exec 3<>"/dev/tcp/127.0.0.1/$candidate") 2>/dev/null; then port=$candidate; break; fi
done
[ -n "$port" ] || { echo "bench/cache: no free port" >&2; exit 1; }

# The same server settings as bench/http.
user_line=
[ "$(id -u)" -eq 0 ] && user_line="user root;"
cat >"$work/nginx.conf" <<CONF
$user_line
worker_processes 2;
daemon off;
pid $work/nginx.pid;
error_log $work/logs/error.log warn;
events { worker_connections 256; }
http {
  access_log off;
  sendfile on;
  tcp_nopush on;
  keepalive_requests 10000;
  client_body_temp_path $work/temp/body;
  proxy_temp_path $work/temp/proxy;
  fastcgi_temp_path $work/temp/fastcgi;
  uwsgi_temp_path $work/temp/uwsgi;
  scgi_temp_path $work/temp/scgi;
  server {
    listen 127.0.0.1:$port;
    root $work/www;
  }
}
CONF
echo ok >"$work/www/ping"
nginx -p "$work" -c "$work/nginx.conf" &
nginx_pid=$!
base="http://127.0.0.1:$port"
for _ in $(seq 1 100); do
  curl -s -o /dev/null "$base/ping" && break
  sleep 0.1
done
curl -sf -o /dev/null "$base/ping" || { cat "$work/logs/error.log" >&2; echo "bench/cache: nginx did not start" >&2; exit 1; }

QEL_BENCH_CACHE_SERVE="$work/www" QEL_BENCH_CACHE_BASE=$base "$exe" --benchmark_format=json "${@:3}" >"$json"

figure() {  # benchmark name, counter
  awk -v n="\"$1" -v f="\"$2\"" '$1 == "\"name\":" { cur = $2; sub(/,$/, "", cur) }
    index(cur, n) == 1 && $1 == f ":" { v = $2; sub(/,$/, "", v); print v; exit }' "$json"
}
fmt() { awk -v v="$1" -v p="$2" 'BEGIN { printf "%." p "f", v }'; }
need() { for v in "$@"; do [ -n "$v" ] || { echo "bench/cache: a figure is missing" >&2; exit 1; }; done; }

if [ $# -le 2 ]; then
  low=$(figure BM_Verify/1 seconds)
  medium=$(figure BM_Verify/2 seconds)
  high=$(figure BM_Verify/3 seconds)
  frame=$(figure BM_Verify/3 longest_frame_ms)
  xargs=$(figure BM_XargsCksum seconds)
  floor=$(figure BM_Floor/ seconds)
  poolfloor=$(figure BM_FloorPoolThreads seconds)
  poolthreads=$(figure BM_FloorPoolThreads pool_threads)
  need "$low" "$medium" "$high" "$frame" "$xargs" "$floor" "$poolfloor"
  echo "verify levels: low $(fmt "$low" 3) s; medium $(fmt "$medium" 3) s; high $(fmt "$high" 3) s"
  echo "floor with the pool's $(fmt "$poolthreads" 0) threads: $(fmt "$poolfloor" 3) s"
  echo "verify: engine $(fmt "$high" 3) s; xargs cksum $(fmt "$xargs" 3) s; floor $(fmt "$floor" 3) s; longest frame $(fmt "$frame" 3) ms"
fi

d=BM_PreDownload_64x4MiB
cache=$(figure $d cache_MBps)
raw=$(figure $d raw_MBps)
dframe=$(figure $d longest_frame_ms)
amp=$(figure $d write_amplification)
wchar=$(figure $d wchar_ratio)
idle=$(figure BM_IdleFrameLoop longest_frame_ms)
need "$cache" "$raw" "$dframe" "$amp" "$wchar" "$idle"
echo "download spread: cache $(fmt "$(figure $d cache_MBps_min)" 0)-$(fmt "$(figure $d cache_MBps_max)" 0) MB/s; raw engine $(fmt "$(figure $d raw_MBps_min)" 0)-$(fmt "$(figure $d raw_MBps_max)" 0) MB/s, to disk (synced) $(fmt "$(figure $d raw_synced_MBps)" 0) MB/s; wchar per byte $(fmt "$wchar" 3); raw write amplification $(fmt "$(figure $d raw_write_amplification)" 3); idle frame loop longest $(fmt "$idle" 3) ms"
echo "download: cache $(fmt "$cache" 1) MB/s; raw engine $(fmt "$raw" 1) MB/s; longest frame $(fmt "$dframe" 3) ms; write amplification $(fmt "$amp" 3)"
cold=$(figure BM_LoadCached64MiB/1 ms)
coldframe=$(figure BM_LoadCached64MiB/1 longest_frame_ms)
warm=$(figure BM_LoadCached64MiB/0 ms)
warmframe=$(figure BM_LoadCached64MiB/0 longest_frame_ms)
engine=$(figure BM_EngineLoad64MiB ms)
need "$cold" "$coldframe" "$warm" "$warmframe" "$engine"
echo "load 64 MiB warm: $(fmt "$warm" 1) ms; longest frame $(fmt "$warmframe" 3) ms; engine alone from disk $(fmt "$engine" 1) ms"
echo "load 64 MiB: $(fmt "$cold" 1) ms; longest frame $(fmt "$coldframe" 3) ms"
