#!/usr/bin/env bash
# The LV2 plugin in a real host: jalv over a private JACK server.
#  1. The host learns every parameter's real value when it loads the plugin,
#     and again after it restores a state (a factory preset).
#  2. The factory presets are the plugin's presets, in order.
#  3. Audio played through it sounds as orlavent-render makes it, with the
#     default sound and with a preset the host chose.
#   lv2_jalv.sh LV2_BUNDLE RENDER
set -euo pipefail
[ -n "${DISPLAY:-}" ] || exec xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" "$0" "$@"

command -v jalv.gtk3 >/dev/null && command -v jalv >/dev/null || { echo "SKIPPED: jalv is not installed (Debian package jalv)"; exit 0; }

export LV2_PATH
LV2_PATH=$(dirname "$1")
render="$2"
uri="https://pellmoor.audio/plugins/orlavent"
# shellcheck source=jack_server.sh
. "$(dirname "$0")/jack_server.sh"
start_jack_server

# The values the host hears from the plugin in its first seconds: "id value" lines.
host_values() {  # extra jalv options...
    timeout -s INT 5 stdbuf -oL jalv.gtk3 -g -d "$@" "$uri" >"$work/jalv.log" 2>&1 || true
    python3 - "$work/jalv.log" <<'PY'
import re, sys
text = open(sys.argv[1]).read()
for prop, value in re.findall(r'patch:property <[^>]*:(\w+)> ;\s*patch:value "([^"]+)"', text):
    print(prop, value)
PY
}

expect_value() {  # values, id, expected
    local seen
    seen=$(grep "^$2 " <<<"$1" | tail -n 1 | cut -d' ' -f2)
    python3 -c 'import sys; sys.exit(0 if sys.argv[1] and abs(float(sys.argv[1]) - float(sys.argv[2])) < 1e-4 else 1)' "$seen" "$3" \
        || fail "the host saw $2 as '$seen', not $3"
}

# 1. Fifteen real values at load, not zeros; a restored preset's values after it.
values=$(host_values)
[ "$(cut -d' ' -f1 <<<"$values" | sort -u | wc -l)" -eq 15 ] || fail "the host heard of $(cut -d' ' -f1 <<<"$values" | sort -u | wc -l) parameters, not 15: $values"
expect_value "$values" effort 0.37
expect_value "$values" width 1.18
expect_value "$values" mix 1
preset_values=$(host_values -p "$uri:preset14")   # Ghost Machine
expect_value "$preset_values" effort 0.9
expect_value "$preset_values" character 5

# 2. The presets a host offers are the factory presets, in order.
labels=$(sed -n 's/.*rdfs:label "\(.*\)" ;/\1/p' "$1/manifest.ttl" | tr '\n' '|')
[ "$labels" = "Default Blessing|Make It Bigger|Warm & Wide|Dust Memory|Strange Bloom|Warm Glue|Cinematic Deep|Alive Motion|Air Lift|Gentle Polish|Huge Space|Broken Radio|Stereo Halo|Ghost Machine|" ] \
    || fail "the presets are not the factory presets: $labels"

# 3. Audio through the host against the renderer.
write_test_signal "$work/in.wav"

through_jalv() {  # output wav [preset URI chosen in the host's preset command]
    local out="$1" preset="${2:-}"
    { sleep 1; [ -z "$preset" ] || echo "preset $preset"; sleep 8; } | jalv -x -n orlavent_lv2 "$uri" >"$work/jalv-audio.log" 2>&1 &
    local jalv_pid=$!
    pids+=("$jalv_pid")
    sleep 2   # the ports are up and the preset command is taken
    jack_lsp | grep -q "^orlavent_lv2:audio_out_2$" || fail "jalv did not start: $(cat "$work/jalv-audio.log")"
    ecasound -q -b:512 -f:s16_le,2,48000 -G:jack,orlavent_probe,notransport -t:2.6 \
        -a:play -i:"$work/in.wav" -o:jack,orlavent_lv2 \
        -a:rec -i:jack,orlavent_lv2 -o:"$out" >"$work/ecasound.log" 2>&1 || fail "ecasound: $(cat "$work/ecasound.log")"
    kill -INT "$jalv_pid" 2>/dev/null || true
    wait "$jalv_pid" 2>/dev/null || true
}

compare_with_render() {  # recorded wav, rendered wav, most difference in dB below the signal
    python3 "$(dirname "$0")/compare_recording.py" "$@"
}

# The chorus's phase runs on from when the host started the plugin, so the
# default sound matches only as closely as that allows.
through_jalv "$work/host.wav"
"$render" "$work/in.wav" "$work/render.wav" --tail 0 --bits 16 --quiet
compare_with_render "$work/host.wav" "$work/render.wav" 15 || fail "the default sound in jalv differs from orlavent-render's"

# Gentle Polish: at its effort the chorus is silent, so its phase cannot differ.
through_jalv "$work/host-preset.wav" "$uri:preset10"
"$render" "$work/in.wav" "$work/render-preset.wav" --preset "Gentle Polish" --tail 0 --bits 16 --quiet
compare_with_render "$work/host-preset.wav" "$work/render-preset.wav" 40 || fail "the preset chosen by the host differs from orlavent-render's"
compare_with_render "$work/host-preset.wav" "$work/render.wav" 40 && fail "the preset chosen by the host did not change the sound"

echo "LV2 in jalv: passed"
