#!/usr/bin/env bash
# The LV2 and VST3 plugins in Ardour, run headless through its Lua session
# tool over a private JACK server. For each:
#  1. Ardour loads the plugin and audio played through its track sounds as
#     orlavent-render makes it.
#  2. A setting made by the host (a preset for the LV2, a parameter for the
#     VST3) changes the sound as the same setting does in the renderer.
#  3. The session saved with that setting sounds the same when reopened.
#  4. The values Ardour shows: the VST3's are the plugin's; an LV2 property
#     reads as Ardour 7.3 shows any plugin's, which PROBE_BUNDLE (the smallest
#     plugin with one property) tells.
#   ardour_session.sh LV2_BUNDLE VST3_BUNDLE RENDER PROBE_BUNDLE
set -euo pipefail

if [ "${1:-}" = --roll ]; then
    # Called by the Lua script once the track is wired to the probe:
    #   --roll PROBE_PID
    # JACK's transport rolls; the probe plays, records, and leaves after it.
    echo play | jack_transport >/dev/null
    while kill -0 "$2" 2>/dev/null; do sleep 0.1; done
    exit 0
fi

command -v ardour7-lua >/dev/null || { echo "SKIPPED: Ardour's Lua session tool is not installed (Debian package ardour)"; exit 0; }

lv2_bundle="$1" vst3_bundle="$2" render="$3" probe_bundle="$4"
here=$(cd "$(dirname "$0")" && pwd)
uri="https://pellmoor.audio/plugins/orlavent"
# shellcheck source=jack_server.sh
. "$here/jack_server.sh"

# Ardour keeps its configuration and plugin caches in a home of its own here.
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_CACHE_HOME="$work/home/.cache"
mkdir -p "$HOME/.vst3"
ln -s "$(cd "$vst3_bundle" && pwd)" "$HOME/.vst3/"
export LV2_PATH
LV2_PATH="$(cd "$(dirname "$lv2_bundle")" && pwd):$(cd "$(dirname "$probe_bundle")" && pwd)"

write_test_signal "$work/in.wav"

# Each run has a server of its own, so that its transport starts at zero, and
# the probe that plays the input and records the track's output joins it
# before Ardour does. Ardour 7.3's Lua tool loses its JACK connection now and
# then ("JACK HALTED", with or without a plugin in the session; about one run
# in four here): such a run is tried again, up to four times.
in_ardour() {  # session name, create|reopen, kind, plugin, setting, recording
    local log="$work/$1-$2.log" attempt status
    for attempt in 1 2 3 4; do
        [ "$2" = create ] && rm -rf "${work:?}/$1"
        start_jack_server
        ecasound -q -b:512 -f:s16_le,2,48000 -G:jack,orlavent_probe,recv -t:2.6 \
            -a:play -i:"$work/in.wav" -o:jack,,to_host -a:rec -i:jack,,from_host -o:"$6" </dev/null >"$6.log" 2>&1 &
        local probe=$!
        pids+=("$probe")
        for _ in $(seq 100); do [ "$(jack_lsp orlavent_probe | wc -l)" -eq 4 ] && break; sleep 0.1; done
        status=0
        timeout 120 stdbuf -oL ardour7-lua "$here/ardour_session.lua" "$work/$1" "$2" "$3" "$4" "$5" \
            "'$here/ardour_session.sh' --roll $probe" >"$log" 2>&1 || status=$?
        stop_jack_server 2>/dev/null
        grep -q "JACK HALTED" "$log" || break
        echo "Ardour ($1, $2) lost JACK on attempt $attempt"
    done
    [ "$status" -eq 0 ] || fail "Ardour ($1, $2): $(grep -v '^\[WARNING\]' "$log" | tail -n 5)"
    [ "$(stat -c %s "$6")" -gt 100000 ] || fail "Ardour ($1, $2) recorded too little: $(cat "$6.log")"
}

value_in() {  # Ardour's log, control name: the value Ardour showed
    awk -v prefix="VALUE $2=" 'index ($0, prefix) == 1 && ! shown { print substr ($0, length (prefix) + 1); shown = 1 }' "$1"
}

compare_with_render() {  # recorded wav, rendered wav, most difference in dB below the signal
    python3 "$here/compare_recording.py" "$@"
}

