// Hand-written programs whose traces were worked out from the directives'
// meaning, one per shape that is easy to get wrong; they check vorka and
// the harness without the reference interpreter.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "tests/asm/batch.h"
#include "tests/asm/emit.h"
#include "tests/asm/nasm.h"
#include "tests/asm/native.h"
#include "tests/support/skip.h"
#include "tests/support/test_support.h"

namespace {

// One start of a program: the data words set on entry, and the trace.
struct Start {
  // The first number counts 16-bit words, not bytes, so word 8 lies at [rsi+16]. The program that
  // switches on ax sets word 8, because the entry code loads the registers from the data block.
  std::vector<std::pair<int, int>> memory;  // data word, value on entry
  // The numbers given to T, in the order the run reaches them.
  std::vector<uint16_t> trace;
};

// A program and its starts, one for each way through it worth telling.
struct FixedProgram {
  const char* name;
  // Goes between programEntry and programExit, so it finds the data block in rsi and must run off
  // its end rather than return.
  const char* body;
  std::vector<Start> starts;
};

// Loop counters sit in words 16 and 17, at [rsi+32] and [rsi+34], and the bodies set them
// themselves, so no start lists them. In the first program the counter goes from 5 to 4 and word 0
// becomes 1, giving 1, 3; the next pass gives 1, 3 again; on the third, word 0 reaches 3, so 1, 2
// is followed by the break and the 4 after the loop.
const FixedProgram kPrograms[] = {
    {"break from an if inside a loop leaves the loop",
     "    mov word [rsi+32], 5\n"
     "    .WHILE dec word [rsi+32],NZ\n"
     "    T 1\n"
     "    inc word [rsi+0]\n"
     "    .IF <cmp word [rsi+0], 3>,E\n"
     "    T 2\n"
     "    .BREAK\n"
     "    .ENDIF\n"
     "    T 3\n"
     "    .WEND\n"
     "    T 4\n",
     {{{{0, 0}}, {1, 3, 1, 3, 1, 2, 4}}}},
    {"break leaves a switch inside a repeat-until loop, and a case falls into the default",
     "    mov word [rsi+32], 3\n"
     "    .REPEAT\n"
     "    T 1\n"
     "    .SWITCH word [rsi+32]\n"
     "    .CASE 3\n"
     "    T 2\n"
     "    .BREAK\n"
     "    .CASE 2\n"
     "    T 3\n"
     "    .DEFAULT\n"
     "    T 4\n"
     "    .SWEND\n"
     "    T 5\n"
     "    .UNTIL dec word [rsi+32],Z\n"
     "    T 6\n",
     {{{}, {1, 2, 5, 1, 3, 4, 5, 1, 4, 5, 6}}}},
    {"continue inside a switch without default re-tests the while",
     "    mov word [rsi+32], 3\n"
     "    .WHILE dec word [rsi+32],NS\n"
     "    T 1\n"
     "    .SWITCH word [rsi+32]\n"
     "    .CASE 1\n"
     "    T 2\n"
     "    .CNTNU\n"
     "    .CASE 2\n"
     "    T 3\n"
     "    .SWEND\n"
     "    T 4\n"
     "    .WEND\n"
     "    T 5\n",
     {{{}, {1, 3, 4, 1, 2, 1, 4, 5}}}},
    {"a case body runs on into the next compare, not the next body",
     "    .SWITCH ax\n"
     "    .CASE 2\n"
     "    T 1\n"
     "    .CASE 3\n"
     "    T 2\n"
     "    .CASE 2\n"
     "    T 3\n"
     "    .BREAK\n"
     "    .DEFAULT\n"
     "    T 4\n"
     "    .SWEND\n"
     "    T 5\n",
     {{{{8, 2}}, {1, 3, 5}}}},
    {"default code runs on into a later case's compare: from the default, from a matching "
     "case",
     "    .SWITCH word [rsi+0]\n"
     "    .CASE 1\n"
     "    T 1\n"
     "    .DEFAULT\n"
     "    T 2\n"
     "    .CASE 7\n"
     "    T 3\n"
     "    .CASE 8\n"
     "    T 4\n"
     "    .SWEND\n"
     "    T 5\n",
     {{{{0, 7}}, {2, 3, 5}}, {{{0, 1}}, {1, 2, 5}}}},
    {"if chain on earlier flags: the if, the elseif and the else branch, and an elseif after "
     "the else never runs",
     "    cmp word [rsi+0], 5\n"
     "    .IF ,B\n"
     "    T 1\n"
     "    .ELSEIF <cmp word [rsi+0], 5>,E\n"
     "    T 2\n"
     "    .ELSE\n"
     "    T 3\n"
     "    .ELSEIF ,Z\n"
     "    T 4\n"
     "    .ENDIF\n"
     "    T 5\n",
     {{{{0, 3}}, {1, 5}}, {{{0, 5}}, {2, 5}}, {{{0, 9}}, {3, 5}}}},
    {"labelled nested loops: a conditional continue skips the closer's test",
     "    mov word [rsi+32], 2\n"
     "outer: .LOOP\n"
     "    .BREAK dec word [rsi+32],S\n"
     "    T 1\n"
     "    mov word [rsi+34], 3\n"
     "inner:\t.REPEAT dec word [rsi+34],NZ\n"
     "    T 2\n"
     "    .CNTNU <cmp word [rsi+34], 2>,E\n"
     "    T 3\n"
     "next: .UNTIL <cmp word [rsi+34], 0>,E\n"
     "    T 4\n"
     "    .LEND\n"
     "    T 5\n",
     {{{}, {1, 2, 2, 3, 4, 1, 2, 2, 3, 4, 5}}}},
    {"parity conditions are swapped by name when inverted",
     // 3 - 0 = 3: two bits set, even parity.
     "    .IF <cmp word [rsi+0], 0>,PE\n"
     "    T 1\n"
     "    .ENDIF\n"
     "    .IF <cmp word [rsi+0], 0>,PO\n"
     "    T 2\n"
     "    .ENDIF\n"
     "    .WHILE <cmp word [rsi+0], 1>,NBE\n"
     "    T 3\n"
     "    dec word [rsi+0]\n"
     "    .WEND\n",
     {{{{0, 3}}, {1, 3, 3}}}},
};

// Each program is expanded, assembled and loaded once, then called in this process once for each
// of its starts.
TEST(HandWrittenPrograms, RunAsWritten) {
#if !defined(__x86_64__)
  SKIP_NOT_APPLICABLE("the programs are assembled as x86-64 code and called here");
#endif
  if (!nasmAvailable()) SKIP_WITHOUT_TOOL("nasm");
  std::string dir = makeScratchDir();
  for (const FixedProgram& p : kPrograms) {
    SCOPED_TRACE(p.name);
    // The entry table holds the single number 0, which has to match the number given to
    // programEntry and the slot looked up for the run.
    std::string source = batchHeader(64, {0}) + programEntry(0, 64) + p.body + programExit(64);
    std::string output, why;
    // With no output there is nothing to assemble, so a failure here ends the whole test; a wrong
    // trace further down is only recorded, and the remaining starts still run.
    ASSERT_TRUE(expandSource(source, &output, &why)) << why;
    Assembly a = assembleFlat(dir, "fixed", output);
    ASSERT_TRUE(a.ok) << a.messages << output;
    NativeImage image;
    ASSERT_TRUE(loadImage(a.binary, &image));
    for (size_t i = 0; i < p.starts.size(); ++i) {
      const Start& start = p.starts[i];
      // Made anew for each start, since the bodies change their data: the first one increments
      // word 0. Words a start does not list are zero.
      uint16_t memory[kMemoryWords] = {};
      // The word indexes the array directly, so it must be below kMemoryWords.
      for (const auto& [word, value] : start.memory) memory[word] = static_cast<uint16_t>(value);
      NativeRun run = runNative(image, entryOffset(image, 0), memory);
      EXPECT_TRUE(run.finished) << "start " << i << ": " << run.failure;
      // Only the trace is compared, not the data left in memory. The expanded output is printed
      // with a mismatch so that the jumps can be followed.
      EXPECT_EQ(traceText(run.trace), traceText(start.trace)) << "start " << i << "\n" << output;
    }
    // All starts call into the same image, so it is released only after the last one.
    unloadImage(&image);
  }
  removeScratchDir(dir);
}

}  // namespace
