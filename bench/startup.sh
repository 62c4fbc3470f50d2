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
# Defaults: the release build (build/), 15 runs, 1280x720. In the window a first launch
# (an empty data folder, an empty Mesa shader cache: every run its own) and later launches
# (the store, the game's program file and Mesa's cache that one launch before them wrote, as
# a player's launches find them) are timed apart. Mesa's cache lives in a folder of the
# script's own, not the user's. Needs xvfb-run (Debian: xvfb) for the window; installs
# nothing.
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
# One X server for every windowed run, so its own start is not counted. -noreset: alone,
# Xvfb resets itself whenever its last client leaves, and a run that starts meanwhile waits
# for the reset (25-45 ms here); a desktop's X server keeps its other clients and never does.
LIBGL_ALWAYS_SOFTWARE=1 xvfb-run -a -s "-screen 0 ${screen}x24 -noreset" sh -c '
    runner=$1 runs=$2 bare=$3 game=$4 screen=$5 data=$6
    "$runner" "$runs" "window: bare, first launch" --fresh-dir MESA_SHADER_CACHE_DIR -- "$bare" --screen "$screen" &&
    "$runner" "$runs" "window: game, first launch" --fresh-dir MESA_SHADER_CACHE_DIR --fresh-dir XDG_DATA_HOME -- \
        "$game" --seed 1 --screen "$screen" &&
    export MESA_SHADER_CACHE_DIR="$data/mesa" &&
    # The launch before the later ones: it writes what they find.
    "$runner" 1 "window: game, warm-up" -- "$game" --data "$data" --seed 1 --screen "$screen" >/dev/null &&
    "$runner" "$runs" "window: bare SDL2 + GL" -- "$bare" --screen "$screen" &&
    "$runner" "$runs" "window: game, later launch" -- "$game" --data "$data" --seed 1 --screen "$screen"' \
    sh "$runner" "$runs" "$build/tovi_startup_reference" "$build/tovirunner" "$screen" "$data"
