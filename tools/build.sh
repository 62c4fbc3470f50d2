#!/usr/bin/env bash
# build.sh release|sanitize : configures and builds into build/ or build-sanitize/.
#   release   optimised (the game, its tests and benchmarks)
#   sanitize  the address and undefined-behaviour sanitizers, asserts on
# Both precompile the heavy common headers (TOVI_PCH). The fuzz targets have a build of their
# own (tools/fuzz.sh, clang-16 at -O1): built into the sanitizer build at -O0 they ran too few
# inputs in a smoke, and clang at -O0 made the sanitizer tests two to four times slower.
# TOVI_BUILD_JOBS overrides the number of parallel jobs (default: the number of cores).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
kind="${1:-release}"
case "$kind" in
  release)  dir="$root/build";          flags=(-DCMAKE_BUILD_TYPE=Release) ;;
  # -O1 -g1: the sanitizers' own advice for usable speed (their reports keep file and line);
  # at -O0 the sanitizer tests took two to three times as long.
  sanitize) dir="$root/build-sanitize"
            flags=(-DCMAKE_BUILD_TYPE=Debug -DTOVI_SANITIZE=ON -DTOVI_BENCH=OFF "-DCMAKE_CXX_FLAGS_DEBUG=-O1 -g1") ;;
  *) echo "usage: build.sh release|sanitize" >&2; exit 2 ;;
esac
cmake -S "$root" -B "$dir" -G Ninja "${flags[@]}" -DTOVI_PCH=ON >/dev/null
cmake --build "$dir" -j "${TOVI_BUILD_JOBS:-$(nproc)}"
