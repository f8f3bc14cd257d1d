# Cross build for 64-bit Windows with Debian's MinGW-w64 compilers
# (package g++-mingw-w64-x86-64):
#   cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/mingw-w64-x86_64.cmake \
#     -DVORKA_TESTS=OFF
#   cmake --build build-win --target vorka
# The result, vorka.exe, needs no DLL beside it: the C and C++ runtimes are
# linked in. Runs under wine for testing (see .ci/platforms.sh).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(_vorka_mingw x86_64-w64-mingw32)
# Debian ships the compiler with two thread models; either builds vorka,
# which starts no threads. The POSIX one is preferred as the more complete.
find_program(_vorka_mingw_cxx NAMES ${_vorka_mingw}-g++-posix ${_vorka_mingw}-g++-win32
  ${_vorka_mingw}-g++ REQUIRED)
find_program(_vorka_mingw_cc NAMES ${_vorka_mingw}-gcc-posix ${_vorka_mingw}-gcc-win32
  ${_vorka_mingw}-gcc)
set(CMAKE_CXX_COMPILER ${_vorka_mingw_cxx})
if(_vorka_mingw_cc)
  set(CMAKE_C_COMPILER ${_vorka_mingw_cc})
endif()
set(CMAKE_RC_COMPILER ${_vorka_mingw}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${_vorka_mingw})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# One self-contained .exe: no libstdc++-6.dll, libgcc_s_seh-1.dll or
# libwinpthread-1.dll to ship beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Tests, where built, run under wine when it is there.
find_program(_vorka_wine NAMES wine64 wine PATHS /usr/lib/wine)
if(_vorka_wine)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${_vorka_wine})
endif()
