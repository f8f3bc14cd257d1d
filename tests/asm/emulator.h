// Running assembled 8086 code in the Unicorn emulator, in this process: a
// flat image built with `org 100h` is placed at 0000:0100 and each program
// is called as a near procedure with its data block and trace buffer in a
// segment of their own. Every call is bounded by an instruction count and a
// time limit, so a wild jump or a runaway loop is reported, not fatal.
#ifndef VORKA_TESTS_ASM_EMULATOR_H_
#define VORKA_TESTS_ASM_EMULATOR_H_

#include <cstdint>
#include <string>
#include <vector>

#include "tests/asm/program.h"

struct EmulatedRun {
  bool finished = false;
  std::string failure;  // why not, when it did not finish
  std::vector<uint16_t> trace;
  uint16_t memory[kMemoryWords] = {};
};

class Emulator8086 {
 public:
  Emulator8086();
  ~Emulator8086();
  Emulator8086(const Emulator8086&) = delete;
  Emulator8086& operator=(const Emulator8086&) = delete;

  // Loads an image whose entry table (32-bit addresses) comes first; false
  // with a reason when the emulator cannot be set up or the image is too big.
  bool load(const std::string& binary, std::string* why);

  // Calls the program at slot `index` of the table with a copy of the data
  // block and an empty trace.
  EmulatedRun run(int index, const uint16_t* memory);

 private:
  struct Engine;
  Engine* engine_ = nullptr;
};

#endif  // VORKA_TESTS_ASM_EMULATOR_H_
