#!/usr/bin/env bash
# Runs one test binary with a private HOME and XDG folders and, when Xvfb is there, a private
# X display of its own, so tests that run side by side never share files, focus or the mouse.
set -u
tmp=$(mktemp -d /tmp/lmtest.XXXXXX)
export HOME="$tmp/home" XDG_DATA_HOME="$tmp/home/.local/share" XDG_CONFIG_HOME="$tmp/home/.config"
export XDG_CACHE_HOME="$tmp/home/.cache" XDG_RUNTIME_DIR="$tmp/run" TMPDIR="$tmp/tmp"
mkdir -p "$HOME" "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$TMPDIR"
mkdir -m 700 -p "$XDG_RUNTIME_DIR"
# WebEngine refuses to start as root with its sandbox on.
[ "$(id -u)" -eq 0 ] && export QTWEBENGINE_DISABLE_SANDBOX=1
# No graphics switches here: the client picks them from the OpenGL it finds, as it does for users.

xpid=""
if command -v Xvfb >/dev/null 2>&1; then
  # The server picks a free display number itself (-displayfd), so parallel tests never race.
  mkfifo "$tmp/displayfd"
  # -noreset: otherwise the server resets each time its last client leaves (a test's xdotool
  # probe), and a client that connects during the reset is turned away.
  Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp -noreset 3>"$tmp/displayfd" >/dev/null 2>&1 &
  xpid=$!
  if read -r -t 20 num < "$tmp/displayfd" && [ -n "$num" ]; then
    export DISPLAY=":$num"
  else
    echo "testenv.sh: private Xvfb did not start; keeping DISPLAY=${DISPLAY:-}" >&2
  fi
fi

"$@"
rc=$?
[ -n "$xpid" ] && kill "$xpid" 2>/dev/null && wait "$xpid" 2>/dev/null
rm -rf "$tmp"
exit $rc
