#!/bin/sh
# Runs a command inside a private D-Bus session with an unlocked gnome-keyring as the
# Secret Service, then stops the keyring daemon. The daemon gets its own HOME and no
# DISPLAY, so it never raises an unlock prompt and never touches a real keyring.
# Usage: with-keyring.sh COMMAND [ARGS...]   (the command sees LM_KEYRING=1)
set -u
kh=$(mktemp -d /tmp/lmkeyring.XXXXXX)
mkdir -m 700 -p "$kh/run"
dbus-run-session -- sh -c '
  kh=$1; shift
  printf pw | env -u DISPLAY HOME="$kh" XDG_DATA_HOME="$kh/data" XDG_RUNTIME_DIR="$kh/run" \
      gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1
  # --unlock exits 0 even when it failed: wait for the service name on the bus instead.
  pid=""
  for _ in $(seq 100); do
    pid=$(dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
          org.freedesktop.DBus.GetConnectionUnixProcessID string:org.freedesktop.secrets 2>/dev/null |
          awk "/uint32/ { print \$2 }")
    [ -n "$pid" ] && break
    sleep 0.05
  done
  if [ -z "$pid" ]; then
    echo "with-keyring.sh: the Secret Service did not come up" >&2
    exit 1
  fi
  LM_KEYRING=1 "$@"
  rc=$?
  kill "$pid" 2>/dev/null
  exit $rc
' with-keyring "$kh" "$@"
rc=$?
rm -rf "$kh"
exit $rc
