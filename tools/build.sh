#!/usr/bin/env bash
# build.sh release|sanitize : configures and builds into build/ or build-sanitize/.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
kind="${1:-release}"
case "$kind" in
  release)  dir="$root/build";          flags=(-DCMAKE_BUILD_TYPE=Release) ;;
  sanitize) dir="$root/build-sanitize"; flags=(-DCMAKE_BUILD_TYPE=Debug -DTOVI_SANITIZE=ON -DTOVI_BENCH=OFF) ;;
  *) echo "usage: build.sh release|sanitize" >&2; exit 2 ;;
esac
cmake -S "$root" -B "$dir" -G Ninja "${flags[@]}" >/dev/null
cmake --build "$dir" -j "$(nproc)"
