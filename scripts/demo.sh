#!/usr/bin/env bash
# Builds the back end and serves it under lighttpd on http://127.0.0.1:8080/ :
#   http://127.0.0.1:8080/cgi-bin/webcgi/<resource>       webcgi_sim (e.g. .../webcgi/2004)
#   http://127.0.0.1:8080/cgi-bin/webcgi_echo/<resource>  the front end's echo program
# with a fresh simulation root. Stays in the foreground until Ctrl-C.
#
# Environment: QV_DEMO_PORT (8080), QV_DEMO_DIR (build/demo: configuration, root, logs),
# QV_DEMO_CORE_SCRIPT (the fake core's rules: a file, or a folder of them; scripts/demo-core), QV_DEMO_BIN (the
# programs' folder; when set, they are served as they are: nothing is installed or built).
set -euo pipefail
cd "$(dirname "$0")/.."
top=$(pwd)
port=${QV_DEMO_PORT:-8080}
run_dir=${QV_DEMO_DIR:-$top/build/demo}
bin=${QV_DEMO_BIN:-$top/build/bin}
sim_root=$run_dir/root
pids=()

install_deps() {
  bash scripts/install-deps.sh
}

build() {
  cmake -S . -B build -G Ninja > /dev/null
  ninja -C build
}

# A fresh root: every fixed device path of the programs lives under it.
make_sim_root() {
  rm -rf "$sim_root"
  mkdir -p "$sim_root"/{mnt/nand/app,mnt/nand/ssl,mnt/nand2,var/run,tmp,dev/shm,opt/app/www}
}

# The configuration database (ruzo.db) of the root, with its default rows and an
# administrator "admin" whose password is random, made anew for each run.
setup_database() {
  admin_password=$(head -c 12 /dev/urandom | base64 | tr -d '/+=')
  admin_md5=$(printf '%s' "$admin_password" | md5sum | cut -d' ' -f1)
  "$bin/qvdb_init" "$sim_root/mnt/nand/app/ruzo.db" --admin admin "$admin_md5" > /dev/null
}

# The fake core service on "$sim_root/var/run/qvsocket", answering by the demo script;
# every request it receives is recorded in $run_dir/fake_core.jsonl.
start_fake_core() {
  "$bin/fake_core" --socket "$sim_root/var/run/qvsocket" --script "${QV_DEMO_CORE_SCRIPT:-$top/scripts/demo-core}" \
    --record "$run_dir/fake_core.jsonl" > "$run_dir/fake_core.out" 2>&1 &
  pids+=($!)
  local i
  for i in $(seq 50); do
    grep -q READY "$run_dir/fake_core.out" 2> /dev/null && return 0
    sleep 0.1
  done
  cat "$run_dir/fake_core.out" >&2
  return 1
}

# CGI wrappers: lighttpd passes only the CGI variables, so the root is set here.
write_cgi_wrappers() {
  mkdir -p "$run_dir/cgi" "$run_dir/www"
  local name prog
  for name in webcgi webcgi_echo; do
    prog=$bin/webcgi_sim
    [ "$name" = webcgi_echo ] && prog=$bin/webcgi_echo_sim
    cat > "$run_dir/cgi/$name.cgi" <<EOF
#!/bin/sh
QV_SIM_ROOT='$sim_root'
export QV_SIM_ROOT
exec '$prog'
EOF
    chmod 755 "$run_dir/cgi/$name.cgi"
  done
  echo '<html><body>qvnvr demo: resources under /cgi-bin/webcgi/</body></html>' > "$run_dir/www/index.html"
}