"$render" "$work/in.wav" "$work/render.wav" --tail 0 --bits 16 --quiet
"$render" "$work/in.wav" "$work/render-preset.wav" --preset "Gentle Polish" --tail 0 --bits 16 --quiet
"$render" "$work/in.wav" "$work/render-effort.wav" --set effort=0.2 --tail 0 --bits 16 --quiet

# Ardour lists a VST3 only after its scanner has described it.
timeout 60 ardour7-lua /dev/null >/dev/null 2>&1 || true
LD_LIBRARY_PATH=/usr/lib/ardour7 timeout 60 /usr/lib/ardour7/ardour-vst3-scanner -q -f "$HOME/.vst3/$(basename "$vst3_bundle")" \
    || fail "Ardour's VST3 scanner refused the plugin"

# The chorus's phase runs on from when the host started the plugin, so the
# default sound matches only as closely as that allows; at the settings below
# the chorus is silent and the sound must match closely.
in_ardour lv2 create LV2 "$uri" none "$work/lv2-default.wav"
compare_with_render "$work/lv2-default.wav" "$work/render.wav" 15 || fail "the LV2's default sound in Ardour differs from orlavent-render's"

in_ardour lv2 create LV2 "$uri" "preset:Gentle Polish" "$work/lv2-preset.wav"
compare_with_render "$work/lv2-preset.wav" "$work/render-preset.wav" 40 || fail "the LV2 preset chosen in Ardour differs from orlavent-render's"
compare_with_render "$work/lv2-preset.wav" "$work/render.wav" 40 && fail "the LV2 preset chosen in Ardour did not change the sound"
in_ardour lv2 reopen LV2 "$uri" none "$work/lv2-reopened.wav"
compare_with_render "$work/lv2-reopened.wav" "$work/render-preset.wav" 40 || fail "the reopened session's LV2 lost its preset"

# Ardour 7.3 shows an LV2 property only as the host itself last set it: the
# value a plugin tells it (patch:Set, 0.75 here) or declares (lv2:default,
# 0.25) reads 0, for the probe as for Orlavent's fifteen.
in_ardour probe create LV2 "https://pellmoor.audio/plugins/orlavent-test/property-probe" none "$work/probe.wav"
probe_level=$(value_in "$work/probe-create.log" level)
[ "$probe_level" = 0.0000 ] || fail "Ardour shows the probe's LV2 property as ${probe_level:-nothing}, not 0: if it now shows what a plugin tells, Orlavent's values should show too; update the README's host note and this test"
for session in lv2-create lv2-reopen; do
    for id in effort motion space glue width output character focus mix reverseGrain reverseAmount glitch glitchAmount microLoop microAmount; do
        [ "$(value_in "$work/$session.log" "$id")" = "$probe_level" ] \
            || fail "Ardour ($session) shows the LV2's $id as '$(value_in "$work/$session.log" "$id")', not as it shows the probe's property"
    done
done

# Parameter 0 is the effort.
in_ardour vst3 create VST3 Orlavent "parameter:0=0.2" "$work/vst3-effort.wav"
compare_with_render "$work/vst3-effort.wav" "$work/render-effort.wav" 40 || fail "the VST3 effort set by Ardour differs from orlavent-render's"
compare_with_render "$work/vst3-effort.wav" "$work/render.wav" 40 && fail "the VST3 effort set by Ardour did not change the sound"
in_ardour vst3 reopen VST3 Orlavent none "$work/vst3-reopened.wav"
compare_with_render "$work/vst3-reopened.wav" "$work/render-effort.wav" 40 || fail "the reopened session's VST3 lost its effort"
# Ardour shows the VST3's values as the plugin holds them (normalised): the effort set, the rest their defaults.
for session in vst3-create vst3-reopen; do
    for expected in Effort=0.2000 Motion=0.4200 Width=0.5900 Focus=0.3333 Mix=1.0000 "Micro Loop Amount=0.2400"; do
        [ "$(value_in "$work/$session.log" "${expected%%=*}")" = "${expected#*=}" ] \
            || fail "Ardour ($session) shows the VST3's ${expected%%=*} as '$(value_in "$work/$session.log" "${expected%%=*}")', not ${expected#*=}"
    done
done

echo "Ardour with the LV2 and the VST3: passed"
