// The two ways a test may decline to run, each saying why.
//
// SKIP_WITHOUT_TOOL: a tool or a facility of the machine the test needs is
// missing (nasm, libunicorn, /dev/full). Installing it would let the test
// run, so with CI set in the environment (to anything but the empty string,
// as the shell tests read it) the test fails instead: a CI machine that
// lacks a tool must not pass by skipping.
//
// SKIP_NOT_APPLICABLE: what the test checks cannot hold on this machine or
// build whatever is installed (root, whom permission bits do not bind; a
// sanitizer's or an emulator's runtime; another processor). It skips, CI or
// not.
//
// Both return from the test, so they stand where GTEST_SKIP would.
#ifndef VORKA_TESTS_SUPPORT_SKIP_H_
#define VORKA_TESTS_SUPPORT_SKIP_H_

#include <gtest/gtest.h>

#include <cstdlib>

// Whether a missing tool fails the tests that need it.
inline bool missingToolsFail() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && *ci != '\0';
}

#define SKIP_WITHOUT_TOOL(what)                                                      \
  do {                                                                               \
    if (missingToolsFail())                                                          \
      GTEST_FAIL() << "missing: " << (what)                                          \
                   << " (CI is set, so every tool the tests use must be installed)"; \
    GTEST_SKIP() << "missing: " << (what);                                           \
  } while (0)

#define SKIP_NOT_APPLICABLE(why) \
  do {                           \
    GTEST_SKIP() << (why);       \
  } while (0)

#endif  // VORKA_TESTS_SUPPORT_SKIP_H_
