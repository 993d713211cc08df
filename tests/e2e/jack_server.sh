# Sourced by the end-to-end tests and the standalone's music benchmark: a
# private JACK server on the dummy backend. Defines fail, start_jack_server
# and stop_jack_server, and $work, a folder removed on exit; the server and
# every process listed in $pids stop then too.

work=$(mktemp -d)
pids=()
jackd_pid=

fail() { echo "FAILED: $*"; exit 1; }

stop_jack_server() {
    for pid in "${pids[@]}"; do kill -KILL "$pid" 2>/dev/null || true; done
    # A server stopped by TERM leaves JACK's shared registry; a killed one keeps its slot there.
    if [ -n "$jackd_pid" ]; then
        kill -TERM "$jackd_pid" 2>/dev/null || true
        for _ in $(seq 50); do kill -0 "$jackd_pid" 2>/dev/null || break; sleep 0.1; done
        kill -KILL "$jackd_pid" 2>/dev/null || true
        jackd_pid=
    fi
    pids=()
    wait 2>/dev/null || true
}
trap 'stop_jack_server; rm -rf "$work"' EXIT

start_jack_server() {
    # JACK's registry has eight server slots and frees a dead server's slot only
    # when a server of the same name starts again: a few fixed names, never new ones.
    for slot in 1 2 3 4; do
        export JACK_DEFAULT_SERVER="orlavent-test-$slot"
        jackd --no-realtime -S -d dummy -r 48000 -p 512 >"$work/jackd.log" 2>&1 &
        jackd_pid=$!
        for _ in $(seq 100); do
            [ "$(jack_wait -c 2>/dev/null)" = running ] && return 0
            kill -0 "$jackd_pid" 2>/dev/null || break
            sleep 0.1
        done
        kill -KILL "$jackd_pid" 2>/dev/null || true
        jackd_pid=
    done
    fail "the JACK server did not start: $(tail -n 3 "$work/jackd.log")"
}

# Silence (half a second unless told), then a music-like signal, two seconds
# in all unless told, as 16-bit PCM stereo.
write_test_signal() {  # output wav [seconds [seconds of silence first]]
    python3 - "$1" "${2:-2}" "${3:-0.5}" <<'PY'
import math, struct, sys, wave
rate = 48000
seconds, silence = float(sys.argv[2]), float(sys.argv[3])
frames = []
for i in range(int(rate * seconds)):
    if i < int(rate * silence):
        l = r = 0
    else:
        t = i / rate
        env = 0.6 + 0.4 * math.sin(2 * math.pi * 1.3 * t)
        l = int(9000 * env * (math.sin(2 * math.pi * 220 * t) + 0.4 * math.sin(2 * math.pi * 1375 * t)))
        r = int(9000 * env * (math.sin(2 * math.pi * 220 * t + 1) + 0.3 * math.sin(2 * math.pi * 3100 * t)))
    frames.append(struct.pack('<hh', l, r))
with wave.open(sys.argv[1], 'wb') as w:
    w.setnchannels(2); w.setsampwidth(2); w.setframerate(rate); w.writeframes(b''.join(frames))
PY
}

# A settings file that opens the standalone application on the JACK server,
# with the sound given as a Base64 state (the default sound without one).
write_standalone_settings() {  # HOME folder [Base64 state]
    mkdir -p "$1/.config"
    {
        cat <<XML
<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="audioSetup">
    <DEVICESETUP deviceType="JACK" audioOutputDeviceName="system" audioInputDeviceName="system"
                 audioDeviceRate="48000.0" audioDeviceBufferSize="512"/>
  </VALUE>
  <VALUE name="shouldMuteInput" val="0"/>
XML
        [ -z "${2:-}" ] || echo "  <VALUE name=\"filterState\" val=\"$2\"/>"
        echo "</PROPERTIES>"
    } >"$1/.config/Orlavent.settings"
}
