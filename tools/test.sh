#!/usr/bin/env bash
# Installs what is missing, then builds and runs every test twice: a release build, and an
# address + undefined-behaviour sanitizer build. Each ctest run has a throwaway PostgreSQL
# cluster (tools/pg-test-cluster.sh) for the services' PostgreSQL tests.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/tools/install-deps.sh"
jobs="$(nproc)"
"$root/tools/build.sh" release
(cd "$root/build" && "$root/tools/pg-test-cluster.sh" run -- ctest --output-on-failure -j "$jobs")
"$root/tools/build.sh" sanitize
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
(cd "$root/build-sanitize" && "$root/tools/pg-test-cluster.sh" run -- ctest --output-on-failure -j "$jobs")
# A short smoke of each fuzz target (tests/fuzz, built with clang-16): 20 s apiece.
"$root/tools/fuzz.sh" -s 20
echo "All tests passed (release and sanitizer builds, fuzz smoke)."
