# Sourced by the benchmark drivers that need a web server: nginx_start WORK
# serves WORK/www from nginx on a free loopback port (a temporary config in
# WORK) and sets nginx_pid and base ("http://127.0.0.1:PORT"); nginx_stop
# ends it. figure JSON NAME COUNTER reads one counter of a benchmark from
# Google Benchmark's JSON output.

nginx_pid=
base=

nginx_start() {
  local work=$1 port= candidate
  mkdir -p "$work/www" "$work/logs" "$work/temp"
  for _ in $(seq 1 50); do
    candidate=$((20000 + RANDOM % 30000))
    if ! (exec 3<>"/dev/tcp/127.0.0.1/$candidate") 2>/dev/null; then port=$candidate; break; fi
  done
  [ -n "$port" ] || { echo "bench: no free port" >&2; return 1; }
  # As root the workers would drop to an account that cannot read the folder.
  local user_line=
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
  curl -sf -o /dev/null "$base/ping" || { cat "$work/logs/error.log" >&2; echo "bench: nginx did not start" >&2; return 1; }
}

nginx_stop() {
  if [ -n "$nginx_pid" ]; then kill "$nginx_pid" 2>/dev/null || true; wait "$nginx_pid" 2>/dev/null || true; fi
  nginx_pid=
}

figure() {  # json, benchmark name, counter
  # Google Benchmark appends "/iterations:N/real_time" to the name.
  awk -v n="\"$2" -v f="\"$3\"" '$1 == "\"name\":" { cur = $2; sub(/,$/, "", cur) }
    index(cur, n) == 1 && $1 == f ":" { v = $2; sub(/,$/, "", v); print v; exit }' "$1"
}
