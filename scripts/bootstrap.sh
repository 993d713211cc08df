#!/usr/bin/env bash
# Installs the Debian packages the build and tests need and unpacks JUCE 8
# (Debian's source package, with Debian's patches) into a cache outside the repo.
# Safe to run again: it only does what is missing.
set -euo pipefail

JUCE_VERSION="${ORLAVENT_JUCE_VERSION:-8.0.6+ds-2}"
JUCE_SUITE="trixie"
CACHE_ROOT="${ORLAVENT_CACHE:-$HOME/.cache/orlavent}"
JUCE_DIR="$CACHE_ROOT/juce"

PACKAGES=(
  build-essential cmake ninja-build ccache pkg-config dpkg-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  libasound2-dev libjack-jackd2-dev libfreetype-dev libfontconfig1-dev
  libx11-dev libxrandr-dev libxinerama-dev libxcursor-dev libxext-dev
  libpng-dev libjpeg-dev zlib1g-dev libflac-dev libvorbis-dev libogg-dev
  libexpat1-dev lv2-dev
  xvfb xauth fonts-dejavu-core python3 jackd2 ecasound jalv ardour libglib2.0-bin
  lintian lilv-utils python3-pil sox groff-base bsdextrautils binutils
)

log() { echo "bootstrap: $*" >&2; }

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

install_packages() {
  local missing=()
  for p in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  if [ ${#missing[@]} -eq 0 ]; then
    log "Debian packages present"
    return
  fi
  log "installing: ${missing[*]}"
  # jackd2 asks whether to enable real-time limits; answer it so nothing prompts.
  echo "jackd2 jackd/tweak_rt_limits boolean false" | as_root debconf-set-selections
  as_root apt-get update -qq
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# The Debian archive address as this machine's own apt sources name it.
debian_archive_uri() {
  local uri=""
  if compgen -G "/etc/apt/sources.list.d/*.sources" >/dev/null; then
    uri=$(awk '
      /^URIs:/ { u=$2 }
      /^Suites:/ { for (i = 2; i <= NF; i++) if ($i !~ /security/ && u != "") { print u; exit } }
    ' /etc/apt/sources.list.d/*.sources)
  fi
  if [ -z "$uri" ] && [ -f /etc/apt/sources.list ]; then
    uri=$(awk '$1 == "deb" && $0 !~ /security/ { for (i = 2; i <= NF; i++) if ($i ~ /^[a-z]+:\/\//) { print $i; exit } }' /etc/apt/sources.list)
  fi
  [ -n "$uri" ] || { log "no Debian archive found in the apt sources"; exit 1; }
  echo "$uri"
}

fetch_juce() {
  if [ -f "$JUCE_DIR/.orlavent-ready" ]; then
    log "JUCE present in $JUCE_DIR ($(cat "$JUCE_DIR/.orlavent-ready"))"
    return
  fi
  local work; work=$(mktemp -d)
  chmod 755 "$work"   # apt downloads as its own unprivileged user
  trap 'rm -rf "$work"' RETURN
  mkdir -p "$work/lists/partial" "$work/src"
  echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $(debian_archive_uri) $JUCE_SUITE main" > "$work/juce.list"
  local apt_opts=(-o "Dir::Etc::SourceList=$work/juce.list" -o "Dir::Etc::SourceParts=-"
                  -o "Dir::State::Lists=$work/lists" -o "APT::Get::List-Cleanup=0")
  log "reading the $JUCE_SUITE source index"
  apt-get "${apt_opts[@]}" update -qq
  local version="$JUCE_VERSION"
  ( cd "$work/src" && apt-get "${apt_opts[@]}" source --download-only "juce=$version" ) || {
    version=$(apt-cache "${apt_opts[@]}" showsrc juce | awk '/^Version: 8\./ { print $2 }' | sort -V | tail -1)
    [ -n "$version" ] || { log "no JUCE 8 source package in $JUCE_SUITE"; exit 1; }
    log "juce=$JUCE_VERSION not offered; using juce=$version"
    ( cd "$work/src" && apt-get "${apt_opts[@]}" source --download-only "juce=$version" )
  }
  ( cd "$work/src" && dpkg-source -x ./*.dsc unpacked >/dev/null )
  rm -rf "$JUCE_DIR"
  mkdir -p "$CACHE_ROOT"
  mv "$work/src/unpacked" "$JUCE_DIR"
  echo "juce=$version" > "$JUCE_DIR/.orlavent-ready"
  log "JUCE $version unpacked into $JUCE_DIR"
}

install_packages
fetch_juce
