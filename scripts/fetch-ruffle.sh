#!/usr/bin/env bash
# Fetches the Ruffle self-hosted build of the given version from the npm registry into DIR,
# without source maps. Nothing happens when DIR already holds that version.
# Usage: fetch-ruffle.sh DIR VERSION
set -euo pipefail
dir=$1
version=$2
stamp="$dir/.version-$version"
if [ -f "$stamp" ] && [ -f "$dir/ruffle.js" ]; then
  exit 0
fi
if ! command -v npm >/dev/null; then
  echo "fetch-ruffle: npm is missing (bash scripts/deps.sh installs it)" >&2
  exit 1
fi
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
# npm checks the tarball against the registry's integrity record.
for attempt in 1 2 3; do
  if (cd "$tmp" && npm pack --silent "@ruffle-rs/ruffle@$version" >/dev/null); then
    break
  fi
  if [ "$attempt" = 3 ]; then
    echo "fetch-ruffle: cannot fetch @ruffle-rs/ruffle@$version from the npm registry" >&2
    exit 1
  fi
  sleep 5
done
tar -xzf "$tmp"/ruffle-rs-ruffle-"$version".tgz -C "$tmp"
got=$(node -p 'require(process.argv[1]).version' "$tmp/package/package.json")
if [ "$got" != "$version" ]; then
  echo "fetch-ruffle: got version '$got', wanted '$version'" >&2
  exit 1
fi
rm -rf "$dir"
mkdir -p "$dir"
cp "$tmp"/package/*.js "$tmp"/package/*.wasm "$tmp"/package/LICENSE_* "$tmp"/package/package.json "$dir"/
touch "$stamp"
