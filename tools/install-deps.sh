#!/usr/bin/env bash
# Installs every build and test dependency on a fresh Debian 12 machine. Idempotent: packages
# already present are skipped, so a second run costs only the dpkg query.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  build-essential cmake ninja-build ccache pkg-config clang-16 libclang-rt-16-dev clang-format
  libgtk-4-dev libwebkitgtk-6.0-dev libsecret-1-dev libsoup-3.0-dev libasio-dev
  nlohmann-json3-dev libsimdjson-dev libicu-dev libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth dbus dbus-x11 gnome-keyring libsecret-tools iproute2 util-linux openssl
  ca-certificates chromium imagemagick x11-apps x11-utils xdotool fonts-wqy-microhei procps psmisc
  # MP3 decoding in the engine's audio (decodebin and typefind from base; mpegaudioparse and
  # mpg123audiodec from good); sox and lame make the test and demo clips.
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good sox lame
  # Spell checking in the web views: the engine's spell-checker library and the English (US)
  # dictionary; other languages' hunspell-* dictionaries are picked up when installed
  libenchant-2-2 hunspell-en-us
  # The e2e sandbox's sound server (a silent output and microphone) and its stand-in for the
  # desktop's notification service
  pulseaudio python3-gi
  # Clipboard contents for the e2e runs' pastes, and ibus as GTK 4's input method in them
  xclip ibus ibus-gtk4
)
# The Debian package and Debian's checks of it (tests/package).
packages+=(dpkg-dev file lintian desktop-file-utils appstream)
# The Windows cross build (cmake/toolchain-mingw64.cmake) and its tests under Wine.
packages+=(g++-mingw-w64-x86-64-posix lld-16 googletest wine64)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
# The base image ships Node.js with npm; Debian's own pair only where neither is present.
command -v npm >/dev/null || missing+=(nodejs npm)
if ((${#missing[@]})); then
  echo "installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

if [ ! -d node_modules/playwright-core ] || ! npm ls --silent >/dev/null 2>&1; then
  npm ci --no-audit --no-fund --silent 2>/dev/null || npm install --no-audit --no-fund --silent
fi
