#!/usr/bin/env bash
# Draws docs/receipt-80mm.png and docs/receipt-58mm.png: a sample receipt of
# an Arabic-named store with Arabic and English product names, built as the
# printer's bytes and drawn back from them by the program's ESC/POS reader.
#
#   bash scripts/receipt_pictures.sh
#
# BUILD_DIR picks the build folder (default: build).
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD_DIR=${BUILD_DIR:-build}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$BUILD_DIR" -j "${JOBS:-2}" --target receipt_picture

tool=$(find "$BUILD_DIR" -name receipt_picture -type f -perm -u+x | head -n 1)
for paper in 80mm 58mm; do
  QT_QPA_PLATFORM=offscreen "$tool" "docs/receipt-$paper.png" "$paper"
  echo "docs/receipt-$paper.png"
done
