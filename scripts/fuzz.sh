#!/usr/bin/env bash
# Builds the libFuzzer targets with clang into build-fuzz/ and runs each for a
# bounded time (default 60 s) from the seed corpus in fuzz/corpus (copied, so
# the repository's corpus stays as it is).
#   scripts/fuzz.sh [SECONDS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds="${1:-60}"

"$root/scripts/bootstrap.sh"
command -v clang++ >/dev/null || apt-get install -y -qq clang libclang-rt-dev
CC=clang CXX=clang++ "$root/scripts/build-tree.sh" build-fuzz RelWithDebInfo -DORLAVENT_FUZZ=ON -DORLAVENT_BUILD_TESTS=OFF \
    -- --target orlavent_fuzz_state orlavent_fuzz_preset

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
findings="$root/build-fuzz/findings"
mkdir -p "$findings"
status=0
for target in state preset; do
    mkdir -p "$work/$target"
    cp "$root/fuzz/corpus/$target/"* "$work/$target/"
    echo "fuzzing $target for $seconds s"
    "$root/build-fuzz/fuzz/orlavent_fuzz_$target" "$work/$target" -artifact_prefix="$findings/$target-" \
        -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -malloc_limit_mb=512 -max_len=65536 -print_final_stats=1 || status=1
done
[ "$status" -eq 0 ] || echo "findings kept in $findings"
exit "$status"
