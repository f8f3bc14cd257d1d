// The rules of reading and of a whole run, stated the plain way, for tests
// and the fuzzer to hold the fast code against. No GoogleTest here: the
// fuzzer links it too.
#ifndef VORKA_TESTS_SUPPORT_REFERENCE_H_
#define VORKA_TESTS_SUPPORT_REFERENCE_H_

#include <string>
#include <string_view>
#include <vector>

// The lines a reader must give for input, one byte at a time: a line ends
// after its line feed or at a ^Z (consumed, not kept); carriage returns are
// dropped; a line that keeps nothing ends the input.
std::vector<std::string> referenceLines(std::string_view input);

// The bytes of input that those lines were taken from.
std::string_view consumedPrefix(std::string_view input);

// The three streams and the status of a complete run.
struct RunResult {
  std::string_view output, standardOutput, errorStream;
  int status = 0;
};

// What must hold for every complete run on source, whatever it holds: empty
// when it all does, otherwise what broke. Status in 0..255 and equal to the
// problem reports held at 255; a CR before every LF on all three streams and
// no other CR in the output; standard output ending with a line end; every
// byte taken from the source (but CRs and ^Z) reaching the output.
std::string brokenRunRule(std::string_view source, const RunResult& run);

#endif  // VORKA_TESTS_SUPPORT_REFERENCE_H_
