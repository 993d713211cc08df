#!/usr/bin/env bash
# Installs the application for a user whose home folder has a space and the
# characters the desktop entry format escapes, then starts it from its menu
# entry with GLib's launcher (what desktops use): the entry's Exec must name
# the installed program exactly. The program is swapped for a stub that
# only leaves a mark, so no window opens.
#   install_app.sh
set -u
root=$(cd "$(dirname "$0")/../.." && pwd)
base=$(mktemp -d)
trap 'rm -rf "$base"' EXIT
home="$base/my home \$1 \"q\""
mkdir -p "$home"

fail() { echo "FAILED: $*"; exit 1; }

# The build, JUCE and the compiler cache stay where they are; only the install lands in this home.
juce_cache="${ORLAVENT_CACHE:-$HOME/.cache/orlavent}"
compiler_cache="${CCACHE_DIR:-$HOME/.cache/ccache}"
HOME="$home" ORLAVENT_CACHE="$juce_cache" CCACHE_DIR="$compiler_cache" "$root/scripts/install-app.sh" >"$base/install.log" 2>&1 || fail "install-app.sh failed: $(tail -n 5 "$base/install.log")"

program="$home/.local/bin/orlavent"
entry="$home/.local/share/applications/audio.pellmoor.orlavent.desktop"
[ -x "$program" ] || fail "no program at $program"
[ -f "$entry" ] || fail "no menu entry at $entry"

printf '#!/bin/sh\necho started >"%s/mark"\n' "$base" >"$program"
HOME="$home" timeout 20 gio launch "$entry" >"$base/launch.log" 2>&1 || fail "gio launch failed: $(cat "$base/launch.log")"
for _ in $(seq 1 50); do
    [ -f "$base/mark" ] && break
    sleep 0.1
done
[ -f "$base/mark" ] || fail "the menu entry did not start $program: $(grep '^Exec=' "$entry")"
echo "the menu entry starts the program in a home named '$home'"
