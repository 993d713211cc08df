#!/usr/bin/env bash
# Builds the Debian package from a Release build:
#   build/package/orlavent_<version>_<architecture>.deb
# with the application and orlavent-render in /usr/bin, the LV2 and VST3
# plugins where hosts look (/usr/lib/lv2, /usr/lib/vst3), the menu entry, its
# icons, the manual pages and the copyright file. Depends is worked out from
# the binaries: dpkg-shlibdeps for the libraries they link, and the packages
# of the libraries they open themselves at run time.
#   scripts/package.sh [OUTPUT_FOLDER]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out="${1:-$root/build/package}"

"$root/scripts/build.sh" --target Orlavent_Standalone Orlavent_LV2 Orlavent_VST3 orlavent-render

version=$(sed -n 's/^project(Orlavent VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
architecture=$(dpkg --print-architecture)
juce_dir="${ORLAVENT_CACHE:-$HOME/.cache/orlavent}/juce"
artefacts="$root/build/Orlavent_artefacts/Release"
# Dates in the package are the last commit's, so that a rebuild gives the same files.
export SOURCE_DATE_EPOCH="${SOURCE_DATE_EPOCH:-$(git -C "$root" log -1 --format=%ct 2>/dev/null || date +%s)}"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The tree laid out as a source package's build would, for dpkg-shlibdeps.
tree="$work/source/debian/orlavent"

install_stripped() {  # source, destination
    install -D -m "${3:-755}" "$1" "$2"
    strip --strip-unneeded --remove-section=.comment --remove-section=.note "$2"
}

install_stripped "$artefacts/Standalone/Orlavent" "$tree/usr/bin/orlavent"
install_stripped "$root/build/orlavent-render" "$tree/usr/bin/orlavent-render"

mkdir -p "$tree/usr/lib/lv2" "$tree/usr/lib/vst3"
cp -r "$artefacts/LV2/Orlavent.lv2" "$artefacts/VST3/Orlavent.vst3" "$work/"
find "$work/Orlavent.lv2" "$work/Orlavent.vst3" -type f -name '*.so' -exec strip --strip-unneeded --remove-section=.comment --remove-section=.note {} +
find "$work/Orlavent.lv2" "$work/Orlavent.vst3" -type d -exec chmod 755 {} + -o -type f -exec chmod 644 {} +
mv "$work/Orlavent.lv2" "$tree/usr/lib/lv2/"
mv "$work/Orlavent.vst3" "$tree/usr/lib/vst3/"

install -D -m 644 "$root/packaging/audio.pellmoor.orlavent.desktop" "$tree/usr/share/applications/audio.pellmoor.orlavent.desktop"
for size in 16 32 48 64 128 256; do
    icon="$tree/usr/share/icons/hicolor/${size}x${size}/apps/audio.pellmoor.orlavent.png"
    mkdir -p "$(dirname "$icon")"
    /usr/bin/python3 -c 'import sys; from PIL import Image
size = int(sys.argv[2])
Image.open(sys.argv[1]).convert("RGBA").resize((size, size), Image.LANCZOS).save(sys.argv[3], optimize=True)' \
        "$root/assets/orlavent-icon.png" "$size" "$icon"
    chmod 644 "$icon"
done

for page in orlavent orlavent-render; do
    mkdir -p "$tree/usr/share/man/man1"
    sed "s/@VERSION@/$version/" "$root/packaging/$page.1" | gzip -9n > "$tree/usr/share/man/man1/$page.1.gz"
done

doc="$tree/usr/share/doc/orlavent"
mkdir -p "$doc"
{
    sed "s/@JUCE_VERSION@/$(cat "$juce_dir/.orlavent-ready")/" "$root/packaging/copyright.in"
    # The licences' own texts, as Debian's JUCE package gives them.
    for licence in AGPL-3 GPL-3 BSD-3-clause ISC MIT~old Apache-2.0; do
        echo
        awk -v wanted="License: $licence" '
            $0 == wanted { keep = 1 }
            keep && /^$/ { exit }
            keep { print }' "$juce_dir/debian/copyright"
    done
} > "$doc/copyright"
grep -q "^License: MIT~old" "$doc/copyright" || { echo "package: a licence text is missing from JUCE's copyright file" >&2; exit 1; }
cat > "$work/changelog" <<CHANGELOG
orlavent ($version) unstable; urgency=medium

  * Release $version.

 -- Pellmoor Audio <packages@pellmoor.audio>  $(date -R -u -d "@$SOURCE_DATE_EPOCH")
CHANGELOG
gzip -9n -c "$work/changelog" > "$doc/changelog.gz"
chmod 644 "$doc/copyright" "$doc/changelog.gz"

# The libraries the binaries link (dpkg-shlibdeps finds the package's root by its DEBIAN folder).
mkdir -p "$tree/DEBIAN"
cd "$work/source"
binaries=(debian/orlavent/usr/bin/orlavent debian/orlavent/usr/bin/orlavent-render
          debian/orlavent/usr/lib/lv2/Orlavent.lv2/libOrlavent.so
          "debian/orlavent/usr/lib/vst3/Orlavent.vst3/Contents/$(uname -m)-linux/Orlavent.so")
printf 'Source: orlavent\n\nPackage: orlavent\nArchitecture: any\n' > debian/control
linked=$(dpkg-shlibdeps -O "${binaries[@]}" | sed -n 's/^shlibs:Depends=//p')

# The libraries they open themselves (Xlib and its extensions, JACK): names
# they hold but do not link, each by the package that has it here. JACK
# serves only the application's JACK backend, so it is recommended.
needed=$(objdump -p "${binaries[@]}" | awk '$1 == "NEEDED" { print $2 }' | sort -u)
opened=() recommended=()
for soname in $(strings "${binaries[@]}" | grep -E '^lib[A-Za-z0-9_+-]+\.so\.[0-9]+$' | sort -u); do
    grep -qxF "$soname" <<<"$needed" && continue
    # (No reader below stops early: under pipefail the writer's broken pipe would fail the script.)
    library=$(ldconfig -p | awk -v soname="$soname" '$1 == soname && found == "" { found = $NF } END { print found }')
    [ -n "$library" ] || { echo "package: $soname, which the binaries open, is not installed here" >&2; exit 1; }
    owner=$({ dpkg -S "$library" || dpkg -S "$(readlink -f "$library")"; } 2>/dev/null | awk -F: 'NR == 1 { print $1 }')
    [ -n "$owner" ] || { echo "package: no package holds $library" >&2; exit 1; }
    case "$soname" in
        libjack.so.*) recommended+=("$owner") ;;
        *) opened+=("$owner") ;;
    esac
