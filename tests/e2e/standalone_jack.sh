#!/usr/bin/env bash
# The standalone application end to end: a private JACK server with the dummy
# backend, the built application with a prepared settings file, a test signal
# played into its inputs and its outputs recorded in one sample-synchronous
# client; then a quit and restart that must keep the saved sound.
#   standalone_jack.sh APP STATE_TOOL
set -euo pipefail
[ -n "${DISPLAY:-}" ] || exec xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" "$0" "$@"

app="$1"
state_tool="$2"
# shellcheck source=jack_server.sh
. "$(dirname "$0")/jack_server.sh"
start_jack_server

saved_state() {  # HOME folder
    sed -n 's/.*name="filterState" val="\([^"]*\)".*/\1/p' "$1/.config/Orlavent.settings"
}

start_app() {  # HOME folder
    HOME="$1" "$app" >"$1/app.log" 2>&1 &
    app_pid=$!
    pids+=("$app_pid")
    for _ in $(seq 1 100); do
        jack_lsp 2>/dev/null | grep -q "^Orlavent:out_2$" && return 0
        sleep 0.1
    done
    fail "the application's JACK ports did not appear"
}

quit_app() {
    kill -INT "$app_pid"
    for _ in $(seq 1 100); do
        kill -0 "$app_pid" 2>/dev/null || break
        sleep 0.1
    done
    kill -0 "$app_pid" 2>/dev/null && fail "the application did not quit on SIGINT"
    wait "$app_pid" || fail "the application did not exit cleanly"
}

write_test_signal "$work/in.wav"

play_and_record() {  # output wav
    ecasound -q -b:512 -f:s16_le,2,48000 -G:jack,orlavent_probe,notransport -t:2.6 \
        -a:play -i:"$work/in.wav" -o:jack,Orlavent \
        -a:rec -i:jack,Orlavent -o:"$1" >"$work/ecasound.log" 2>&1 || fail "ecasound: $(cat "$work/ecasound.log")"
}

compare() {  # mode, recorded wav
    python3 - "$1" "$work/in.wav" "$2" <<'PY'
import math, struct, sys, wave
mode, inp, out = sys.argv[1:4]
def load(path):
    with wave.open(path, 'rb') as w:
        assert w.getsampwidth() == 2 and w.getnchannels() == 2, path
        data = w.readframes(w.getnframes())
    s = struct.unpack('<%dh' % (len(data) // 2), data)
    return s[0::2], s[1::2]
il, ir = load(inp)
ol, orr = load(out)
onset = lambda x: next(i for i, v in enumerate(x) if v != 0)
a, b = onset(il), onset(ol)
n = min(len(il) - a, len(ol) - b, 48000)
if mode == 'dry':
    bad = sum(1 for k in range(n) if il[a + k] != ol[b + k] or ir[a + k] != orr[b + k])
    print('offset', b - a, 'differing samples', bad, 'of', 2 * n)
    sys.exit(1 if bad else 0)
rms = lambda x, s: math.sqrt(sum(v * v for v in x[s:s + n]) / n)
ratio = 20 * math.log10(max(rms(ol, b), 1e-9) / rms(il, a))
diff = sum(abs(il[a + k] - ol[b + k]) for k in range(n)) / n
print('offset', b - a, 'level change %.2f dB' % ratio, 'mean difference %.1f' % diff)
sys.exit(0 if abs(ratio) < 9 and diff > 50 else 1)
PY
}

# 1. Dry: with mix 0 the whole application is transparent.
home_dry="$work/dry"
write_standalone_settings "$home_dry" "$("$state_tool" encode mix=0)"
start_app "$home_dry"
play_and_record "$work/dry.wav"
compare dry "$work/dry.wav" || fail "the dry output is not the input"
quit_app

# 2. The default sound changes the signal but keeps it near its level.
home_wet="$work/wet"
sound="$("$state_tool" encode)"
write_standalone_settings "$home_wet" "$sound"
start_app "$home_wet"
play_and_record "$work/wet.wav"
compare wet "$work/wet.wav" || fail "the processed output is not as expected"
quit_app

# 3. A quit stores the sound, and a restart keeps it.
home_keep="$work/keep"
write_standalone_settings "$home_keep" "$("$state_tool" encode effort=0.81 character=3 focus=2 glitch=1 mix=0.6)"
expected="$("$state_tool" decode "$(saved_state "$home_keep")")"
start_app "$home_keep"
quit_app
after_first="$("$state_tool" decode "$(saved_state "$home_keep")")"
start_app "$home_keep"
quit_app
after_second="$("$state_tool" decode "$(saved_state "$home_keep")")"
[ "$after_first" = "$expected" ] || fail "the first quit changed the sound: $after_first"
[ "$after_second" = "$expected" ] || fail "the restart changed the sound: $after_second"

echo "standalone end to end: passed"
