#!/usr/bin/env bash
# Installs what is missing, builds, starts the local site server on loopback and runs
# the client against it. The site keeps its data in build/site-data.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
bash scripts/build.sh
port="${LMSITE_PORT:-8765}"
mkdir -p build/site-data
# Emptied first: the server's own redirection happens in the background, and a line left
# from an earlier run must not count.
: > build/lmsite.log
build/lmsite --port "$port" --data build/site-data > build/lmsite.log 2>&1 &
site=$!
trap 'kill $site 2>/dev/null' EXIT
listening=""
for _ in $(seq 100); do
  if grep -qx "listening on http://127.0.0.1:$port" build/lmsite.log 2>/dev/null; then listening=1; break; fi
  kill -0 "$site" 2>/dev/null || break
  sleep 0.1
done
if [ -z "$listening" ]; then
  echo "run.sh: the site server did not start listening on 127.0.0.1:$port; see build/lmsite.log:" >&2
  tail -n 5 build/lmsite.log >&2 || true
  exit 1
fi
export LMGAMEBOX_SITE="http://127.0.0.1:$port"
[ "$(id -u)" -eq 0 ] && export QTWEBENGINE_DISABLE_SANDBOX=1
build/lmgamebox "$@"
