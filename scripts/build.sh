#!/usr/bin/env bash
# Installs what is missing, then configures and builds into build/.
# Extra arguments go to the build tool (for example a target name).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

"$root/scripts/bootstrap.sh"
# Lets a fresh clone in another folder reuse the compiler cache.
export CCACHE_BASEDIR="$root"
cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=Release ${ORLAVENT_CMAKE_ARGS:-} >/dev/null
cmake --build "$root/build" --parallel "$(nproc)" "$@"
