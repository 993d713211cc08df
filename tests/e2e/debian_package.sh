#!/usr/bin/env bash
# The Debian package: scripts/package.sh builds it; its files lie where
# Debian puts them, its dependencies are the binaries' own, lintian finds no
# error or warning, every option of the programs is in their manual pages,
# and the programs and the LV2 plugin work from the unpacked package.
#   debian_package.sh REPOSITORY_ROOT
set -euo pipefail
root="$1"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAILED: $*"; exit 1; }

version=$(sed -n 's/^project(Orlavent VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
"$root/scripts/package.sh" "$work/out" >"$work/package.log" 2>&1 || fail "scripts/package.sh: $(tail -n 20 "$work/package.log")"
deb=$(tail -n 1 "$work/package.log")
[ "$(basename "$deb")" = "orlavent_${version}_$(dpkg --print-architecture).deb" ] || fail "the package is called $(basename "$deb")"

dpkg-deb -c "$deb" | awk '{ print $6 }' | sed 's|^\./|/|' > "$work/contents"
for path in /usr/bin/orlavent /usr/bin/orlavent-render \
            /usr/lib/lv2/Orlavent.lv2/manifest.ttl /usr/lib/lv2/Orlavent.lv2/dsp.ttl /usr/lib/lv2/Orlavent.lv2/libOrlavent.so \
            "/usr/lib/vst3/Orlavent.vst3/Contents/$(uname -m)-linux/Orlavent.so" \
            /usr/share/applications/audio.pellmoor.orlavent.desktop \
            /usr/share/icons/hicolor/48x48/apps/audio.pellmoor.orlavent.png \
            /usr/share/icons/hicolor/256x256/apps/audio.pellmoor.orlavent.png \
            /usr/share/man/man1/orlavent.1.gz /usr/share/man/man1/orlavent-render.1.gz \
            /usr/share/doc/orlavent/copyright /usr/share/doc/orlavent/changelog.gz; do
    grep -qxF "$path" "$work/contents" || fail "the package lacks $path"
done
if grep -v -e '^/usr/bin/' -e '^/usr/lib/lv2/' -e '^/usr/lib/vst3/' -e '^/usr/share/' -e '^/$' -e '^/usr/$' -e '^/usr/lib/$' "$work/contents"; then
    fail "the package installs outside /usr/bin, /usr/lib/lv2, /usr/lib/vst3 and /usr/share"
fi

# What the binaries link, with versions from the libraries' own packages, and what they open.
depends=$(dpkg-deb -f "$deb" Depends)
for library in 'libc6 (>= ' 'libstdc++6 (>= ' 'libasound2 (>= ' 'libfreetype6 (>= ' 'libexpat1 (>= ' 'libflac12 (>= ' libx11-6 libxext6; do
    grep -qF "$library" <<<"$depends" || fail "Depends lacks $library: $depends"
done
[ "$(dpkg-deb -f "$deb" Recommends)" = libjack-jackd2-0 ] || fail "Recommends is '$(dpkg-deb -f "$deb" Recommends)'"

if command -v lintian >/dev/null; then
    lintian --allow-root "$deb" >"$work/lintian.log" 2>&1 || true
    if grep -E '^[EW]: ' "$work/lintian.log"; then
        fail "lintian reports errors or warnings"
    fi
else
    echo "lintian is not installed (Debian package lintian): its check is left out"
fi

tree="$work/tree"
dpkg -x "$deb" "$tree"

# Every option the programs name in --help is in their manual page.
for program in orlavent orlavent-render; do
    page="$tree/usr/share/man/man1/$program.1.gz"
    zcat "$page" | groff -man -Tutf8 -ww -z 2>"$work/groff.log" && [ ! -s "$work/groff.log" ] || fail "$program.1: $(cat "$work/groff.log")"
    manual=$(zcat "$page" | groff -man -Tascii 2>/dev/null | col -b)
    for option in $("$tree/usr/bin/$program" --help | grep -oE -- '--[a-z-]+' | sort -u); do
        grep -qF -- "$option" <<<"$manual" || fail "$program.1 does not document $option"
    done
done

[ "$("$tree/usr/bin/orlavent-render" --version)" = "orlavent-render $version" ] || fail "the unpacked orlavent-render --version says '$("$tree/usr/bin/orlavent-render" --version)'"
[ "$("$tree/usr/bin/orlavent" --version)" = "Orlavent $version" ] || fail "the unpacked orlavent --version says '$("$tree/usr/bin/orlavent" --version)'"

sox -n -r 48000 -c 2 -b 16 "$work/in.wav" synth 0.5 sine 440 vol 0.5
"$tree/usr/bin/orlavent-render" "$work/in.wav" "$work/out.wav" --preset "Huge Space" --tail 1 --quiet \
    || fail "the unpacked orlavent-render could not render"
[ "$(soxi -D "$work/out.wav" 2>/dev/null)" = 1.500000 ] || fail "the unpacked orlavent-render wrote $(soxi -D "$work/out.wav") s, not 1.5 s"
# Outputs are read whole before they are searched: under pipefail, grep -q
# leaving a pipe early would fail the writer.
statistics=$(sox "$work/out.wav" -n stat 2>&1)
grep -qE '^RMS +amplitude: +0\.[0-9]*[1-9]' <<<"$statistics" || fail "the unpacked orlavent-render wrote silence: $statistics"

uri="https://pellmoor.audio/plugins/orlavent"
plugins=$(LV2_PATH="$tree/usr/lib/lv2" lv2ls)
grep -qxF "$uri" <<<"$plugins" || fail "lv2ls does not find the LV2 plugin in /usr/lib/lv2"
LV2_PATH="$tree/usr/lib/lv2" lv2info "$uri" >"$work/lv2info.log" 2>&1 || fail "lv2info: $(tail -n 3 "$work/lv2info.log")"
grep -qF "$tree/usr/lib/lv2/Orlavent.lv2/libOrlavent.so" "$work/lv2info.log" || fail "lv2info names no binary in the bundle: $(grep -i binary "$work/lv2info.log")"

echo "the Debian package: passed"
