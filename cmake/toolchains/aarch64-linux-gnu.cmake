# Cross build for 64-bit ARM Linux with Debian's cross compiler (package
# g++-aarch64-linux-gnu); the tests run under qemu-user (package qemu-user):
#   cmake -S . -B build-arm -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/aarch64-linux-gnu.cmake
#   cmake --build build-arm -j && ctest --test-dir build-arm
# GoogleTest for the target is built from Debian's sources in
# /usr/src/googletest (package libgtest-dev) when no target build of it is
# found; see VORKA_GTEST_SOURCE_DIR in CMakeLists.txt.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(_vorka_triple aarch64-linux-gnu)
find_program(_vorka_arm_cxx NAMES ${_vorka_triple}-g++ ${_vorka_triple}-g++-12 REQUIRED)
find_program(_vorka_arm_cc NAMES ${_vorka_triple}-gcc ${_vorka_triple}-gcc-12)
set(CMAKE_CXX_COMPILER ${_vorka_arm_cxx})
if(_vorka_arm_cc)
  set(CMAKE_C_COMPILER ${_vorka_arm_cc})
endif()

set(CMAKE_FIND_ROOT_PATH /usr/${_vorka_triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Test programs, and the test discovery that lists their cases, run under
# qemu with the target's libraries found below /usr/aarch64-linux-gnu. By
# its full path where it is found, so that a test can start it with execv.
find_program(_vorka_qemu qemu-aarch64)
if(NOT _vorka_qemu)
  set(_vorka_qemu qemu-aarch64)
endif()
set(CMAKE_CROSSCOMPILING_EMULATOR ${_vorka_qemu};-L;/usr/${_vorka_triple})
