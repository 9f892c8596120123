# Cross-builds for 64-bit Windows with Debian's MinGW-w64 compiler (the
# "posix" thread model, which std::thread needs). Tests run under wine: each
# test command is prefixed with `wine` using a private prefix
# (TILLVANE_WINEPREFIX, by default <build>/wineprefix) and no wine debug
# output.
#
# The box store and its tool alone, linked statically (no DLLs needed):
#   cmake -S . -B build-win -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
#     -DTILLVANE_STORE_ONLY=ON -DGTest_DIR=<GoogleTest built with this file>/lib/cmake/GTest
#
# The whole program, over the Qt and GMP that scripts/windows-deps.sh
# cross-builds into its cache folder (TILLVANE_WIN_DEPS): these are DLLs,
# so the C++ runtime is one too, shared by the program and Qt's DLLs:
#   cmake ... -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DTILLVANE_WIN_DEPS=<cache folder>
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
# zlib goes into each .exe in either build.
set(ZLIB_USE_STATIC_LIBS ON)
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TILLVANE_WIN_DEPS TILLVANE_WINEPREFIX)

if(NOT DEFINED TILLVANE_WINEPREFIX)
  set(TILLVANE_WINEPREFIX "${CMAKE_BINARY_DIR}/wineprefix")
endif()

if(TILLVANE_WIN_DEPS)
  list(APPEND CMAKE_FIND_ROOT_PATH "${TILLVANE_WIN_DEPS}/qt" "${TILLVANE_WIN_DEPS}/gmp")
  # Qt's packages by their lib/cmake folder, inside the root above (a prefix
  # equal to a root would be joined to it as a path of its own).
  list(APPEND CMAKE_PREFIX_PATH "${TILLVANE_WIN_DEPS}/qt/lib/cmake")
  # Qt's build tools (moc, rcc, uic) come from Debian's Qt of the same
  # version, built for this machine.
  execute_process(COMMAND gcc -print-multiarch OUTPUT_VARIABLE _multiarch OUTPUT_STRIP_TRAILING_WHITESPACE)
  set(QT_HOST_PATH /usr CACHE PATH "Qt for the build machine")
  set(QT_HOST_PATH_CMAKE_DIR "/usr/lib/${_multiarch}/cmake" CACHE PATH "Its CMake packages")
  # GMP's pkg-config files, and none of the build machine's.
  set(ENV{PKG_CONFIG_LIBDIR} "${TILLVANE_WIN_DEPS}/gmp/lib/pkgconfig")
  set(ENV{PKG_CONFIG_PATH} "")
  # The DLLs a program started under wine loads: Qt's, GMP's and the
  # compiler's runtime. (Qt finds its plugins beside its own DLLs.)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libstdc++-6.dll
                  OUTPUT_VARIABLE _runtime OUTPUT_STRIP_TRAILING_WHITESPACE)
  get_filename_component(_runtime "${_runtime}" DIRECTORY)
  set(_dll_dirs "${TILLVANE_WIN_DEPS}/qt/bin" "${TILLVANE_WIN_DEPS}/gmp/bin" "${_runtime}"
                "/usr/${TILLVANE_MINGW_TRIPLE}/lib")
  # Handed to wine-test.sh with ":" between them, which makes wine's WINEPATH
  # (";" between folders would split the emulator's command as a CMake list).
  list(JOIN _dll_dirs ":" _dll_path)
  set(CMAKE_CROSSCOMPILING_EMULATOR
      env "WINEPREFIX=${TILLVANE_WINEPREFIX}" WINEDEBUG=-all "TILLVANE_WINE_DLL_DIRS=${_dll_path}"
      bash "${CMAKE_CURRENT_LIST_DIR}/wine-test.sh")
else()
  # Everything static: libstdc++, libgcc and winpthread go into each .exe.
  set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
  set(CMAKE_CROSSCOMPILING_EMULATOR
      env "WINEPREFIX=${TILLVANE_WINEPREFIX}" WINEDEBUG=-all wine)
endif()
