#!/usr/bin/env bash
# Removes the plugins that install-plugins.sh put in ~/.vst3 and ~/.lv2.
set -euo pipefail
rm -rf "$HOME/.vst3/Orlavent.vst3" "$HOME/.lv2/Orlavent.lv2"
echo "removed Orlavent.vst3 and Orlavent.lv2 from $HOME/.vst3 and $HOME/.lv2"
