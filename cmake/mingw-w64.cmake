# Cross-builds for 64-bit Windows with Debian's MinGW-w64 compiler (the
# "posix" thread model, which std::thread needs), linked statically so that
# the programs need no DLLs. Tests run under wine: each test command is
# prefixed with `wine` using a private prefix (TILLVANE_WINEPREFIX, by default
# <build>/wineprefix) and no wine debug output.
#
#   cmake -S . -B build-win -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
#     -DTILLVANE_STORE_ONLY=ON -DGTest_DIR=<GoogleTest built with this file>/lib/cmake/GTest
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TILLVANE_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TILLVANE_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TILLVANE_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${TILLVANE_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${TILLVANE_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Everything static: libstdc++, libgcc, winpthread and zlib go into each .exe.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(ZLIB_USE_STATIC_LIBS ON)

if(NOT DEFINED TILLVANE_WINEPREFIX)
  set(TILLVANE_WINEPREFIX "${CMAKE_BINARY_DIR}/wineprefix")
endif()
set(CMAKE_CROSSCOMPILING_EMULATOR
    env "WINEPREFIX=${TILLVANE_WINEPREFIX}" WINEDEBUG=-all wine)
