// Running the assembler on a source text.
#ifndef VORKA_TESTS_ASM_NASM_H_
#define VORKA_TESTS_ASM_NASM_H_

#include <string>

bool nasmAvailable();

struct Assembly {
  bool ok = false;       // exit status 0 and not a word on the error stream
  std::string messages;  // what nasm wrote
  std::string binary;    // the flat image
};

// Assembles source as a flat binary in dir, under the given file stem.
Assembly assembleFlat(const std::string& dir, const std::string& stem, const std::string& source);

#endif  // VORKA_TESTS_ASM_NASM_H_
