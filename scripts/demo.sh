#!/usr/bin/env bash
# Builds webcgi_sim and serves it on http://127.0.0.1:8080/ (filled in as the parts land).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -G Ninja > /dev/null
ninja -C build
echo "built build/bin/webcgi_sim"
