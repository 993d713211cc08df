#!/usr/bin/env bash
# Starts the built standalone application with a throw-away HOME, checks that
# it is still running after a few seconds without any audio device, then asks
# it to quit with SIGTERM and expects a clean exit (and, on a machine without
# a sound card, word that no device is open). Then the same with a
# settings file cut short: it is kept aside and its sound is what plays.
# --help and --version answer without a window.
#   standalone_smoke.sh APP STATE_TOOL
set -u
[ -n "${DISPLAY:-}" ] || exec xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" "$0" "$@"

app="$1"
state_tool="$2"
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT

fail() { echo "FAILED: $*"; exit 1; }

for option in --help --version; do
    output=$(HOME="$home" timeout 10 "$app" "$option") || fail "$option exited with $?"
    [ -n "$output" ] || fail "$option printed nothing"
done
grep -q "2\.12\.7" <<<"$("$app" --version)" || fail "--version does not give the version"
[ ! -e "$home/.config/Orlavent.settings" ] || fail "--help or --version wrote settings"

# run_and_quit [SIGNAL [HOME]]
run_and_quit() {
    local signal="${1:-TERM}" app_home="${2:-$home}"
    HOME="$app_home" "$app" >"$home/app.log" 2>&1 &
    local pid=$!

    sleep 5
    if ! kill -0 "$pid" 2>/dev/null; then
        wait "$pid"
        fail "the application exited early with status $?"
    fi

    kill -"$signal" "$pid"
    for _ in $(seq 1 100); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    if kill -0 "$pid" 2>/dev/null; then
        kill -KILL "$pid"
        fail "the application did not quit within 10 s of SIG$signal"
    fi
    wait "$pid"
    local status=$?
    echo "exit status $status"
    [ "$status" -eq 0 ] || exit 1
}

run_and_quit

# Without a sound card or an audio server the window says so.
if [ ! -e /proc/asound/cards ] || grep -q "no soundcards" /proc/asound/cards; then
    grep -q "no audio device is open" "$home/app.log" || fail "no word of the missing audio device: $(tail -n 3 "$home/app.log")"
fi

# A clean quit stores the sound for the next start.
settings="$home/.config/Orlavent.settings"
grep -q 'name="filterState"' "$settings" || fail "no saved state in $settings"

# The same file with a sound of its own, cut short before its last line.
blob=$("$state_tool" encode effort=0.83 character=4)
sed -i "s|name=\"filterState\" val=\"[^\"]*\"|name=\"filterState\" val=\"$blob\"|" "$settings"
sed -i '$d' "$settings"
cp "$settings" "$home/damaged"

run_and_quit

cmp -s "$home/damaged" "$settings.unreadable" || fail "the unreadable settings file was not kept as it was"
saved=$(sed -n 's|.*name="filterState" val="\([^"]*\)".*|\1|p' "$settings")
[ -n "$saved" ] || fail "no saved state after the rescue"
"$state_tool" decode "$saved" | grep -qx "effort=0.83" || fail "the recovered sound was not kept: $("$state_tool" decode "$saved" | head -3)"
"$state_tool" decode "$saved" | grep -qx "character=4" || fail "the recovered character was not kept"
echo "settings rescued"

# Closing the terminal that started it saves like SIGTERM.
sed -i '/name="filterState"/d' "$settings"
run_and_quit HUP
grep -q 'name="filterState"' "$settings" || fail "SIGHUP did not save the sound"
echo "SIGHUP saves"

# A settings folder no one may write to (sysfs refuses root too): the
# application says so, naming the file. (That the old file then stays whole is
# tested in-process, with a file-size limit, where no audio server is affected.)
read_only_home="$home/read-only home"
mkdir -p "$read_only_home"
ln -s /sys/kernel "$read_only_home/.config"
run_and_quit TERM "$read_only_home"
grep -q "could not be saved.*Orlavent.settings" "$home/app.log" || fail "no word of the failed save: $(grep -v '^BDB\|[Jj]ack' "$home/app.log" | tail -n 5)"
echo "a settings folder that cannot be written is told"
