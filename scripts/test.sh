#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test
# (editor and application tests on a virtual display).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

"$root/scripts/build.sh"
cd "$root/build"
# -noreset: by default the virtual display resets whenever its last client
# leaves, and drops a test that is connecting at that moment.
xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" ctest --output-on-failure --parallel 2 "$@"
