#!/usr/bin/env bash
# Driver of bench/http: serves 64 files of 4 MiB from nginx on a free
# loopback port (temporary config), runs the engine benchmark against it,
# times curl --parallel and aria2c -j 8 on the same list into a fresh
# folder, merges their figures into the benchmark JSON and prints one
# summary line last. Usage: bash bench/http.sh <bench_http exe> <json out>
set -euo pipefail
exe=$1
json=$2
files=64
runs=3

work=$(mktemp -d /tmp/qel-bench-http.XXXXXX)
. "$(dirname "$0")/nginx.sh"
cleanup() {
  nginx_stop
  rm -rf "$work"
}
trap cleanup EXIT
chmod 755 "$work"
mkdir -p "$work/www"
for i in $(seq 0 $((files - 1))); do
  head -c $((4 * 1024 * 1024)) /dev/urandom >"$work/www/$(printf 'f%02d.bin' "$i")"
done
total_bytes=$((files * 4 * 1024 * 1024))
nginx_start "$work"

urls=()
for i in $(seq 0 $((files - 1))); do urls+=("$base/$(printf 'f%02d.bin' "$i")"); done
printf '%s\n' "${urls[@]}" >"$work/list.txt"

QEL_BENCH_HTTP_BASE=$base QEL_BENCH_HTTP_OUT="$work/engine" QEL_BENCH_HTTP_FILES=$files \
  "$exe" --benchmark_format=json >"$json"

# Times one client: wall and CPU seconds (user + system of the client and
# its children), summed over the runs; every run starts in a fresh folder.
time_client() {
  local name=$1; shift
  local wall=0 cpu=0
  for _ in $(seq 1 $runs); do
    rm -rf "$work/$name"; mkdir -p "$work/$name"
    /usr/bin/time -f '%e %U %S' -o "$work/time.txt" "$@" >/dev/null 2>&1
    local t
    t=$(tail -1 "$work/time.txt")
    local got
    got=$(find "$work/$name" -type f -name 'f*.bin' -size 4096k | wc -l)
    [ "$got" -eq "$files" ] || { echo "bench/http: $name fetched $got of $files files" >&2; exit 1; }
    wall=$(awk -v a="$wall" -v t="$t" 'BEGIN { split(t, p, " "); print a + p[1] }')
    cpu=$(awk -v a="$cpu" -v t="$t" 'BEGIN { split(t, p, " "); print a + p[2] + p[3] }')
  done
  echo "$wall $cpu"
}
read -r curl_wall curl_cpu < <(time_client curl curl -s --parallel --parallel-max 8 --output-dir "$work/curl" \
  $(printf -- '-O %s ' "${urls[@]}"))
read -r aria_wall aria_cpu < <(time_client aria2c aria2c -q -j 8 -x 1 -d "$work/aria2c" -i "$work/list.txt" \
  --allow-overwrite=true --auto-file-renaming=false --file-allocation=none --summary-interval=0)

# Merge the two clients into the benchmark JSON as benchmarks of their own.
entry() {  # name wall_seconds cpu_seconds
  awk -v n="$1" -v w="$2" -v c="$3" -v r="$runs" -v b="$total_bytes" 'BEGIN {
    printf "    {\n      \"name\": \"%s\",\n      \"run_type\": \"iteration\",\n      \"iterations\": %d,\n", n, r
    printf "      \"real_time\": %.3f,\n      \"cpu_time\": %.3f,\n      \"time_unit\": \"ms\",\n", w / r * 1000, c / r * 1000
    printf "      \"bytes_per_second\": %.1f,\n      \"cpu_s\": %.3f\n    }", b * r / w, c / r }'
}
{
  sed '/^  \]$/,$d' "$json" | sed '$ s/}$/},/'
  entry "External_Curl_Parallel8" "$curl_wall" "$curl_cpu"; echo ","
  entry "External_Aria2c_j8" "$aria_wall" "$aria_cpu"; echo
  echo "  ]"
  echo "}"
} >"$json.tmp"
mv "$json.tmp" "$json"

mbps() { awk -v v="$1" 'BEGIN { printf "%.1f", v / 1e6 }'; }
secs() { awk -v v="$1" 'BEGIN { printf "%.2f", v }'; }
engine_bps=$(figure "$json" BM_EngineHttp_8x bytes_per_second)
engine_cpu=$(figure "$json" BM_EngineHttp_8x cpu_s)
[ -n "$engine_bps" ] || { echo "bench/http: the engine benchmark reported no throughput" >&2; exit 1; }
echo "http: engine $(mbps "$engine_bps") MB/s cpu $(secs "$engine_cpu") s; curl $(mbps "$(figure "$json" External_Curl_Parallel8 bytes_per_second)") MB/s cpu $(secs "$(figure "$json" External_Curl_Parallel8 cpu_s)") s; aria2c $(mbps "$(figure "$json" External_Aria2c_j8 bytes_per_second)") MB/s cpu $(secs "$(figure "$json" External_Aria2c_j8 cpu_s)") s"
