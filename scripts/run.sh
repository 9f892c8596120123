#!/usr/bin/env bash
# Installs what is missing, builds Tillvane and starts the till.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target tillvane
exec ./build/src/tillvane "$@"
