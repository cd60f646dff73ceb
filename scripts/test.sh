#!/usr/bin/env bash
# Builds and runs every test: the native build with -Werror, an AddressSanitizer +
# UndefinedBehaviorSanitizer build, a ThreadSanitizer run of the threaded tests, the 32-bit
# ARM build under qemu-arm, and the fuzz targets (corpus replay plus a bounded run each);
# both builds' CGI programs are checked to load no shared library beyond the C library.
# QV_JOBS limits the parallel jobs (default: every core), QV_FUZZ_SECONDS the fuzzing time.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
jobs=${QV_JOBS:-$(nproc)}
fuzz_seconds=${QV_FUZZ_SECONDS:-60}

bash scripts/install-deps.sh

step() { printf '\n=== %s ===\n' "$*"; }

# A CGI program is started per request: it must stay position-independent (address
# randomisation) and load no shared library beyond the C library (libc, libm, the loader),
# or none at all, so that the cheap start-up cannot silently go away.
check_cgi_link() { # program...
  local prog needed lib
  for prog in "$@"; do
    [ -f "$prog" ] || { echo "$prog: missing"; return 1; }
    readelf -h "$prog" | grep -q 'Type: *DYN' || { echo "$prog: not position-independent"; return 1; }
    needed=$(readelf -d "$prog" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
    for lib in $needed; do
      case $lib in
        libc.so.*|libm.so.*|ld-linux*.so.*) ;;
        *) echo "$prog needs $lib (only the C library may be loaded)"; return 1 ;;
      esac
    done
    # Linked by lld with the function order (cmake/webcgi.order): what a request runs sits
    # together, which a link without it silently loses.
    readelf -p .comment "$prog" | grep -q 'Linker: .*LLD' || { echo "$prog: not linked by lld with its function order"; return 1; }
    if [ -z "$needed" ]; then
      ! readelf -l "$prog" | grep -q 'program interpreter' || { echo "$prog: loader without libraries?"; return 1; }
      echo "$prog: static PIE, no shared library"
    else
      echo "$prog: needs only the C library ($(echo $needed))"
    fi
  done
}

build() { # dir (created by the caller), cmake options...
  local dir=$1; shift
  cmake -S "$root" -B "$dir" -G Ninja -DQV_WERROR=ON "$@" > "$dir/configure.log" 2>&1 \
    || { cat "$dir/configure.log"; return 1; }
  ninja -C "$dir" -j "$jobs"
}

step "native build"
mkdir -p build
build build -DCMAKE_BUILD_TYPE=RelWithDebInfo
step "native tests"
# The hostile-input sweep runs once, in the sanitizer stage: it checks there all it would
# check here, and the sanitizers' reports besides.
(cd build && ctest -j "$jobs" --output-on-failure --timeout 900 -LE sweep)

step "shipped programs carry no simulation hooks"
for prog in build/bin/webcgi build/bin/update; do
  [ -f "$prog" ] || continue
  if grep -q QV_SIM_ROOT "$prog"; then echo "$prog contains QV_SIM_ROOT"; exit 1; fi
  echo "$prog: clean"
done

step "shipped CGI program loads no shared library beyond the C library"
check_cgi_link build/bin/webcgi build/bin/webcgi_sim

step "AddressSanitizer + UndefinedBehaviorSanitizer"
mkdir -p build-asan
build build-asan -DCMAKE_BUILD_TYPE=Debug -DQV_SANITIZE=address,undefined -DQV_BENCH=OFF
(cd build-asan && ASAN_OPTIONS=detect_leaks=1 ctest -j "$jobs" --output-on-failure --timeout 900)
# The sweep's figures: runs, resources, time; and what it could not judge alone.
sed -n -e '/^sweep: /p' -e '/^not judged /p' build-asan/Testing/Temporary/LastTest.log

step "ThreadSanitizer (threaded tests)"
mkdir -p build-tsan
build build-tsan -DCMAKE_BUILD_TYPE=Debug -DQV_SANITIZE=thread -DQV_BENCH=OFF
(cd build-tsan && ctest -j "$jobs" -L threads --output-on-failure --timeout 900 --no-tests=ignore)

step "32-bit ARM under qemu-arm"
mkdir -p build-arm
build build-arm -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_TOOLCHAIN_FILE="$root/cmake/armhf.cmake" -DQV_BENCH=OFF
(cd build-arm && ctest -j "$jobs" --output-on-failure --timeout 1800)
check_cgi_link build-arm/bin/webcgi build-arm/bin/webcgi_sim

step "fuzz targets"
mkdir -p build-fuzz
CC=clang CXX=clang++ build build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQV_FUZZ=ON -DQV_TESTS=OFF -DQV_BENCH=OFF \
  -DQV_SANITIZE=address,undefined
pids=()
while read -r name; do
  [ -n "$name" ] || continue
  work=build-fuzz/work/$name
  rm -rf "$work"; mkdir -p "$work/corpus"
  cp -r tests/fuzz/corpus/"$name"/. "$work/corpus/" 2>/dev/null || true
  ( cd "$work" && "$root/build-fuzz/bin/fuzz_$name" -max_total_time="$fuzz_seconds" -timeout=10 \
      -rss_limit_mb=2048 corpus > log.txt 2>&1 \
    && echo "fuzz $name: no finding ($(ls corpus | wc -l) corpus files)" \
    || { echo "fuzz $name: FINDING"; tail -n 60 log.txt; exit 1; } ) &
  pids+=($!)
done < build-fuzz/fuzzers.txt
fail=0
for p in "${pids[@]}"; do wait "$p" || fail=1; done
[ "$fail" -eq 0 ]

echo
echo "all test stages passed"
