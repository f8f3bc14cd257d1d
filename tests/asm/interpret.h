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

// What the 8086 runs exercise beyond those shapes: each condition both
// ways, `jcxz` both ways, byte arithmetic, wrap-around and cx counters.
struct CpuCoverage {
  long held[kConditionCount] = {};    // a test with kConditionCodes[i] passed
  long failed[kConditionCount] = {};  // ... and failed
  long breakCxz[2] = {};              // .BREAK with CXZ not taken, taken
  long continueCxz[2] = {};           // .CNTNU with CXZ not taken, taken
  long byteInstructions = 0;          // run on al..dh or a byte of memory
  long wrapped = 0;                   // a result went past 0 or the top value
  long signedOverflow = 0;            // an instruction set the overflow flag
  long cxCountedLoops = 0;            // loops counted by cx, started

  void add(const CpuCoverage& other);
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

// Also counts into *cpu when it is given.
Outcome interpret(const Program& program, Coverage* coverage, CpuCoverage* cpu = nullptr);

#endif  // VORKA_TESTS_ASM_INTERPRET_H_
