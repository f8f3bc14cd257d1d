// Helpers shared by the tests: building sources, running the vorka binary in
// a scratch directory, reading files back byte for byte.
#ifndef VORKA_TESTS_TEST_SUPPORT_H_
#define VORKA_TESTS_TEST_SUPPORT_H_

#include <initializer_list>
#include <string>
#include <string_view>

#include "tests/support/run_bounded.h"

// Joins lines, ending each with "\n" (a source as an editor would save it).
std::string lines(std::initializer_list<std::string_view> text);
// The same with "\r\n" line ends: what vorka writes.
std::string crlfLines(std::initializer_list<std::string_view> text);

// A copy of text followed by the padding the reader leaves after every line
// (junk that must not be looked at), for calling recognition directly; valid
// until the test program ends.
std::string_view padded(std::string_view text);

std::string readFile(const std::string& path);
void writeFile(const std::string& path, std::string_view bytes);

// A fresh empty directory under the system's temporary directory.
std::string makeScratchDir();

// Runs `vorka <args>` in dir with standard output and the error stream
// caught, as a bounded child (see run_bounded.h). args are words split at
// blanks; a word in single quotes may hold blanks.
using ProcessRun = BoundedRun;
ProcessRun runVorka(const std::string& dir, const std::string& args);

#endif  // VORKA_TESTS_TEST_SUPPORT_H_
