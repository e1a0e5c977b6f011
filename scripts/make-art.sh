#!/usr/bin/env bash
# Regenerates the client's artwork (resources/images).
# Needs python3 and ImageMagick's convert (scripts/deps.sh installs imagemagick).
set -euo pipefail
cd "$(dirname "$0")/.."
python3 scripts/make-art.py