done
depends="$linked$(printf ', %s' "${opened[@]}")"

installed_size=$(du -sk --apparent-size "$tree/usr" | cut -f1)
cat > "$tree/DEBIAN/control" <<CONTROL
Package: orlavent
Version: $version
Architecture: $architecture
Maintainer: Pellmoor Audio <packages@pellmoor.audio>
Installed-Size: $installed_size
Depends: $depends
Recommends: $(IFS=,; echo "${recommended[*]}")
Section: sound
Priority: optional
Homepage: https://pellmoor.audio/plugins/orlavent
Description: one-knob stereo sound enlarger (application, LV2 and VST3)
 Orlavent is a real-time stereo audio effect: one macro control drives a
 fixed chain of character waveshaper and tone filters, chorus, echo, reverb,
 focus emphasis, three switchable special effects (reverse grain, glitch,
 micro loop), glue compression, width, loudness match, peak guard, output
 gain and dry/wet, so that a single gesture takes a sound from polished to
 huge.
 .
 This package holds the desktop application (ALSA and JACK), the LV2 and
 VST3 plugins for hosts such as Ardour, and orlavent-render, which runs audio
 files through the same processor from the command line.
CONTROL

(cd "$tree" && find usr -type f -print0 | LC_ALL=C sort -z | xargs -0 md5sum) > "$tree/DEBIAN/md5sums"
find "$tree" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
mkdir -p "$out"
deb="$out/orlavent_${version}_${architecture}.deb"
dpkg-deb --root-owner-group -Zxz --build "$tree" "$deb" >/dev/null
echo "$deb"
