#!/usr/bin/env bash
# Builds, once, the libraries the Windows program links against: Qt's base
# modules (Core, Gui, Widgets, Network, PrintSupport, Test, Concurrent and the
# Windows platform plugin) and GMP with its C++ part, both cross-built with
# MinGW-w64 from Debian's own source packages of the versions the Linux build
# uses. zlib comes from Debian's MinGW package.
#
# Everything goes into a cache folder outside the source tree, so that later
# runs (and the test command) find it ready:
#   TILLVANE_WIN_CACHE, by default ${XDG_CACHE_HOME:-$HOME/.cache}/tillvane-windows
#     src/    the source packages as apt fetched them
#     qt/     Qt installed (bin/qt-cmake, the DLLs, plugins)
#     gmp/    GMP installed
#     mingw-qt.cmake  the toolchain file Qt was built with (qt-cmake loads it
#             by this path, so it stays here)
#     READY   written last; its presence means the cache is complete
#
# The sources are fetched with apt-get through a deb-src list and an apt state
# folder of the cache's own; the machine's apt configuration is not touched.
set -euo pipefail
cd "$(dirname "$0")/.."

CACHE=${TILLVANE_WIN_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/tillvane-windows}
JOBS=${JOBS:-$(nproc)}
TRIPLE=x86_64-w64-mingw32
mkdir -p "$CACHE/src"

if [ -f "$CACHE/READY" ]; then
  echo "Windows libraries ready in $CACHE"
  exit 0
fi

bash scripts/setup.sh m4 dpkg-dev xz-utils qt6-base-dev-tools

# --- sources ---------------------------------------------------------------
# The archive the machine already uses, and its release's name.
ARCHIVE=""
if [ -f /etc/apt/sources.list.d/debian.sources ]; then
  ARCHIVE=$(awk '/^URIs:/ {print $2; exit}' /etc/apt/sources.list.d/debian.sources)
fi
if [ -z "$ARCHIVE" ] && [ -f /etc/apt/sources.list ]; then
  ARCHIVE=$(awk '$1 == "deb" && $2 !~ /security/ {print $2; exit}' /etc/apt/sources.list)
fi
ARCHIVE=${ARCHIVE:-http://deb.debian.org/debian}
. /etc/os-release
SUITE=${VERSION_CODENAME:-bookworm}

APT="$CACHE/apt"
mkdir -p "$APT/lists/partial" "$APT/cache/archives/partial"
echo "deb-src $ARCHIVE $SUITE main" >"$APT/sources.list"
echo "deb-src $ARCHIVE $SUITE-updates main" >>"$APT/sources.list"
APTOPTS=(-o "Dir::Etc::SourceList=$APT/sources.list" -o Dir::Etc::SourceParts=/dev/null
         -o "Dir::State::Lists=$APT/lists" -o "Dir::Cache=$APT/cache")

fetch() {  # fetch PACKAGE VERSION: the source package of exactly that version
  local pkg=$1 version=$2
  local upstream=${version#*:}
  if ls "$CACHE/src/${pkg}_${upstream%-*}"*.orig.tar.* >/dev/null 2>&1; then return; fi
  [ -f "$APT/updated" ] || { apt-get "${APTOPTS[@]}" update -qq; touch "$APT/updated"; }
  (cd "$CACHE/src" && apt-get "${APTOPTS[@]}" source --download-only "$pkg=$version")
}

# The same versions as the Linux build's packages (an epoch included).
fetch qt6-base "$(dpkg-query -W -f='${source:Version}' qt6-base-dev)"
fetch gmp "$(dpkg-query -W -f='${source:Version}' libgmp-dev)"

unpack() {  # unpack TARBALL-GLOB DIR: the upstream source alone, once
  local glob=$1 dir=$2
  [ -d "$dir" ] && return
  local tmp="$dir.unpacking"
  rm -rf "$tmp" && mkdir -p "$tmp"
  tar -xf $(ls $glob | head -1) -C "$tmp" --strip-components=1
  mv "$tmp" "$dir"
}

# --- toolchain for the shared libraries ------------------------------------
cat >"$CACHE/mingw-qt.cmake" <<EOF
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER $TRIPLE-gcc-posix)
set(CMAKE_CXX_COMPILER $TRIPLE-g++-posix)
set(CMAKE_RC_COMPILER $TRIPLE-windres)
set(CMAKE_FIND_ROOT_PATH /usr/$TRIPLE $CACHE/qt $CACHE/gmp)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
EOF

# --- GMP -------------------------------------------------------------------
if [ ! -f "$CACHE/gmp/include/gmpxx.h" ]; then
  echo "== GMP for Windows"
  unpack "$CACHE/src/gmp_*.orig.tar.*" "$CACHE/gmp-src"
  # The Debian source has no doc/ folder, which configure expects.
  if [ ! -f "$CACHE/gmp-src/doc/Makefile.in" ]; then
    mkdir -p "$CACHE/gmp-src/doc"
    printf 'all:\ninstall:\nclean:\ndistclean:\ncheck:\ninstall-data:\ninstall-exec:\nuninstall:\n' \
      >"$CACHE/gmp-src/doc/Makefile.in"
  fi
  rm -rf "$CACHE/gmp-build" && mkdir -p "$CACHE/gmp-build"
  (cd "$CACHE/gmp-build" &&
    CC=$TRIPLE-gcc-posix CXX=$TRIPLE-g++-posix "$CACHE/gmp-src/configure" -q \
      --host=$TRIPLE --prefix="$CACHE/gmp" --enable-cxx --enable-shared --disable-static &&
    make -j"$JOBS" && make install) >"$CACHE/gmp-build.log" 2>&1 ||
    { tail -40 "$CACHE/gmp-build.log"; exit 1; }
fi

# --- Qt base ---------------------------------------------------------------
if [ ! -f "$CACHE/qt/bin/qt-cmake" ]; then
  echo "== Qt base modules for Windows (about an hour on two cores)"
  unpack "$CACHE/src/qt6-base_*.orig.tar.*" "$CACHE/qtbase-src"
  MULTIARCH=$(dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null || gcc -print-multiarch)
  cmake -S "$CACHE/qtbase-src" -B "$CACHE/qtbase-build" -G Ninja -Wno-dev \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$CACHE/qt" \
    -DCMAKE_TOOLCHAIN_FILE="$CACHE/mingw-qt.cmake" \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR="/usr/lib/$MULTIARCH/cmake" \
    -DBUILD_SHARED_LIBS=ON -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF \
    -DFEATURE_sql=OFF -DINPUT_opengl=no -DFEATURE_dbus=OFF -DFEATURE_xml=OFF \
    -DFEATURE_vulkan=OFF -DFEATURE_tabletevent=OFF -DFEATURE_openssl=OFF \
    -DFEATURE_system_zlib=OFF -DFEATURE_system_png=OFF -DFEATURE_system_jpeg=OFF \
    -DFEATURE_system_freetype=OFF -DFEATURE_system_harfbuzz=OFF -DFEATURE_system_pcre2=OFF \
    -DFEATURE_system_doubleconversion=OFF -DFEATURE_system_libb2=OFF >"$CACHE/qtbase-configure.log"
  cmake --build "$CACHE/qtbase-build" -j "$JOBS" >"$CACHE/qtbase-build.log" 2>&1 ||
    { tail -40 "$CACHE/qtbase-build.log"; exit 1; }
  cmake --install "$CACHE/qtbase-build" >/dev/null
fi

date -u +%FT%TZ >"$CACHE/READY"
echo "Windows libraries ready in $CACHE"
