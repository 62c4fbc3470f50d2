#!/bin/sh
# Frames per second of the windowed game while the bot plays, drawn by Mesa's software
# driver under a virtual X server, on two cores.
#
#   bench/window_fps.sh [BUILD_DIR] [WIDTHxHEIGHT] [FRAMES]
#
# Defaults: the release build (build/, as tools/build.sh makes it), 1280x720, 600 frames.
# The window caps itself at 60 frames per second, so the figure as played is at most 60; the
# second run, with --max-fps 0, shows how far above that the machine could draw. Needs
# xvfb-run (Debian: xvfb); installs nothing.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$root/build"}
screen=${2:-1280x720}
frames=${3:-600}
binary="$build/tovirunner"

if [ ! -x "$binary" ]; then
    echo "no $binary: build it first (cmake -S $root -B $build -G Ninja && cmake --build $build)" >&2
    exit 1
fi
if ! command -v xvfb-run >/dev/null 2>&1; then
    echo "xvfb-run is missing: install it with 'apt-get install xvfb' (Debian/Ubuntu)" >&2
    exit 1
fi
cores=""
if command -v taskset >/dev/null 2>&1; then cores="taskset -c 0,1"; else echo "taskset missing: using every core" >&2; fi

data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT

# One bot run in the window; prints the summary's frames per second. $1: --max-fps value,
# empty for the game's own target.
measure() {
    rm -rf "$data" && mkdir -p "$data"  # each run starts as a first launch, tutorial included
    out=$(LIBGL_ALWAYS_SOFTWARE=1 $cores xvfb-run -a -s "-screen 0 ${screen}x24" \
        "$binary" --screen "$screen" --bot lookahead --runs 1 --frames "$frames" --data "$data" \
        ${1:+--max-fps "$1"} 2>/dev/null)
    fps=$(printf '%s\n' "$out" | sed -n 's/.*"framesPerSecond":\([0-9.]*\).*/\1/p' | tail -n 1)
    if [ -z "$fps" ]; then
        echo "the run printed no summary:" >&2
        printf '%s\n' "$out" >&2
        exit 1
    fi
    printf '%s' "$fps"
}

played=$(measure "")
uncapped=$(measure 0)
echo "framesPerSecond $played as played (capped at 60), $uncapped uncapped (${screen}, ${frames} frames, software GL${cores:+, 2 cores})"
