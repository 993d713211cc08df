#!/usr/bin/env bash
# Builds the VST3 and LV2 plugins and installs them for the current user
# (~/.vst3 and ~/.lv2), where Linux hosts look for them.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

"$root/scripts/build.sh" --target Orlavent_VST3 Orlavent_LV2
artefacts="$root/build/Orlavent_artefacts/Release"

mkdir -p "$HOME/.vst3" "$HOME/.lv2"
rm -rf "$HOME/.vst3/Orlavent.vst3" "$HOME/.lv2/Orlavent.lv2"
cp -R "$artefacts/VST3/Orlavent.vst3" "$HOME/.vst3/"
cp -R "$artefacts/LV2/Orlavent.lv2" "$HOME/.lv2/"
echo "installed $HOME/.vst3/Orlavent.vst3 and $HOME/.lv2/Orlavent.lv2"
