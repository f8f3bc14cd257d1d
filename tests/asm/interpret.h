// The reference model: runs a structured program the way its directives
// say, on a model of the flags the x86 sets, and records what happened.
#ifndef VORKA_TESTS_ASM_INTERPRET_H_
#define VORKA_TESTS_ASM_INTERPRET_H_

#include <cstdint>
#include <string>
#include <vector>

#include "tests/asm/program.h"

// How often the shapes that are easy to get wrong were actually exercised.
struct Coverage {
  long breakFromIfInLoop = 0;          // .BREAK taken inside an .IF, leaving a loop
  long breakLeavesSwitchInLoop = 0;    // .BREAK taken out of a switch inside a loop
  long continueFromSwitchToWhile = 0;  // .CNTNU taken inside a switch, re-testing an opener
  long repeatUntilBack = 0;            // a closer's test failed: back to the top
  long repeatUntilLeave = 0;           // a closer's test held: out of the loop
  long caseFallsIntoCase = 0;          // a case body ran on into the next compare
  long caseFallsIntoDefault = 0;       // a case body ran on into the default code
  long defaultFallsIntoCase = 0;       // default code ran on into a later compare
  long switchWithoutDefault = 0;       // a switch with no .DEFAULT was run
  long elseIfAfterElse = 0;            // an if-structure with a dead .ELSEIF was run
  long staleFlagTest = 0;              // a test with no instruction of its own
};

struct Outcome {
  bool finished = false;  // false: ran past the step limit
  std::vector<uint16_t> trace;
  uint16_t memory[kMemoryWords] = {};
};

constexpr long kStepLimit = 200000;
constexpr size_t kTraceLimit = 20000;

// Whether a condition (canonical letters such as "NBE") holds for flags.
struct Flags {
  bool zf = false, sf = false, cf = false, of = false, pf = false;
};
bool conditionHolds(const std::string& condition, const Flags& flags);

Outcome interpret(const Program& program, Coverage* coverage);

#endif  // VORKA_TESTS_ASM_INTERPRET_H_
