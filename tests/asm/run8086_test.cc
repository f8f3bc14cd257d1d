// Programs expanded by vorka, assembled with `cpu 8086` and run in an
// emulator must leave the same trace and data as the reference interpreter
// says their structure means. Unlike the 64-bit runs, these execute what
// only 16-bit code does: byte halves of the registers, 16-bit and 8-bit
// wrap-around, cx counters and `jcxz`.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <utility>
#include <vector>

#include "tests/asm/batch.h"
#include "tests/asm/emit.h"
#include "tests/asm/generate.h"
#include "tests/asm/nasm.h"
#include "tests/support/skip.h"
#include "tests/support/test_support.h"

#ifdef VORKA_HAVE_UNICORN
#include "tests/asm/emulator.h"
#endif

namespace {

#ifdef VORKA_HAVE_UNICORN

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct Timing {
  int executed = 0;
  double assembling = 0, emulating = 0;
};

// Expands, assembles and emulates the programs a batch at a time; every
// program whose run parts from what the interpreter expects is a failure,
// the first few shown with their source.
void runAgainstInterpreter(const std::vector<Runnable>& all, uint64_t styleSeed,
                           const std::string& what, Timing* timing) {
  std::string dir = makeScratchDir();
  Emulator8086 emulator;
  int reported = 0;
  for (size_t first = 0; first < all.size(); first += kBatchSize) {
    size_t end = std::min(all.size(), first + kBatchSize);
    std::vector<const Program*> programs;
    for (size_t i = first; i < end; ++i) programs.push_back(&all[i].program);
    std::string binary, why;
    auto started = std::chrono::steady_clock::now();
    bool assembled = assembleBatch(dir, "cpu8086", programs, 16, styleSeed, &binary, &why);
    timing->assembling += secondsSince(started);
    if (!assembled) {
      ADD_FAILURE() << what << ": " << why;
      continue;
    }
    started = std::chrono::steady_clock::now();
    ASSERT_TRUE(emulator.load(binary, &why)) << why;
    for (size_t i = first; i < end; ++i) {
      const Runnable& r = all[i];
      EmulatedRun got = emulator.run(static_cast<int>(i - first), r.program.memory);
      std::string diff =
          got.finished ? outcomeDifference(r.expected, got.trace, got.memory) : got.failure;
      timing->executed++;
      if (diff.empty()) continue;
      std::string shown;
      if (reported++ < 3) shown = "\nsource:\n" + batchSource({&r.program}, 16, styleSeed);
      ADD_FAILURE() << what << ", program " << r.program.number << ": " << diff << shown;
    }
    timing->emulating += secondsSince(started);
  }
  removeScratchDir(dir);
}

// The counts a full-size run must have seen at least once, by name.
std::vector<std::pair<std::string, long>> requiredCounts(const CpuCoverage& c) {
  std::vector<std::pair<std::string, long>> out;
  for (int i = 0; i < kConditionCount; ++i) {
    out.emplace_back(std::string(kConditionCodes[i]) + " held", c.held[i]);
    out.emplace_back(std::string(kConditionCodes[i]) + " failed", c.failed[i]);
  }
  out.emplace_back(".BREAK ,CXZ not taken", c.breakCxz[0]);
  out.emplace_back(".BREAK ,CXZ taken", c.breakCxz[1]);
  out.emplace_back(".CNTNU ,CXZ not taken", c.continueCxz[0]);
  out.emplace_back(".CNTNU ,CXZ taken", c.continueCxz[1]);
  out.emplace_back("instruction on a byte", c.byteInstructions);
  out.emplace_back("wrap-around", c.wrapped);
  out.emplace_back("signed overflow", c.signedOverflow);
  out.emplace_back("loop counted by cx", c.cxCountedLoops);
  return out;
}

TEST(GeneratedPrograms, RunAs8086CodeInAnEmulator) {
  if (!nasmAvailable()) SKIP_WITHOUT_TOOL("nasm");
  auto started = std::chrono::steady_clock::now();
  // Its own stream: not the programs of the 64-bit runs.
  uint64_t seed = mixSeed(generatorSeed(), 8086, 0);
  int count = generatorCount();
  Coverage coverage;
  CpuCoverage cpu;
  int discarded = 0;
  std::vector<Runnable> all;
  for (int i = 0; i < count; ++i)
    all.push_back(runnableProgram(seed, i, &coverage, &discarded, Target::Cpu8086, &cpu));
  Timing timing;
  runAgainstInterpreter(all, seed, "seed " + std::to_string(generatorSeed()) + ", 8086", &timing);
  printf(
      "[ figures  ] seed %llu: %d programs assembled as 8086 code and emulated (%d over-long "
      "drafts replaced) in %.1f s: vorka and nasm %.1f s, emulator %.1f s\n",
      static_cast<unsigned long long>(generatorSeed()), timing.executed, discarded,
      secondsSince(started), timing.assembling, timing.emulating);
  std::string conditions;
  for (int i = 0; i < kConditionCount; ++i)
    conditions += std::string(" ") + kConditionCodes[i] + " " + std::to_string(cpu.held[i]) + "/" +
                  std::to_string(cpu.failed[i]);
  printf("conditions held/failed:%s\n", conditions.c_str());
  printf(
      "8086 shapes run: .BREAK ,CXZ taken/not %ld/%ld, .CNTNU ,CXZ taken/not %ld/%ld, "
      "byte instructions %ld, wrap-arounds %ld, signed overflows %ld, cx-counted loops %ld, "
      "break from if in loop %ld, continue from switch %ld, test on earlier flags %ld\n",
      cpu.breakCxz[1], cpu.breakCxz[0], cpu.continueCxz[1], cpu.continueCxz[0],
      cpu.byteInstructions, cpu.wrapped, cpu.signedOverflow, cpu.cxCountedLoops,
      coverage.breakFromIfInLoop, coverage.continueFromSwitchToWhile, coverage.staleFlagTest);
  // A full-size run must have taken every condition both ways and every
  // 8086 shape at least once.
  if (count < 1000) return;
  for (const auto& [name, seen] : requiredCounts(cpu)) EXPECT_GT(seen, 0) << "never ran: " << name;
}

// The flag sweep: every instruction the generator uses, on a word and on
// bytes of registers and memory, from each value next to a wrap, followed
// by an .IF on each condition in turn. Random programs meet most of these
// edges only now and then; here each is met every run.
Node traceOf(int id) {
  Node n;
  n.kind = NodeKind::Trace;
  n.id = id;
  return n;
}

Node action(Op op, Location loc, int value) {
  Node n;
  n.kind = NodeKind::Action;
  n.action = Instruction{op, loc, value};
  return n;
}

Program sweepProgram(int number, Op op, Location loc, int start, int operand) {
  Program p;
  p.number = number;
  for (int c = 0; c < kConditionCount; ++c) {
    p.body.push_back(action(Op::Mov, loc, start));
    Node n;
    n.kind = NodeKind::If;
    Branch yes;
    yes.test.instruction = Instruction{op, loc, operand};
    yes.test.condition = kConditionCodes[c];
    yes.body.push_back(traceOf(c + 1));
    n.branches = {yes};
    p.body.push_back(n);
  }
  return p;
}

// `jcxz` from .BREAK and .CNTNU, alone and after an instruction on cx.
Program cxzProgram(int number, int cx, Op before) {
  Program p;
  p.number = number;
  Location cxLoc{Place::Cx, 0};
  Node jump;
  jump.jump.condition = "CXZ";
  if (before != Op::None) jump.jump.instruction = Instruction{before, cxLoc, 0};
  p.body.push_back(action(Op::Mov, cxLoc, cx));
  Node once;  // the break leaves at once or after one trace
  once.kind = NodeKind::Loop;
  jump.kind = NodeKind::Break;
  Node out;
  out.kind = NodeKind::Break;
  once.body = {jump, traceOf(1), out};
  p.body.push_back(once);
  p.body.push_back(action(Op::Mov, cxLoc, cx));
  Location fuel{Place::Memory, kFirstFuelWord};
  p.body.push_back(action(Op::Mov, fuel, 2));
  Node twice;  // the continue skips the second trace
  twice.kind = NodeKind::Loop;
  twice.opener.instruction = Instruction{Op::Dec, fuel, 0};
  twice.opener.condition = "NZ";
  jump.kind = NodeKind::Continue;
  twice.body = {traceOf(2), jump, traceOf(3)};
  p.body.push_back(twice);
  p.body.push_back(traceOf(4));
  return p;
}

TEST(FlagEdges, DecideEachConditionAsAn8086Does) {
  if (!nasmAvailable()) SKIP_WITHOUT_TOOL("nasm");
  auto started = std::chrono::steady_clock::now();
  const Location places[] = {{Place::Ax, 0, Part::Word},
                             {Place::Dx, 0, Part::Low},
                             {Place::Bx, 0, Part::High},
                             {Place::Memory, 3, Part::High}};
  const int wordStarts[] = {0, 1, 0x7ffe, 0x7fff, 0x8000, 0xfffe, 0xffff, 0x00ff};
  const int byteStarts[] = {0, 1, 0x7e, 0x7f, 0x80, 0xfe, 0xff};
  const int wordOperands[] = {1, 0x7fff, 0x8000, 0xffff};
  const int byteOperands[] = {1, 0x7f, 0x80, 0xff};
  std::vector<Program> programs;
  for (const Location& loc : places) {
    bool word = loc.part == Part::Word;
    std::vector<int> starts = word ? std::vector<int>(std::begin(wordStarts), std::end(wordStarts))
                                   : std::vector<int>(std::begin(byteStarts), std::end(byteStarts));
    const int* operands = word ? wordOperands : byteOperands;
    for (int start : starts) {
      for (Op op : {Op::Inc, Op::Dec})
        programs.push_back(sweepProgram(static_cast<int>(programs.size()), op, loc, start, 0));
      for (Op op : {Op::Cmp, Op::Add})
        for (int k = 0; k < 4; ++k)
          programs.push_back(
              sweepProgram(static_cast<int>(programs.size()), op, loc, start, operands[k]));
    }
  }
  for (int cx : {0, 1, 2, 0xffff, 0x100, 0xff})
    for (Op before : {Op::None, Op::Dec, Op::Inc})
      programs.push_back(cxzProgram(static_cast<int>(programs.size()), cx, before));

  std::vector<Runnable> all;
  Coverage unused;
  for (Program& p : programs) {
    // Registers and data words start from patterns that show a write to
    // the wrong byte.
    for (int i = 0; i < kMemoryWords; ++i) p.memory[i] = static_cast<uint16_t>(0x5a00 + i);
    Runnable r;
    r.program = std::move(p);
    r.expected = interpret(r.program, &unused);
    ASSERT_TRUE(r.expected.finished);
    all.push_back(std::move(r));
  }
  Timing timing;
  runAgainstInterpreter(all, 8086, "flag edges", &timing);
  printf(
      "[ figures  ] %d flag-edge programs assembled as 8086 code and emulated in %.1f s: "
      "vorka and nasm %.1f s, emulator %.1f s\n",
      timing.executed, secondsSince(started), timing.assembling, timing.emulating);
}

// The emulator must tell a proper return from everything else, or a broken
// expansion could pass for a program that merely stopped early.
TEST(Emulator8086, TellsAReturnFromEveryOtherEnd) {
  if (!nasmAvailable()) SKIP_WITHOUT_TOOL("nasm");
  struct Case {
    const char* name;
    const char* body;
    const char* failure;  // a part of the message; empty: a proper return
    std::vector<uint16_t> trace;
  };
  const Case cases[] = {
      {"a return with two trace entries", "    T 7\n    T 9\n    ret\n", "", {7, 9}},
      {"an endless loop", "spin: jmp spin\n", "still running after", {}},
      {"a breakpoint", "    T 1\n    int3\n    ret\n", "raised interrupt 3", {}},
      {"a return to the right place, one word too deep",
       "    pop ax\n    push ax\n    push ax\n    ret\n",
       "sp",
       {}},
      {"a trace pointer moved out of the buffer", "    mov di, 2\n    ret\n", "trace pointer", {}},
      {"an instruction that does not exist",
       "    db 0x0f, 0xff\n    ret\n",
       "emulator stopped",
       {}},
  };
  std::string dir = makeScratchDir();
  uint16_t memory[kMemoryWords] = {};
  for (const Case& c : cases) {
    Assembly a = assembleFlat(dir, "harness", batchHeader(16, {0}) + "vk_p0:\n" + c.body);
    ASSERT_TRUE(a.ok) << c.name << ": " << a.messages;
    Emulator8086 emulator;
    std::string why;
    ASSERT_TRUE(emulator.load(a.binary, &why)) << why;
    EmulatedRun run = emulator.run(0, memory);
    EXPECT_EQ(run.finished, std::string(c.failure).empty()) << c.name << ": " << run.failure;
    EXPECT_NE(run.failure.find(c.failure), std::string::npos) << c.name << ": " << run.failure;
    EXPECT_EQ(run.trace, c.trace) << c.name;
  }
  removeScratchDir(dir);
}

#else

// A cross build finds no libunicorn built for its target: no install on the
// build machine would give it one.
#if defined(VORKA_CROSS_BUILD)
#define SKIP_WITHOUT_UNICORN() SKIP_NOT_APPLICABLE("a cross build has no libunicorn for its target")
#else
#define SKIP_WITHOUT_UNICORN() \
  SKIP_WITHOUT_TOOL("libunicorn when building (Debian: libunicorn-dev), so 8086 code is not run")
#endif

TEST(GeneratedPrograms, RunAs8086CodeInAnEmulator) {
  SKIP_WITHOUT_UNICORN();
}

TEST(Emulator8086, TellsAReturnFromEveryOtherEnd) {
  SKIP_WITHOUT_UNICORN();
}

TEST(FlagEdges, DecideEachConditionAsAn8086Does) {
  SKIP_WITHOUT_UNICORN();
}

#endif

}  // namespace
