#!/usr/bin/env bash
# monkey-soak.sh [SIMULATED_MINUTES] [BINARY] : the monkey plays the headless game for that
# many simulated minutes (default 60) and checks the store and the scene as it goes
# (tovirunner --monkey, app/bot/monkey.h). Without BINARY it builds and uses the sanitizer
# build (build-sanitize/, tools/build.sh sanitize), so a crash, a leak, undefined behaviour
# or a broken rule all fail the soak. MONKEY_SEED picks the seed (default: from the clock);
# the seed is printed, and a failure prints the command line that replays it.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
minutes="${1:-60}"
bin="${2:-}"
if ! [[ "$minutes" =~ ^[0-9]+$ ]] || (( minutes < 1 || minutes > 10080 )); then
  echo "usage: monkey-soak.sh [SIMULATED_MINUTES 1..10080] [BINARY]" >&2
  exit 2
fi
if [[ -z "$bin" ]]; then
  "$root/tools/build.sh" sanitize
  bin="$root/build-sanitize/tovirunner"
fi
[[ -x "$bin" ]] || { echo "monkey-soak.sh: $bin is not an executable" >&2; exit 2; }
grep -q __asan_init "$bin" || echo "monkey-soak.sh: warning: $bin has no address sanitizer in it" >&2

seed="${MONKEY_SEED:-$(date +%s)}"
frames=$(( minutes * 60 * 60 ))
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
work="$(mktemp -d "${TMPDIR:-/tmp}/monkey-soak-XXXXXX")"
trap 'rm -rf "$work"' EXIT

echo "monkey-soak: $minutes simulated minutes ($frames frames), seed $seed, $bin"
started=$(date +%s)
status=0
"$bin" --headless --monkey --seed "$seed" --frames "$frames" >"$work/out" 2>"$work/err" || status=$?
wall=$(( $(date +%s) - started ))
cat "$work/out"
# The game's own log also goes to stderr; keep only what the sanitizers and the monkey said.
reports=$(grep -cE 'ERROR: (Address|Leak)Sanitizer|runtime error:|SUMMARY: .*Sanitizer' "$work/err" || true)
if (( status != 0 || reports != 0 )); then
  echo "monkey-soak: FAILED after ${wall}s (exit status $status, $reports sanitizer reports); the end of stderr:" >&2
  grep -E 'Sanitizer|runtime error|monkey|replay|^ *#[0-9]+ ' "$work/err" | tail -n 60 >&2 || tail -n 40 "$work/err" >&2
  exit 1
fi
echo "monkey-soak: OK in ${wall}s of wall time, 0 sanitizer reports"
