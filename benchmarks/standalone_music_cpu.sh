#!/usr/bin/env bash
# The standalone application's CPU use while music flows through it, as a
# user's machine sees it: a private JACK server on the dummy backend, the
# default sound, a music-like signal played into the application's inputs, a
# real window on a virtual display with a window manager. Prints the
# application's own CPU time over SECONDS as a share of one core, and what the
# JACK server and the player took beside it.
#   benchmarks/standalone_music_cpu.sh APP [SECONDS]
# Needs Xvfb, openbox, jackd2 and ecasound (Debian packages of the same names).
set -eu
app="$1"
seconds="${2:-30}"
[ -n "${DISPLAY:-}" ] || exec xvfb-run -a -s "-screen 0 1920x1200x24" "$0" "$@"

# shellcheck source=../tests/e2e/jack_server.sh
. "$(dirname "$0")/../tests/e2e/jack_server.sh"
start_jack_server
write_test_signal "$work/music.wav" "$((seconds + 15))" 0
write_standalone_settings "$work"

openbox >/dev/null 2>&1 &
pids+=($!)
sleep 1
HOME="$work" "$app" >"$work/app.log" 2>&1 &
app_pid=$!
pids+=("$app_pid")
for _ in $(seq 1 100); do
    jack_lsp 2>/dev/null | grep -q "^Orlavent:in_2$" && break
    sleep 0.1
done
jack_lsp 2>/dev/null | grep -q "^Orlavent:in_2$" || fail "the application's JACK ports did not appear"

ecasound -q -b:512 -G:jack,orlavent_player,notransport -a:play -i:"$work/music.wav" -o:jack,Orlavent \
    >"$work/ecasound.log" 2>&1 &
player_pid=$!
pids+=("$player_pid")
sleep 6

cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
before=("$(cpu_ticks "$app_pid")" "$(cpu_ticks "$jackd_pid")" "$(cpu_ticks "$player_pid")")
sleep "$seconds"
after=("$(cpu_ticks "$app_pid")" "$(cpu_ticks "$jackd_pid")" "$(cpu_ticks "$player_pid")")
kill -0 "$player_pid" 2>/dev/null || fail "the player stopped early: $(cat "$work/ecasound.log")"

share() { awk -v t="$1" -v hz="$(getconf CLK_TCK)" -v s="$seconds" 'BEGIN { printf "%.1f %%", 100 * t / hz / s }'; }
echo "with music: $(share $((after[0] - before[0]))) of one core" \
     "(JACK server $(share $((after[1] - before[1]))), player $(share $((after[2] - before[2]))))"
