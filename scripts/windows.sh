#!/usr/bin/env bash
# Tillvane for Windows, in one command: builds, once, the Windows libraries
# (scripts/windows-deps.sh: Qt's base modules and GMP cross-built into a cache
# folder outside the tree), then cross-builds Tillvane.exe, tillvane-box.exe
# and every test with MinGW-w64, runs the tests under wine, and packages
#   dist/Tillvane-<version>-win64.zip    the program with its DLLs, run as unpacked
#   dist/Tillvane-<version>-setup.exe    an installer (NSIS) for the current user
#
#   bash scripts/windows.sh          all of it
#   bash scripts/windows.sh --check  build and test only, and only when the
#                                    libraries are already built (the test
#                                    command's Windows program stage)
set -euo pipefail
cd "$(dirname "$0")/.."

CHECK=0
[ "${1:-}" = "--check" ] && CHECK=1

CACHE=${TILLVANE_WIN_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/tillvane-windows}
export TILLVANE_WIN_CACHE=$CACHE
JOBS=${JOBS:-$(nproc)}
TRIPLE=x86_64-w64-mingw32
WIN="$PWD/build-win"
BUILD="$WIN/program"

if [ "$CHECK" = 1 ]; then
  if [ ! -f "$CACHE/READY" ]; then
    echo "Skipped: the Windows libraries are not built ($CACHE/READY is missing); bash scripts/windows.sh builds them once"
    exit 0
  fi
else
  bash scripts/setup.sh nsis zip
  bash scripts/windows-deps.sh
fi

# --- wine prefix and GoogleTest (shared with the box store's Windows stage) --
# No menu entries on this machine for what is installed in the prefix.
export WINEPREFIX="$WIN/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$WIN"
  # Without 32-bit wine, wineboot complains about the 32-bit half of the
  # prefix and fails; the 64-bit prefix that the tests need is made anyway.
  wineboot -i >/dev/null 2>&1 || true
fi
wineserver -w
[ -f "$WINEPREFIX/system.reg" ] || { echo "could not make the wine prefix $WINEPREFIX"; exit 1; }
# Wine links the user's Desktop, Documents and the like to this machine's
# home folder; as folders of the prefix, nothing a test or the program does
# under wine lands there.
for folder in "$WINEPREFIX"/drive_c/users/*/*; do
  if [ -L "$folder" ]; then rm "$folder" && mkdir "$folder"; fi
done
wineserver -p60
wine cmd /c exit >/dev/null 2>&1
# Wine hands no QT_* variable of this machine's environment to the programs
# it runs: the window tests' offscreen platform is set in the prefix's own
# environment instead, with the program's own fonts as that platform's font
# folder (on Windows it looks for one beside Qt, and without any font the
# texts have no width and the pages no proper size).
wine reg add 'HKCU\Environment' /v QT_QPA_PLATFORM /d offscreen /f >/dev/null 2>&1
wine reg add 'HKCU\Environment' /v QT_QPA_FONTDIR /d "Z:${PWD//\//\\}\\assets\\fonts" /f >/dev/null 2>&1
if [ ! -f "$WIN/gtest/lib/cmake/GTest/GTestConfig.cmake" ]; then
  cmake -S /usr/src/googletest -B "$WIN/googletest" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64.cmake" -DBUILD_GMOCK=OFF \
    -DCMAKE_INSTALL_PREFIX="$WIN/gtest" >/dev/null
  cmake --build "$WIN/googletest" -j "$JOBS" --target install >/dev/null
fi

# --- the program and its tests -------------------------------------------
LAUNCHER=()
if command -v ccache >/dev/null; then
  LAUNCHER=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64.cmake" -DTILLVANE_WIN_DEPS="$CACHE" \
  -DTILLVANE_WINEPREFIX="$WINEPREFIX" -DTILLVANE_BENCH=OFF -DGTest_DIR="$WIN/gtest/lib/cmake/GTest" \
  "${LAUNCHER[@]}" >/dev/null
cmake --build "$BUILD" -j "$JOBS"
# Window tests on Qt's offscreen platform, as on Linux.
QT_QPA_PLATFORM=offscreen ctest --test-dir "$BUILD" -j "$JOBS" --timeout 600 --output-on-failure

[ "$CHECK" = 1 ] && exit 0

# --- packages ------------------------------------------------------------
VERSION=$(sed -n 's/^project(Tillvane VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
STAGE="$BUILD/stage/Tillvane"
rm -rf "$BUILD/stage" && mkdir -p "$STAGE"
cp "$BUILD/src/Tillvane.exe" "$BUILD/src/tools/tillvane_box/tillvane-box.exe" "$STAGE/"
# What the program loads, by a list (there is no windeployqt here): Qt's
# DLLs and plugins, GMP, and the compiler's runtime.
for dll in Qt6Core Qt6Gui Qt6Widgets Qt6Network Qt6PrintSupport; do
  cp "$CACHE/qt/bin/$dll.dll" "$STAGE/"
done
for plugin in platforms/qwindows styles/qwindowsvistastyle imageformats/qjpeg imageformats/qgif \
              imageformats/qico tls/qschannelbackend; do
  mkdir -p "$STAGE/$(dirname "$plugin")"
  cp "$CACHE/qt/plugins/$plugin.dll" "$STAGE/$plugin.dll"
done
cp "$CACHE"/gmp/bin/libgmp-*.dll "$CACHE"/gmp/bin/libgmpxx-*.dll "$STAGE/"
for dll in libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll; do
  cp "$($TRIPLE-g++-posix -print-file-name=$dll)" "$STAGE/"
done
find "$STAGE" -name '*.dll' -o -name '*.exe' | xargs $TRIPLE-strip --strip-unneeded

# Every DLL the program and its DLLs import is in the folder or Windows'.
missing=$(for f in $(find "$STAGE" -name '*.dll' -o -name '*.exe'); do
            $TRIPLE-objdump -p "$f" | sed -n 's/^\s*DLL Name: //p'
          done | sort -u | while read -r dll; do
            [ -n "$(find "$STAGE" -maxdepth 1 -iname "$dll")" ] ||
              [ -n "$(find "$WINEPREFIX/drive_c/windows/system32" -maxdepth 1 -iname "$dll")" ] ||
              case "$dll" in api-ms-win-*) ;; *) echo "$dll" ;; esac
          done)
[ -z "$missing" ] || { echo "DLLs imported but not in the package: $missing"; exit 1; }

mkdir -p dist
ZIP="$PWD/dist/Tillvane-$VERSION-win64.zip"
rm -f "$ZIP"
(cd "$BUILD/stage" && zip -qr -9 "$ZIP" Tillvane)

# The uninstaller removes exactly these files and then the folders, deepest
# first, if they are empty.
FILES="$BUILD/stage/uninstall-files.nsh"
(cd "$STAGE" &&
  { find . -type f | sed 's|^\./||; s|/|\\|g; s|.*|  Delete "$INSTDIR\\&"|'
    find . -mindepth 1 -type d | sort -r | sed 's|^\./||; s|/|\\|g; s|.*|  RMDir "$INSTDIR\\&"|'; }) >"$FILES"
SETUP="$PWD/dist/Tillvane-$VERSION-setup.exe"
makensis -V2 -DVERSION="$VERSION" -DSTAGE="$STAGE" -DFILES="$FILES" -DOUTFILE="$SETUP" \
  packaging/windows/tillvane.nsi
ls -l "$ZIP" "$SETUP"
