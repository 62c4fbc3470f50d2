#!/usr/bin/env bash
# Installs what is missing, then builds and runs every test twice: a release build, and an
# address + undefined-behaviour sanitizer build.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/tools/install-deps.sh"
jobs="$(nproc)"
"$root/tools/build.sh" release
(cd "$root/build" && ctest --output-on-failure -j "$jobs")
"$root/tools/build.sh" sanitize
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
(cd "$root/build-sanitize" && ctest --output-on-failure -j "$jobs")
echo "All tests passed (release and sanitizer builds)."
