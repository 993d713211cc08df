#!/usr/bin/env bash
# Installs what is missing, then configures and builds into build/.
# Extra arguments go to the build tool (for example a target name).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

# shellcheck disable=SC2086  # ORLAVENT_CMAKE_ARGS holds several options
"$root/scripts/build-tree.sh" build Release ${ORLAVENT_CMAKE_ARGS:-} -- "$@"
