#!/usr/bin/env bash
# Installs what is missing, then configures one build folder and builds in it:
# the path every build script takes.
#   scripts/build-tree.sh FOLDER BUILD_TYPE [CMAKE_OPTION...] [-- BUILD_ARGUMENT...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
folder="$1" type="$2"
shift 2
cmake_options=()
while [ $# -gt 0 ] && [ "$1" != -- ]; do cmake_options+=("$1"); shift; done
[ "${1:-}" = -- ] && shift

"$root/scripts/bootstrap.sh"
# Lets a fresh clone in another folder reuse the compiler cache.
export CCACHE_BASEDIR="$root"
cmake -S "$root" -B "$root/$folder" -G Ninja -DCMAKE_BUILD_TYPE="$type" "${cmake_options[@]}" >/dev/null
cmake --build "$root/$folder" --parallel "$(nproc)" "$@"
