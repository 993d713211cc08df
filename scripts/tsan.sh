#!/usr/bin/env bash
# Builds the test suite with ThreadSanitizer into build-tsan/ and runs the
# concurrency test: an audio thread processing while the message thread
# changes presets, rolls, flips, restores state and reads the analysis.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

"$root/scripts/build-tree.sh" build-tsan RelWithDebInfo -DORLAVENT_SANITIZERS=thread -- --target orlavent_tests

export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1"
"$root/build-tsan/tests/orlavent_tests" --gtest_filter='Concurrency.*' --gtest_repeat="${ORLAVENT_TSAN_REPEAT:-20}"
