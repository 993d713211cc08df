#!/usr/bin/env bash
# The standalone application's CPU use with no sound flowing, as a user's
# machine sees it: a real window on a virtual display with a window manager,
# the process's own CPU time over SECONDS, first with the window showing,
# then minimised, then restored. Prints the share of one core for each.
#   benchmarks/standalone_idle_cpu.sh APP [SECONDS]
# Needs Xvfb, openbox and xdotool (Debian packages of the same names).
set -eu
app="$1"
seconds="${2:-30}"
[ -n "${DISPLAY:-}" ] || exec xvfb-run -a -s "-screen 0 1920x1200x24" "$0" "$@"

home=$(mktemp -d)
app_pid=""
wm_pid=""
finish() {
    kill "$app_pid" "$wm_pid" 2>/dev/null || true
    wait "$app_pid" 2>/dev/null || true
    rm -rf "$home"
}
trap finish EXIT

openbox >/dev/null 2>&1 &
wm_pid=$!
sleep 1
HOME="$home" "$app" >/dev/null 2>&1 &
app_pid=$!
sleep 6

cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$app_pid/stat"; }
share_over() {
    local before after
    before=$(cpu_ticks)
    sleep "$seconds"
    after=$(cpu_ticks)
    awk -v t=$((after - before)) -v hz="$(getconf CLK_TCK)" -v s="$seconds" 'BEGIN { printf "%.1f %% of one core\n", 100 * t / hz / s }'
}

window=$(xdotool search --sync --pid "$app_pid" --onlyvisible --name Orlavent | head -1)
echo "showing:   $(share_over)"
xdotool windowminimize --sync "$window"
echo "minimised: $(share_over)"
# Restored, it must animate again at once: the same share as showing.
xdotool windowactivate --sync "$window" 2>/dev/null
echo "restored:  $(share_over)"
