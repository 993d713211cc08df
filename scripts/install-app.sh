#!/usr/bin/env bash
# Builds the desktop application and installs it for the current user, as the
# freedesktop conventions have it: the program in ~/.local/bin, a menu entry
# in ~/.local/share/applications and its icon in ~/.local/share/icons.
# scripts/uninstall-app.sh removes all three again.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
data="${XDG_DATA_HOME:-$HOME/.local/share}"

"$root/scripts/build.sh" --target Orlavent_Standalone

install -D -m 755 "$root/build/Orlavent_artefacts/Release/Standalone/Orlavent" "$HOME/.local/bin/orlavent"
install -D -m 644 "$root/assets/orlavent-icon.png" "$data/icons/hicolor/256x256/apps/audio.pellmoor.orlavent.png"
mkdir -p "$data/applications"

# The program's path as one quoted Exec argument, as desktop entries want it:
# inside the quotes ", `, $ and \ take a backslash, and every backslash is
# doubled again by the file's string escapes; a % is written %%.
exec_path=$(printf '%s' "$HOME/.local/bin/orlavent" | sed -e 's/[\\"`$]/\\&/g' -e 's/\\/\\\\/g' -e 's/%/%%/g')

cat >"$data/applications/audio.pellmoor.orlavent.desktop" <<DESKTOP
[Desktop Entry]
Type=Application
Name=Orlavent
GenericName=Sound enlarger
Comment=One knob between your sound and a bigger room
Exec="$exec_path"
Icon=audio.pellmoor.orlavent
Terminal=false
Categories=AudioVideo;Audio;
Keywords=effect;reverb;chorus;audio;
DESKTOP

command -v update-desktop-database >/dev/null && update-desktop-database -q "$data/applications" || true
command -v gtk-update-icon-cache >/dev/null && gtk-update-icon-cache -q -t "$data/icons/hicolor" 2>/dev/null || true
echo "installed $HOME/.local/bin/orlavent with its menu entry and icon"
