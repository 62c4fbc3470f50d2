#!/bin/sh
# Start-up time: from the spawn of the process to its first presented menu frame, in the
# window (a virtual X server, Mesa's software GL) and headless, each beside the same measure
# of a bare SDL2 + GL program that opens a window and shows one cleared frame (headless: one
# that only reaches main with the same libraries). Median and spread over RUNS runs, and the
# median time at which each step of the game's start-up ended (main, window, audio, host,
# ui, frame).
#
#   bench/startup.sh [BUILD_DIR] [RUNS] [WIDTHxHEIGHT]
#
# Defaults: the release build (build/), 15 runs, 1280x720. Every run after the first starts
# on the store the first one wrote, as a player's launches do. Needs xvfb-run (Debian: xvfb)
# for the window; installs nothing.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$root/build"}
runs=${2:-15}
screen=${3:-1280x720}
for program in tovirunner tovi_startup_runner tovi_startup_reference; do
    if [ ! -x "$build/$program" ]; then
        echo "no $build/$program: build it first (cmake -S $root -B $build -G Ninja && cmake --build $build)" >&2
        exit 1
    fi
done
data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT
runner="$build/tovi_startup_runner"

game="$build/tovirunner --data $data --seed 1"

"$runner" "$runs" "headless: bare program" -- "$build/tovi_startup_reference" --headless
# shellcheck disable=SC2086 # $game is the binary and its options
"$runner" "$runs" "headless: game" -- $game --headless --screen "$screen"

if ! command -v xvfb-run >/dev/null 2>&1; then
    echo "xvfb-run is missing: install it with 'apt-get install xvfb' (Debian/Ubuntu); no window figures" >&2
    exit 1
fi
# One X server for every windowed run, so its own start is not counted.
LIBGL_ALWAYS_SOFTWARE=1 xvfb-run -a -s "-screen 0 ${screen}x24" sh -c '
    "$1" "$2" "window: bare SDL2 + GL" -- "$3" --screen "$5" &&
    "$1" "$2" "window: game" -- "$4" --data "$6" --seed 1 --screen "$5"' \
    sh "$runner" "$runs" "$build/tovi_startup_reference" "$build/tovirunner" "$screen" "$data"
