#!/usr/bin/env bash
# Installs what is missing, builds the standalone application and starts it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

"$root/scripts/build.sh" --target Orlavent_Standalone
app="$root/build/Orlavent_artefacts/Release/Standalone/Orlavent"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "Orlavent is built ($app), but this machine has no display to show its window." >&2
    echo "Run it on a virtual display instead:  xvfb-run -a \"$app\"" >&2
    exit 2
fi

exec "$app" "$@"
