#!/usr/bin/env bash
# Starts the built standalone application with a throw-away HOME, checks that
# it is still running after a few seconds without any audio device, then asks
# it to quit with SIGTERM and expects a clean exit.
set -u
[ -n "${DISPLAY:-}" ] || exec xvfb-run -a "$0" "$@"

app="$1"
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT

HOME="$home" "$app" &
pid=$!

sleep 5
if ! kill -0 "$pid" 2>/dev/null; then
    wait "$pid"
    echo "the application exited early with status $?"
    exit 1
fi

kill -TERM "$pid"
for _ in $(seq 1 100); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
done
if kill -0 "$pid" 2>/dev/null; then
    echo "the application did not quit within 10 s of SIGTERM"
    kill -KILL "$pid"
    exit 1
fi
wait "$pid"
status=$?
echo "exit status $status"
[ "$status" -eq 0 ] || exit 1

# A clean quit stores the sound for the next start.
settings="$home/.config/Orlavent.settings"
grep -q 'name="filterState"' "$settings" || { echo "no saved state in $settings"; exit 1; }
