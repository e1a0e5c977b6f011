#!/usr/bin/env bash
# Installs the Debian packages the client, its site server and its tests need.
set -euo pipefail
PKGS=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev qt6-tools-dev qt6-tools-dev-tools qt6-l10n-tools
  qt6-webengine-dev qt6-webengine-dev-tools qt6-webchannel-dev
  qt6-httpserver-dev qt6-websockets-dev libqt6sql6-sqlite libqt6svg6
  libjsoncpp-dev zlib1g-dev libminizip-dev libsodium-dev
  libxcb1-dev libxcb-keysyms1-dev libx11-dev libx11-xcb-dev
  qtkeychain-qt6-dev libsecret-1-0 gnome-keyring dbus
  xvfb xauth xdotool openbox trayer desktop-file-utils
  fonts-noto-cjk imagemagick
  haxe
)
missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# npm fetches the Flash player at build time; a node installed otherwise is kept.
command -v npm >/dev/null || missing+=(npm nodejs)
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO=sudo
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -q
  $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
