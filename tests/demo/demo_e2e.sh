#!/usr/bin/env bash
# Starts scripts/demo.sh on the programs of a build (argument: its bin folder) on a free
# port, checks what the real lighttpd hands the programs, and stops the demo again.
set -euo pipefail
bin=$(cd "$1" && pwd)
top=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d /tmp/qvdemo.XXXXXX)
demo_pid=
failures=0
checks=0

stop_demo() {
  [ -n "$demo_pid" ] || return 0
  kill -TERM "$demo_pid" 2> /dev/null || true
  wait "$demo_pid" 2> /dev/null || true
  demo_pid=
}
trap 'stop_demo; rm -rf "$work"' EXIT

command -v lighttpd > /dev/null || { echo "lighttpd is not installed (scripts/install-deps.sh installs it)"; exit 1; }

free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# Another program may take the port between the probe and lighttpd's bind: try again then.
start_demo() {
  local try i
  for try in 1 2 3 4 5; do
    port=$(free_port)
    QV_DEMO_BIN=$bin QV_DEMO_PORT=$port QV_DEMO_DIR=$work/run bash "$top/scripts/demo.sh" > "$work/demo.out" 2>&1 &
    demo_pid=$!
    for i in $(seq 100); do
      grep -q '^Serving ' "$work/demo.out" && return 0
      kill -0 "$demo_pid" 2> /dev/null || break
      sleep 0.1
    done
    stop_demo
  done
  cat "$work/demo.out" "$work"/run/lighttpd-error.log 2> /dev/null || true
  echo "the demo did not start"
  exit 1
}

check() { # name, expected (a glob pattern), actual
  checks=$((checks + 1))
  # shellcheck disable=SC2053
  if [[ "$3" == $2 ]]; then
    echo "ok: $1"
  else
    failures=$((failures + 1))
    printf 'FAILED: %s\n  expected: %s\n  got:      %s\n' "$1" "$2" "$3"
  fi
}

# Status line and body of a GET (-g: "{" and "}" go out as they stand, as a browser sends them).
fetch() { # url, curl options...
  local url=$1
  shift
  curl -sg -o "$work/body" -w '%{http_code}' "$@" "$url" || true
  printf ' '
  cat "$work/body" 2> /dev/null || true
}

start_demo
base=http://127.0.0.1:$port/cgi-bin
sid=$(QV_SIM_ROOT=$work/run/root "$bin/qv_session" admin 0)
cookie="sessionId=$sid"

# The query reaches the program as the browser sent it: braces raw, other escapes kept.
check "query passed as sent" \
  '200 {"chnid":1}%41%7B%20+x' \
  "$(fetch "$base/webcgi_echo/echo?{%22chnid%22:1}%41%7B%20+x" -b "$cookie")"

# A resource reading its channel from a JSON query answers through the server.
check "GET /2000 with a JSON query" '200 {"id":1,*}' "$(fetch "$base/webcgi/2000?{%22chnid%22:1}" -b "$cookie")"

check "cross-site GET refused" "403 Forbidden" \
  "$(fetch "$base/webcgi/2000?{%22chnid%22:1}" -b "$cookie" -H "Origin: http://evil.example")"

check "no session, no answer" "401 Unauthorized" "$(fetch "$base/webcgi/2000?{%22chnid%22:1}")"

# The walk a person does: log in through "/1000" with the printed password, then read one
# resource of each module with the session cookie the login set. The aging module has only
# changes, no read.
password=$(sed -n 's/.*with the password \([^ ]*\) .*/\1/p' "$work/demo.out")
md5=$(printf '%s' "$password" | md5sum | cut -d' ' -f1)
check "login with the printed password" '200 {"type":0,*"sessionId":"*' \
  "$(fetch "$base/webcgi/1000" -c "$work/jar" -H 'Content-Type: application/json' \
       -d "{\"userName\":\"admin\",\"md5\":\"$md5\"}")"
check "wrong password refused" '200 {"type":-1}' \
  "$(fetch "$base/webcgi/1000" -H 'Content-Type: application/json' -d '{"userName":"admin","md5":"00000000000000000000000000000000"}')"
walk() { # module, resource with query, expected
  check "walk: $1 $2" "$3" "$(fetch "$base/webcgi/$2" -m 20 -b "$work/jar")"
}
walk alarm 6020 '200 [{"id":0,*'
walk video '6010?{%22chnid%22:1}' '200 {"chnid":1,*'
walk camera '2000?{%22chnid%22:1}' '200 {"id":1,*'
walk ptz '6050?{%22chnid%22:1}' '200 {"camId":1,*'
walk record 6030 '200 {"holidays":*'
walk storage 6108 '200 [0-9]*'
walk playback 3004 '200 {"status":"OK"}'
walk system 1009 '200 {*"deviceName":"Demo NVR"*'
walk network 7000 '200 {"dateYear":*'
walk status 8000 '200 {"netif":[{"ifname":"eth0"*'
# Reads that only the core answers, from the demo's rules (scripts/demo-core).
walk camera 2001 '200 {"IPC":[{"id":0,"enable":1,"name":"Entrance",*"model":"QV-IPC-4M-B"*'
walk record 6047 '200 {"primary":[4096,*'
walk storage 6100 '200 {"resultString":"OK",*"vendorName":"WDC WD40PURZ"*'
walk network 7060 '200 {"enable":1,*"registerCode":"QVDEMO-*'
walk status 8011 '200 [{"userName":"admin",*'

stop_demo
refused=$(curl -s -o /dev/null -w '%{http_code}' "$base/webcgi/2000" || true)
check "server stopped" "000" "$refused"
check "no program of the demo left running" "" "$(pgrep -f "$work/run" || true)"

echo "$((checks - failures)) passed, $failures failed"
[ "$failures" -eq 0 ]
