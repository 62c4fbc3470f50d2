#!/bin/sh
# Frames per second of the windowed game, drawn by Mesa's software driver under a virtual X
# server, on two cores: while the bot plays (run), or on the menu with its background scene
# and the store panel open (menu).
#
#   bench/window_fps.sh [BUILD_DIR] [WIDTHxHEIGHT] [FRAMES] [run|menu]
#
# Defaults: the release build (build/, as tools/build.sh makes it), 1280x720, 600 frames,
# run. The window aims at the display's refresh rate (Xvfb's; 60 where it says none), so the
# figure as played is at most that; beside it, the pacing as played: the share of frames
# over 1.5 times the target interval and the longest frame (the window's TOVI_FRAME_STATS
# line; frames that loaded a scene are counted apart). The second run, with --max-fps 0, shows how far above that the machine could draw.
# TOVI_EXTRA_ARGS is appended to the game's command line (e.g. "--services URL", to weigh
# the online client's share of a frame). Needs xvfb-run (Debian: xvfb); installs nothing.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$root/build"}
screen=${2:-1280x720}
frames=${3:-600}
mode=${4:-run}
binary="$build/tovirunner"

case "$mode" in
    run | menu) ;;
    *) echo "the mode is run or menu, not '$mode'" >&2; exit 2 ;;
esac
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

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
data="$work/data"
# The menu: the store opened as a player opens it, its opening tween over, then FRAMES
# frames in real time between two dumps, whose frame numbers and game times give the rate.
# With TOVI_MENU_NOTICE=accept the first launch's privacy notice is accepted first, as a
# player does once: the menu of every later launch, one panel open. By default the store
# opens over the notice, two panels and their dimmers: the heaviest menu frame there is.
accept=""
[ "${TOVI_MENU_NOTICE:-}" = accept ] && accept="click PrivacyPanel/AcceptButton
frames 30"
cat > "$work/menu.tscript" <<SCRIPT
frames 2
$accept
click StoreView/StorePanelOpenButton
seconds 1
dump TotalGoldView/Order
frames $frames
dump TotalGoldView/Order
quit
SCRIPT

# One measure in the window; prints its frames per second. $1: --max-fps value, empty for
# the game's own target.
measure() {
    rm -rf "$data" && mkdir -p "$data"  # each run starts as a first launch, tutorial included
    if [ "$mode" = run ]; then
        set -- --bot lookahead --runs 1 --frames "$frames" ${1:+--max-fps "$1"}
    else
        set -- --script "$work/menu.tscript" ${1:+--max-fps "$1"}
    fi
    # shellcheck disable=SC2086 # TOVI_EXTRA_ARGS is a list of arguments
    out=$(TOVI_FRAME_STATS=1 LIBGL_ALWAYS_SOFTWARE=1 $cores xvfb-run -a -s "-screen 0 ${screen}x24" \
        "$binary" --screen "$screen" --data "$data" "$@" ${TOVI_EXTRA_ARGS:-} 2>/dev/null)
    if [ "$mode" = run ]; then
        fps=$(printf '%s\n' "$out" | sed -n 's/.*"framesPerSecond":\([0-9.]*\).*/\1/p' | tail -n 1)
    else
        fps=$(printf '%s\n' "$out" | sed -n 's/^{"frame":\([0-9]*\),"time":\([0-9.e+-]*\),.*/\1 \2/p' |
            awk 'NR == 1 { f = $1; t = $2 } NR == 2 && $2 > t { printf "%.1f", ($1 - f) / ($2 - t) }')
    fi
    if [ -z "$fps" ]; then
        echo "the game printed no figure:" >&2
        printf '%s\n' "$out" >&2
        exit 1
    fi
    # The window's frame times: target, share of slow frames, longest, median and 99th percentile.
    pacing=$(printf '%s\n' "$out" | sed -n 's/.*"targetFps":\([0-9]*\).*"slowShare":\([0-9.]*\),"longestMs":\([0-9.]*\),"medianMs":\([0-9.]*\),"p99Ms":\([0-9.]*\),"loads":\([0-9]*\),"longestLoadMs":\([0-9.]*\).*/\1 \2 \3 \4 \5 \6 \7/p' | tail -n 1)
    printf '%s %s' "$fps" "${pacing:-? ? ? ? ? ? ?}"
}

set -- $(measure "")
played=$1 target=$2
pacing=$(awk -v s="$3" -v l="$4" -v m="$5" -v p="$6" -v n="$7" -v ll="$8" 'BEGIN {
    printf "%.2f%% of frames over 1.5x the interval, longest %s ms, median %s ms, 99th percentile %s ms; %s scene loads, the longest %s ms", s * 100, l, m, p, n, ll }')
set -- $(measure 0)
uncapped=$1
what="the bot playing"
[ "$mode" = menu ] && what="the menu, store open${accept:+, privacy notice accepted}"
echo "framesPerSecond $played as played (aiming at $target: $pacing), $uncapped uncapped ($what, ${screen}, ${frames} frames, software GL${cores:+, 2 cores}${TOVI_EXTRA_ARGS:+, $TOVI_EXTRA_ARGS})"
