#!/usr/bin/env bash
# Installs what is missing, then builds and runs every test twice: a release build, and an
# address + undefined-behaviour sanitizer build. Each ctest run has a throwaway PostgreSQL
# cluster (tools/pg-test-cluster.sh) for the services' PostgreSQL tests. Then a short smoke
# of each fuzz target (tools/fuzz.sh builds them with clang-16). Prints how long each step
# took and the slowest tests of each run.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
jobs="$(nproc)"
started=$SECONDS
step_start=$SECONDS
step() {  # step NAME: the time since the previous step
  local took=$(( SECONDS - step_start ))
  printf 'test.sh: %s took %dm%02ds\n' "$1" $(( took / 60 )) $(( took % 60 ))
  step_start=$SECONDS
}
# The five slowest tests of the last run in a build folder (ctest keeps their times there).
slowest() {
  local costs="$1/Testing/Temporary/CTestCostData.txt"
  [[ -f "$costs" ]] || return 0
  echo "test.sh: slowest tests in $(basename "$1"):"
  # awk reads all of sort's output: `head` would close the pipe early, and with pipefail the
  # SIGPIPE that sort may get then fails the whole run.
  awk 'NF == 3 { printf "  %7.1f s  %s\n", $3, $1 }' "$costs" | sort -rn | awk 'NR <= 5'
}
run_tests() {  # run_tests BUILD_DIR
  # ctest starts the longest tests first when it knows their times; a fresh clone has none
  # yet, so it starts from the times kept in tools/test-costs/ (a later run keeps its own).
  local costs="$1/Testing/Temporary/CTestCostData.txt" seed
  seed="$root/tools/test-costs/$(basename "$1").txt"
  if [[ ! -f "$costs" && -f "$seed" ]]; then mkdir -p "$(dirname "$costs")"; cp "$seed" "$costs"; fi
  (cd "$1" && "$root/tools/pg-test-cluster.sh" run -- ctest --output-on-failure -j "$jobs")
  slowest "$1"
}

"$root/tools/install-deps.sh"
step "installing packages"
"$root/tools/build.sh" release
step "release build"
run_tests "$root/build"
step "release tests"
"$root/tools/build.sh" sanitize
step "sanitizer build"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
run_tests "$root/build-sanitize"
step "sanitizer tests"
# 20 s of each fuzz target, all at once.
"$root/tools/fuzz.sh" -s 20 -p
step "fuzz smoke"
step_start=$started
step "everything"
echo "All tests passed (release and sanitizer builds, fuzz smoke)."
