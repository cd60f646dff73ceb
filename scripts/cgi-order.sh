#!/usr/bin/env bash
# Writes cmake/webcgi.order, the functions the CGI program runs for common requests, which
# its link places together (cmake/cgi_link.cmake). Run it again when a request's work moves
# to other functions; the programs are linked again with the new list. Needs valgrind.
#   scripts/cgi-order.sh [BUILD_DIR]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
command -v valgrind >/dev/null || { echo "valgrind is needed (apt-get install valgrind)"; exit 1; }
ninja -C "$build" bench_frontend webcgi_sim
"$build/bin/bench_frontend" --order > cmake/webcgi.order.new
mv cmake/webcgi.order.new cmake/webcgi.order
echo "cmake/webcgi.order: $(wc -l < cmake/webcgi.order) functions"
