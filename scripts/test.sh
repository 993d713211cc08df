#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test
# (editor and application tests on a virtual display).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

"$root/scripts/build.sh"
cd "$root/build"
xvfb-run -a ctest --output-on-failure --parallel 2 "$@"
