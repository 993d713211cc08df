#!/usr/bin/env bash
# Removes what scripts/install-app.sh installed. The saved sound, the device
# setup and the user presets in ~/.config stay.
set -euo pipefail
data="${XDG_DATA_HOME:-$HOME/.local/share}"

rm -f "$HOME/.local/bin/orlavent" \
      "$data/applications/audio.pellmoor.orlavent.desktop" \
      "$data/icons/hicolor/256x256/apps/audio.pellmoor.orlavent.png"
command -v update-desktop-database >/dev/null && update-desktop-database -q "$data/applications" || true
echo "removed Orlavent's program, menu entry and icon (your sounds and presets in ~/.config stay)"
