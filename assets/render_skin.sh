#!/usr/bin/env bash
# Renders the panel picture from its vector source:
#   assets/master_skin.svg -> assets/master_skin.png (1448 x 1051, RGB)
# The PNG is committed, so a build never needs this; run it after editing the SVG.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

needed=()
command -v rsvg-convert >/dev/null || needed+=(librsvg2-bin)
fc-list | grep -qi "Lato" || needed+=(fonts-lato)
dpkg-query -W -f='${Status}' imagemagick 2>/dev/null | grep -q "install ok installed" || needed+=(imagemagick)
if [ ${#needed[@]} -gt 0 ]; then
    sudo_cmd=""; [ "$(id -u)" -eq 0 ] || sudo_cmd=sudo
    $sudo_cmd apt-get update -qq
    $sudo_cmd env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${needed[@]}"
fi

tmp=$(mktemp --suffix=.png)
trap 'rm -f "$tmp"' EXIT
rsvg-convert -w 1448 -h 1051 -b '#021010' "$here/master_skin.svg" -o "$tmp"
convert "$tmp" -alpha off -define png:color-type=2 -strip "$here/master_skin.png"
identify "$here/master_skin.png"