# The rest of a URL after the program's alias reaches it as PATH_INFO, the resource name.
# The pages send JSON in the query with only its quotes encoded, and the program decodes
# nothing else: lighttpd must pass the query as the browser sent it. Its URL normalisation
# re-encodes "{" and "}" and decodes other escapes in the query too, so it is off; lighttpd
# still decodes the path and removes its dot segments for the alias and PATH_INFO.
write_lighttpd_conf() {
  cat > "$run_dir/lighttpd.conf" <<EOF
server.modules = ("mod_alias", "mod_cgi", "mod_accesslog")
server.http-parseopts = ("url-normalize" => "disable")
server.document-root = "$run_dir/www"
server.bind = "127.0.0.1"
server.port = $port
server.errorlog = "$run_dir/lighttpd-error.log"
accesslog.filename = "$run_dir/access.log"
server.upload-dirs = ("$run_dir")
index-file.names = ("index.html")
mimetype.assign = (".html" => "text/html")
alias.url = (
  "/cgi-bin/webcgi_echo" => "$run_dir/cgi/webcgi_echo.cgi",
  "/cgi-bin/webcgi" => "$run_dir/cgi/webcgi.cgi",
)
cgi.assign = (".cgi" => "")
EOF
}

# The four cameras the fake core reports (scripts/demo-core/camera.json), added through the
# program's own resource so that their rows and channel names are stored as a page stores them.
add_demo_cameras() {
  local sid i names=(Entrance Lobby Parking Yard) answer
  sid=$(QV_SIM_ROOT=$sim_root "$bin/qv_session" admin 0)
  for i in 0 1 2 3; do
    answer=$(curl -s -m 10 -b "sessionId=$sid" -H 'Content-Type: application/json' \
      -d "{\"id\":$i,\"name\":\"${names[$i]}\",\"enable\":1,\"camProtocol\":1,\"transmitProtocol\":1,\"ipAddr\":\"192.168.1.10$((i + 1))\",\"managePort\":80}" \
      "http://127.0.0.1:$port/cgi-bin/webcgi/2004" || true)
    [ "$answer" = OK ] || echo "warning: adding demo camera $i answered '$answer'" >&2
  done
  curl -s -o /dev/null -m 10 -b "sessionId=$sid" "http://127.0.0.1:$port/cgi-bin/webcgi/1014" || true
}

cleanup() {
  local p
  for p in "${pids[@]}"; do
    kill "$p" 2> /dev/null || true
  done
  wait 2> /dev/null || true
}

main() {
  if [ -z "${QV_DEMO_BIN:-}" ]; then
    install_deps
    build
  fi
  mkdir -p "$run_dir"
  make_sim_root
  setup_database
  start_fake_core
  write_cgi_wrappers
  write_lighttpd_conf
  trap cleanup EXIT
  trap 'exit 0' INT TERM

  lighttpd -D -f "$run_dir/lighttpd.conf" &
  pids+=($!)
  sleep 0.5
  kill -0 "${pids[-1]}" 2> /dev/null || { cat "$run_dir/lighttpd-error.log" >&2; exit 1; }
  add_demo_cameras

  cat <<EOF

Serving http://127.0.0.1:$port/ (simulation root $sim_root). Ctrl-C stops.
Log in as "admin" with the password $admin_password (new for each run).

Every resource but the login ones needs a session. Log in (the page sends the password's
MD5) and keep the session cookie, then call a resource with it:
  curl -c /tmp/qv.cookies -H 'Content-Type: application/json' -d '{"userName":"admin","md5":"$admin_md5"}' 'http://127.0.0.1:$port/cgi-bin/webcgi/1000'
  curl -b /tmp/qv.cookies 'http://127.0.0.1:$port/cgi-bin/webcgi/1009'
Or make a session without logging in (prints its id):
  QV_SIM_ROOT=$sim_root $bin/qv_session admin 0
  curl -i -b "sessionId=<id>" 'http://127.0.0.1:$port/cgi-bin/webcgi/2004'
  curl -i -b "sessionId=<id>" 'http://127.0.0.1:$port/cgi-bin/webcgi_echo/echo?a=%22b%22'
  curl -i 'http://127.0.0.1:$port/cgi-bin/webcgi_echo/echo'          # 401 without a session
A resource that no module registered answers nothing (lighttpd then shows 500).
Debug log: $sim_root/mnt/nand/cgi_log.txt
EOF
  wait "${pids[0]}"
}

main "$@"
