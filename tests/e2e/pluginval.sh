#!/usr/bin/env bash
# Validates the plugins with pluginval at strictness 10 when PLUGINVAL names
# its binary: both formats in the default order, and the VST3 in random
# orders for a few fixed seeds. (Randomised LV2 runs are left out: this
# pluginval's LV2 host reads properties only after audio has run, and so
# fails the state test for every plugin whose parameters are LV2 properties.)
# Without PLUGINVAL it says so and exits 77, which CTest reports as skipped.
#   pluginval.sh VST3_BUNDLE LV2_BUNDLE
set -u
vst3="$1"
lv2="$2"

if [ -z "${PLUGINVAL:-}" ] || [ ! -x "$PLUGINVAL" ]; then
    echo "SKIPPED: PLUGINVAL names no pluginval binary (.ci/run passes the shared one)"
    exit 77
fi
[ -n "${DISPLAY:-}" ] || exec xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" "$0" "$@"

log=$(mktemp)
trap 'rm -f "$log"' EXIT

# pluginval prints its verdict last; this build may crash while tearing the
# plugin down after it has printed it, so the verdict, not the exit code, is
# the result. It also crashes now and then in its own event loop before the
# verdict (about one run in twelve to forty, with the plugin on no thread's
# stack): a run ended by a signal with no verdict and no failed check is run
# once more, and said; a second such end fails.
run_pluginval() {
    "$PLUGINVAL" --strictness-level 10 --timeout-ms 600000 "$@" >"$log" 2>&1
}

validate() {
    run_pluginval "$@"
    local status=$?
    if [ "$status" -gt 128 ] && ! grep -qx "SUCCESS" "$log" && ! grep -qE '!!!|FAIL' "$log"; then
        echo "pluginval ended by signal $((status - 128)) before its verdict, in: $(grep 'Starting tests in' "$log" | tail -1)"
        echo "running it once more: pluginval $*"
        run_pluginval "$@"
    fi
    if ! grep -qx "SUCCESS" "$log"; then
        echo "FAILED: pluginval $*"
        grep -E '!!!|FAIL' "$log" | head -20
        tail -3 "$log"
        exit 1
    fi
    echo "passed: pluginval $*"
}

validate --skip-gui-tests --validate "$vst3"
validate --validate "$lv2"
for seed in 1 7 42; do
    validate --skip-gui-tests --randomise --random-seed "$seed" --validate "$vst3"
done
