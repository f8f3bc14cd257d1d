# Finds GoogleTest for the tests (VORKA_TESTS). Without it, configuring says
# so and vorka is built alone: VORKA_TESTS is turned off for this run.
#
# A cross build rarely finds a GoogleTest built for its target. Debian's
# libgtest-dev ships the sources in /usr/src/googletest; with
# VORKA_BUILD_GTEST (on by default when cross-compiling) they are built here
# for the target, so the tests can run under CMAKE_CROSSCOMPILING_EMULATOR.

if(CMAKE_CROSSCOMPILING)
  set(_vorka_build_gtest_default ON)
else()
  set(_vorka_build_gtest_default OFF)
endif()
option(VORKA_BUILD_GTEST
  "Build GoogleTest from VORKA_GTEST_SOURCE_DIR when none is found for the target"
  ${_vorka_build_gtest_default})
set(VORKA_GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH
  "GoogleTest sources that VORKA_BUILD_GTEST builds")

if(VORKA_TESTS)
  find_package(GTest QUIET)
  if(NOT GTest_FOUND AND VORKA_BUILD_GTEST AND EXISTS "${VORKA_GTEST_SOURCE_DIR}/CMakeLists.txt")
    message(STATUS "GoogleTest: building it from ${VORKA_GTEST_SOURCE_DIR}")
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
    # Its sources are not held to this project's warning options; every
    # other option (sanitizers, hardening) applies to them as well.
    get_directory_property(_vorka_options COMPILE_OPTIONS)
    set(_vorka_gtest_options ${_vorka_options})
    list(FILTER _vorka_gtest_options EXCLUDE REGEX "^-W")
    set_directory_properties(PROPERTIES COMPILE_OPTIONS "${_vorka_gtest_options}")
    add_subdirectory("${VORKA_GTEST_SOURCE_DIR}" "${CMAKE_BINARY_DIR}/googletest" EXCLUDE_FROM_ALL)
    set_directory_properties(PROPERTIES COMPILE_OPTIONS "${_vorka_options}")
    foreach(_vorka_gtest gtest gtest_main)
      if(TARGET ${_vorka_gtest} AND NOT TARGET GTest::${_vorka_gtest})
        add_library(GTest::${_vorka_gtest} ALIAS ${_vorka_gtest})
      endif()
    endforeach()
    set(GTest_FOUND TRUE)
  endif()
  if(GTest_FOUND)
    message(STATUS "GoogleTest found: the tests are built")
  else()
    message(WARNING "GoogleTest not found: building vorka without its tests. Install it "
      "(Debian/Ubuntu: apt-get install libgtest-dev) or configure with -DVORKA_TESTS=OFF.")
    set(VORKA_TESTS OFF)
  endif()
endif()
