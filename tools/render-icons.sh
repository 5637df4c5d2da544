#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Renders the program's icon from its SVG at the hicolor theme's usual sizes. The PNGs are
# committed, so building never needs this; run it after editing the SVG (needs librsvg2-bin).
set -euo pipefail
cd "$(dirname "$0")/../desktop/icons/hicolor"

svg=scalable/apps/org.quillfen.Pellarin.svg
for size in 16 22 24 32 48 64 128 256; do
  mkdir -p "${size}x${size}/apps"
  rsvg-convert -w "$size" -h "$size" "$svg" -o "${size}x${size}/apps/org.quillfen.Pellarin.png"
done
