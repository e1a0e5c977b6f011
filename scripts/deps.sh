#!/usr/bin/env bash
# Installs the Debian packages the client, its site server and its tests need.
set -euo pipefail
PKGS=(
  # Build tools and Qt (moc, uic and rcc come with qt6-base-dev-tools).
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev libqt6svg6
  qt6-webengine-dev qt6-webengine-dev-tools qt6-webchannel-dev
  # Libraries: replies (jsoncpp), packages (minizip), signatures and passwords (libsodium), the
  # site server's store and HTTP layer (SQLite, cpp-httplib).
  libjsoncpp-dev zlib1g-dev libminizip-dev libsodium-dev libqt6sql6-sqlite libcpp-httplib-dev
  # X11: page windows across processes; key symbols and Xlib for the global hotkeys.
  libxcb1-dev libxcb-keysyms1-dev libx11-dev libx11-xcb-dev
  # Fonts: the font configuration is read ahead on start-up.
  libfontconfig-dev
  # Remembered passwords in the Secret Service.
  qtkeychain-qt6-dev libsecret-1-0 gnome-keyring dbus
  # Tests: private displays, a window manager, input and a tray for the tray icon.
  xvfb xauth xdotool openbox trayer desktop-file-utils
  # Chinese fonts; artwork conversion (scripts/make-art.sh: fc-match finds the faces whose
  # glyph outlines the pictures' text is drawn with).
  fonts-noto-cjk imagemagick fontconfig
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
