#!/usr/bin/env bash
# Builds Tillvane, runs the real program on a private virtual screen (Xvfb,
# 1200 x 700, started and stopped here, with the openbox window manager when
# it is installed, so that the window opens as on a desktop) with an empty
# home folder, waits past the splash and photographs the screen into
# docs/screenshot.png.
#
#   bash scripts/screenshot.sh [output.png]
#
# SCREEN_SIZE picks the virtual screen's size (for instance 1024x768, a
# till's touch monitor, or 1366x728, a laptop screen less its task bar).
# BUILD_DIR picks the build folder (default: build, as scripts/run.sh uses).
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD_DIR=${BUILD_DIR:-build}
OUT=${1:-docs/screenshot.png}
SIZE=${SCREEN_SIZE:-1200x700}

cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$BUILD_DIR" -j "${JOBS:-2}" --target tillvane

# A display number nobody uses.
display=""
for n in $(seq 91 140); do
  if [ ! -e "/tmp/.X$n-lock" ] && [ ! -e "/tmp/.X11-unix/X$n" ]; then display=":$n"; break; fi
done
[ -n "$display" ] || { echo "no free display number" >&2; exit 1; }

home=$(mktemp -d)
xvfb_pid=""
wm_pid=""
app_pid=""
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
  [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$home"
}
trap cleanup EXIT

Xvfb "$display" -screen 0 "${SIZE}x24" -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X${display#:}" ] && break; sleep 0.1; done
if command -v openbox >/dev/null; then
  HOME="$home" DISPLAY="$display" openbox >/dev/null 2>&1 &
  wm_pid=$!
  sleep 1
fi

env -u XDG_CONFIG_HOME -u XDG_DATA_HOME -u XDG_DOCUMENTS_DIR -u WAYLAND_DISPLAY \
  HOME="$home" DISPLAY="$display" QT_QPA_PLATFORM=xcb \
  "./$BUILD_DIR/src/tillvane" >/dev/null 2>&1 &
app_pid=$!

# The window appears once the seven boxes are open; the splash then stays
# for two seconds.
for _ in $(seq 200); do
  [ -e "$home/Documents/breports.norv" ] && break
  kill -0 "$app_pid" 2>/dev/null || { echo "tillvane ended early" >&2; exit 1; }
  sleep 0.1
done
sleep 3

mkdir -p "$(dirname "$OUT")"
import -display "$display" -window root "$OUT"
echo "wrote $OUT"
