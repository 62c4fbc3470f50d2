#!/usr/bin/env bash
# fuzz.sh [MINUTES] [-s SECONDS] [-j WORKERS] [-p] [-t "TARGET ..."] [-b DIR]
# Builds the libFuzzer targets of tests/fuzz (clang-16, address + undefined-behaviour
# sanitizers) into build-fuzz/ and runs each for MINUTES minutes (default 10), or SECONDS
# seconds, on its corpus and dictionary, then prints each target's executions and crashes.
#   -j WORKERS  processes per target (libFuzzer's fork mode; default 1)
#   -p          runs the targets at the same time instead of one after another
#   -t TARGETS  only these targets (default: script records template)
#   -b DIR      the targets of a build configured already with -DTOVI_FUZZ=ON (as
#               tools/build.sh sanitize does, at -O0): brought up to date there, no build of
#               their own; corpus, artifacts and logs go under DIR too
# The seed corpus (tests/fuzz/corpus/<target>) is copied into build-fuzz/corpus/<target>,
# which grows from run to run; crashing inputs land in build-fuzz/artifacts/<target>/ and
# each target's output in build-fuzz/logs/<target>.log. Exit status 1 when any target
# crashed (or broke a checked promise), 0 otherwise.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
dir="${TOVI_FUZZ_BUILD:-$root/build-fuzz}"  # another folder: TOVI_FUZZ_BUILD=DIR
minutes=10
seconds=""
workers=1
parallel=0
targets="script records template"
prebuilt=0
while (( $# )); do
  case "$1" in
    -s) seconds="$2"; shift 2 ;;
    -j) workers="$2"; shift 2 ;;
    -p) parallel=1; shift ;;
    -t) targets="$2"; shift 2 ;;
    -b) dir="$(cd "$2" && pwd)"; prebuilt=1; shift 2 ;;
    -h|--help) sed -n '2,15p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) minutes="$1"; shift ;;
  esac
done
[[ -n "$seconds" ]] || seconds=$(( minutes * 60 ))

if (( prebuilt )); then
  grep -q '^TOVI_FUZZ:BOOL=ON' "$dir/CMakeCache.txt" 2>/dev/null ||
    { echo "fuzz.sh: $dir is no build configured with -DTOVI_FUZZ=ON" >&2; exit 2; }
else
  for tool in clang-16 clang++-16; do
    command -v "$tool" >/dev/null || { echo "fuzz.sh: $tool is missing (tools/install-deps.sh installs it)" >&2; exit 2; }
  done
  # Optimised but with line tables for the reports, and without NDEBUG: asserts stay on.
  CC=clang-16 CXX=clang++-16 cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -gline-tables-only" "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -gline-tables-only" \
    -DTOVI_FUZZ=ON -DTOVI_TESTS=OFF -DTOVI_BENCH=OFF >/dev/null
fi
cmake --build "$dir" -j "${TOVI_BUILD_JOBS:-$(nproc)}" --target tovi_fuzz

# Use-after-return checks cost most of an execution here (every refused record unwinds an
# exception); the rest of the address checks stay.
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}"
[[ "$ASAN_OPTIONS" == *detect_stack_use_after_return* ]] || ASAN_OPTIONS+=":detect_stack_use_after_return=0"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
# Reports name functions and lines only with a symboliser, found by its real path.
if [[ -z "${ASAN_SYMBOLIZER_PATH:-}" ]]; then
  for tool in llvm-symbolizer-16 llvm-symbolizer; do
    if command -v "$tool" >/dev/null; then export ASAN_SYMBOLIZER_PATH="$(readlink -f "$(command -v "$tool")")"; break; fi
  done
fi
# The targets' scratch folders (data folders, an assets folder) go here and are removed.
scratch="$(mktemp -d "${TMPDIR:-/dev/shm}/tovi-fuzz-run-XXXXXX" 2>/dev/null || mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
export TOVI_FUZZ_TMP="$scratch"

run_target() {
  local target="$1"
  local corpus="$dir/corpus/$target" artifacts="$dir/artifacts/$target" log="$dir/logs/$target.log"
  mkdir -p "$corpus" "$artifacts" "$dir/logs"
  cp -n "$root/tests/fuzz/corpus/$target/"* "$corpus/" 2>/dev/null || true
  # Fork mode, even with one worker: a crash is counted and the run goes on.
  "$dir/fuzz/fuzz_$target" -fork="$workers" -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 \
    -max_total_time="$seconds" -timeout=30 -print_final_stats=1 \
    -dict="$root/tests/fuzz/$target.dict" -artifact_prefix="$artifacts/" "$corpus" >"$log" 2>&1 || true
}

report_target() {
  local target="$1" log="$dir/logs/$1.log" line execs crashes
  # The last status line of fork mode: "#EXECS: cov: ... oom/timeout/crash: O/T/C time: ..."
  line="$(grep -E '^#[0-9]+: .*oom/timeout/crash:' "$log" | tail -1 || true)"
  if [[ -z "$line" ]]; then
    echo "fuzz $target: no status line (see $log)"
    return 1
  fi
  execs="$(sed -E 's/^#([0-9]+):.*/\1/' <<<"$line")"
  crashes="$(sed -E 's#.*oom/timeout/crash: ([0-9]+)/([0-9]+)/([0-9]+).*#\1 \2 \3#' <<<"$line")"
  read -r ooms timeouts crashed <<<"$crashes"
  echo "fuzz $target: $execs executions, $crashed crashes, $timeouts timeouts, $ooms out-of-memory in ${seconds}s ($workers worker(s)), corpus $(ls "$dir/corpus/$target" | wc -l) inputs"
  if (( crashed + timeouts + ooms > 0 )); then
    ls "$dir/artifacts/$target/" | sed "s#^#  $dir/artifacts/$target/#"
    return 1
  fi
}

if (( parallel )); then
  pids=()
  for t in $targets; do run_target "$t" & pids+=($!); done
  for pid in "${pids[@]}"; do wait "$pid"; done
else
  for t in $targets; do run_target "$t"; done
fi

passed=0 failed=0
for t in $targets; do
  if report_target "$t"; then passed=$((passed + 1)); else failed=$((failed + 1)); fi
done
echo "fuzz: $passed passed, $failed failed"
(( failed == 0 ))
