#!/usr/bin/env bash
# Regenerates the client's artwork (resources/images).
# Needs python3, ImageMagick's convert, FreeType and fontconfig's fc-match with the Noto CJK
# faces (text is drawn as glyph outlines); scripts/deps.sh installs them.
set -euo pipefail
cd "$(dirname "$0")/.."
python3 scripts/make-art.py
