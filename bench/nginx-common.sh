# Pieces the scan benchmarks share (sourced, not run): a private nginx on 127.0.0.1 on a free
# port with its config, pid and logs in the run's temp folder, and timed runs of a program.
#
# The sourcing script sets WORK (its temp folder), PY (/usr/bin/python3), GNUTIME
# (/usr/bin/time), TIMEOUT (seconds a timed run may take) and NAME (for messages), and sets
# NGINX_PID="" and CHILD_PID="" before its EXIT trap may run.

nginx_program() { command -v nginx 2>/dev/null || echo /usr/sbin/nginx; }

free_port() {
  "$PY" -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

stop_nginx() {
  if [ -n "$NGINX_PID" ] && kill -0 "$NGINX_PID" 2>/dev/null; then
    kill -TERM "$NGINX_PID" 2>/dev/null || true
    for _ in $(seq 50); do  # at most 5 s for a clean exit, then it is killed
      kill -0 "$NGINX_PID" 2>/dev/null || break
      sleep 0.1
    done
    kill -KILL "$NGINX_PID" 2>/dev/null || true
    wait "$NGINX_PID" 2>/dev/null || true
  fi
  NGINX_PID=""
}

# Stops a timed run that is still going and nginx (for the EXIT trap).
stop_children() {
  if [ -n "$CHILD_PID" ]; then kill -TERM "$CHILD_PID" 2>/dev/null || true; wait "$CHILD_PID" 2>/dev/null || true; fi
  stop_nginx
}

# write_nginx_conf PORT ROOT TYPES: TYPES is the http block's line that maps file names to types.
write_nginx_conf() {
  local port=$1 root=$2 types=$3 n=$WORK/nginx user_line=""
  # A master started by root would hand its workers to "nobody", who cannot read the temp folder.
  if [ "$(id -u)" -eq 0 ]; then user_line="user $(id -un) $(id -gn);"; fi
  mkdir -p "$n/tmp"
  cat > "$n/nginx.conf" <<EOF
$user_line
worker_processes 4;
daemon off;
pid $n/nginx.pid;
error_log $n/error.log warn;
events { worker_connections 1024; }
http {
  $types
  default_type application/octet-stream;
  # The first field is nginx's connection number: the distinct ones of a run are its connections.
  log_format bench '\$connection \$remote_addr [\$time_local] "\$request" \$status \$body_bytes_sent';
  access_log $n/access.log bench;
  client_body_temp_path $n/tmp/body;
  proxy_temp_path $n/tmp/proxy;
  fastcgi_temp_path $n/tmp/fastcgi;
  uwsgi_temp_path $n/tmp/uwsgi;
  scgi_temp_path $n/tmp/scgi;
  server {
    listen 127.0.0.1:$port;
    # nginx ends a kept-alive connection after 1000 requests by default: a scan's connections
    # are counted without that limit.
    keepalive_requests 1000000;
    root $root;
  }
}
EOF
}

# Polls until nginx answers the start page; false when it died or did not answer within 5 s.
wait_for_nginx() {
  local port=$1
  for _ in $(seq 50); do
    kill -0 "$NGINX_PID" 2>/dev/null || return 1
    if wget -q -T 1 -t 1 -O /dev/null "http://127.0.0.1:$port/" 2>/dev/null; then return 0; fi
    sleep 0.1
  done
  return 1
}

# start_nginx ROOT TYPES: serves ROOT; sets PORT, SITE and NGINX_PID, or exits 1 with nginx's log.
start_nginx() {
  local root=$1 types=$2 p
  PORT=""
  for _attempt in 1 2 3 4 5; do  # another program may take the port between the probe and nginx
    p=$(free_port)
    write_nginx_conf "$p" "$root" "$types"
    "$(nginx_program)" -p "$WORK/nginx" -c "$WORK/nginx/nginx.conf" -e "$WORK/nginx/error.log" \
      >"$WORK/nginx/stdout.log" 2>&1 &
    NGINX_PID=$!
    if wait_for_nginx "$p"; then PORT=$p; break; fi
    stop_nginx
  done
  if [ -z "$PORT" ]; then
    echo "$NAME: nginx did not start; its log:" >&2
    tail -n 20 "$WORK/nginx/error.log" "$WORK/nginx/stdout.log" >&2 2>/dev/null || true
    exit 1
  fi
  SITE="http://127.0.0.1:$PORT"
  echo "Serving $SITE/ (nginx pid $NGINX_PID)"
}

requests_so_far() { wc -l < "$WORK/nginx/access.log"; }

# connections_since LINES: the distinct connections of the requests logged after the first LINES.
connections_since() {
  tail -n "+$(( $1 + 1 ))" "$WORK/nginx/access.log" | awk '{ print $1 }' | LC_ALL=C sort -u | wc -l
}

# Runs a command under a time limit and GNU time, in the background so that a signal to the
# script is handled at once; the clean-up stops it (timeout passes the signal to its group).
# Sets RUN_SECONDS (wall), RUN_CPU (user + system seconds), RUN_KB (peak resident) and RUN_RC;
# output in $WORK/TAG.out and TAG.err.
timed() {
  local tag=$1; shift
  local user=0 sys=0
  RUN_RC=0 RUN_SECONDS=0 RUN_KB=0 RUN_CPU=0
  rm -f "$WORK/$tag.time" "$WORK/$tag.wall"
  # The wall time in thousandths of a second comes from timed-run.py around GNU time.
  timeout --kill-after=5 "$TIMEOUT" "$PY" "$(dirname "${BASH_SOURCE[0]}")/timed-run.py" "$WORK/$tag.wall" \
    "$GNUTIME" -f '%e %M %U %S' -o "$WORK/$tag.time" "$@" >"$WORK/$tag.out" 2>"$WORK/$tag.err" &
  CHILD_PID=$!
  wait "$CHILD_PID" || RUN_RC=$?
  CHILD_PID=""
  if [ -s "$WORK/$tag.time" ]; then
    read -r RUN_SECONDS RUN_KB user sys < <(tail -n 1 "$WORK/$tag.time") || true
    if [ -s "$WORK/$tag.wall" ]; then read -r RUN_SECONDS < "$WORK/$tag.wall" || true; fi
    RUN_CPU=$(awk -v u="${user:-0}" -v s="${sys:-0}" 'BEGIN { printf "%.2f", u + s }')
  fi
  if [ "$RUN_RC" = 124 ] || [ "$RUN_RC" = 137 ]; then
    echo "$NAME: $tag did not finish within $TIMEOUT s" >&2
  fi
}

# Copies the scan program into a folder of its own, so its work folders, queue database and logs
# (kept beside the program) are private to the run; prints the copy's path.
private_scan_copy() {
  local scan=$1 tag=$2 app=$WORK/$2-app
  mkdir -p "$app" "$WORK/$tag-config"
  cp "$scan" "$app/scan"
  if [ -d "$(dirname "$scan")/Lists" ]; then cp -r "$(dirname "$scan")/Lists" "$app/"; fi
  echo "$app/scan"
}
