#!/usr/bin/env bash
# Installs what is missing, checks that the sources are formatted
# (scripts/format.sh), builds everything and runs every test through CTest:
# the full build (GUI tests on the offscreen platform, print tests against a
# private CUPS daemon that the tests start and stop themselves), the window
# tests once more with Debian's Noto fonts beside the system's, then the box
# store's tests again under AddressSanitizer + UndefinedBehaviorSanitizer, then
# the fuzz target built with clang over its kept corpus, then the box store,
# tillvane-box and their tests cross-built for Windows and run under wine,
# then the whole program and its tests for Windows under wine, where the
# Windows libraries have been built once (scripts/windows.sh).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

echo "== format"
bash scripts/format.sh --check

JOBS=${JOBS:-$(nproc)}
export QT_QPA_PLATFORM=offscreen

# The compiler cache: a run after an earlier one on the same machine (another
# clone included: paths are taken relative to the source folder) compiles only
# what changed. The first run on a new machine compiles everything.
if command -v ccache >/dev/null; then
  export CMAKE_C_COMPILER_LAUNCHER=ccache CMAKE_CXX_COMPILER_LAUNCHER=ccache
  export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
fi
export CTEST_OUTPUT_ON_FAILURE=1

echo "== build"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$JOBS"
echo "== tests"
ctest --test-dir build -j "$JOBS" --timeout 600

echo "== window tests again with the Noto fonts (fonts-noto-core) on the computer"
# A shop PC has fonts of its own; the program ships its interface font and
# must look, and test, the same whatever they are. The package is unpacked
# into the build folder, not installed, and given to fontconfig for this run
# only (it is then the desktop's preferred sans-serif font).
NOTO="$PWD/build/fonts-noto"
if [ ! -d "$NOTO/usr/share/fonts" ]; then
  mkdir -p "$NOTO"
  if ! (cd "$NOTO" && apt-get download fonts-noto-core >/dev/null 2>&1); then
    SUDO=""
    if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
    $SUDO apt-get update -qq
    (cd "$NOTO" && apt-get download fonts-noto-core >/dev/null 2>&1)
  fi
  dpkg-deb -x "$NOTO"/fonts-noto-core_*.deb "$NOTO"
  rm -f "$NOTO"/fonts-noto-core_*.deb
fi
cat >"$NOTO/fonts.conf" <<CONF
<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "fonts.dtd">
<fontconfig>
  <include ignore_missing="yes">/etc/fonts/fonts.conf</include>
  <dir>$NOTO/usr/share/fonts</dir>
  <cachedir>$NOTO/cache</cachedir>
</fontconfig>
CONF
FONTCONFIG_FILE="$NOTO/fonts.conf" ctest --test-dir build -j "$JOBS" --timeout 600 -R '^(components|screens)\.'

echo "== box store under ASan + UBSan"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DTILLVANE_STORE_ONLY=ON -DTILLVANE_SANITIZE=ON -DTILLVANE_BENCH=OFF >/dev/null
cmake --build build-asan -j "$JOBS"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan -j "$JOBS" --timeout 600

if [ -f fuzz/CMakeLists.txt ]; then
  echo "== fuzz target (clang, libFuzzer)"
  CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTILLVANE_STORE_ONLY=ON -DTILLVANE_FUZZ=ON -DTILLVANE_BENCH=OFF >/dev/null
  cmake --build build-fuzz -j "$JOBS"
  ctest --test-dir build-fuzz -L fuzz --timeout 600
fi

echo "== box store and tillvane-box for Windows (MinGW-w64, tests under wine)"
# A private wine prefix in the build folder, made once; GoogleTest cross-built
# once from the sources that libgtest-dev ships. One wine server serves every
# test process and ends by itself a minute after the last one.
WIN="$PWD/build-win"
export WINEPREFIX="$WIN/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$WIN"
  # Without 32-bit wine, wineboot complains about the 32-bit half of the
  # prefix and fails; the 64-bit prefix that the tests need is made anyway.
  wineboot -i >/dev/null 2>&1 || true
fi
# Waits for any server of this prefix to end (wineboot's saves the prefix's
# registry as it ends, and a second server would refuse to start).
wineserver -w
[ -f "$WINEPREFIX/system.reg" ] || { echo "could not make the wine prefix $WINEPREFIX"; exit 1; }
wineserver -p60
# One program first, alone: it starts wine's own services. Test programs
# started in parallel on a server that has none yet can hang as they exit.
wine cmd /c exit >/dev/null 2>&1
if [ ! -f "$WIN/gtest/lib/cmake/GTest/GTestConfig.cmake" ]; then
  cmake -S /usr/src/googletest -B "$WIN/googletest" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64.cmake" -DBUILD_GMOCK=OFF \
    -DCMAKE_INSTALL_PREFIX="$WIN/gtest" >/dev/null
  cmake --build "$WIN/googletest" -j "$JOBS" --target install >/dev/null
fi
cmake -S . -B "$WIN/tillvane" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64.cmake" -DTILLVANE_WINEPREFIX="$WINEPREFIX" \
  -DTILLVANE_STORE_ONLY=ON -DTILLVANE_BENCH=OFF -DGTest_DIR="$WIN/gtest/lib/cmake/GTest" >/dev/null
cmake --build "$WIN/tillvane" -j "$JOBS"
ctest --test-dir "$WIN/tillvane" -j "$JOBS" --timeout 300

echo "== the whole program for Windows (MinGW-w64, tests under wine)"
# Over the Qt and GMP that scripts/windows.sh cross-builds once into its
# cache folder (one to two hours); skipped, saying so, where they are not.
start=$SECONDS
bash scripts/windows.sh --check
echo "Windows program stage: $((SECONDS - start)) s"
