/*
 * Builds one assembly source from many generated programs, expands and assembles it, and compares
 * a recorded trace and memory with what the interpreter predicted. Programs come from
 * runnableProgram, and assembleBatch takes pointers to them, so they must outlive that call.
 * Failures come back as text for the test to report.
 */
#include "tests/asm/batch.h"

#include <stdio.h>
#include <stdlib.h>

#include <algorithm>

#include "driver/driver.h"
#include "tests/asm/emit.h"
#include "tests/asm/generate.h"
#include "tests/asm/nasm.h"

// Base 0 lets the value be decimal, hexadecimal with 0x or octal with a leading 0: `010` is 8.
// Unset or empty gives 1.
uint64_t generatorSeed() {
  const char* s = getenv("VORKA_GEN_SEED");
  return s && *s ? strtoull(s, nullptr, 0) : 1;
}

int generatorCount() {
  const char* s = getenv("VORKA_GEN_COUNT");
  return s && *s ? atoi(s) : 1000;
}

// Tries attempt after attempt until the interpreter finishes one, and returns only then. Dropped
// attempts count in *discarded but add nothing to the coverage.
Runnable runnableProgram(uint64_t seed, int index, Coverage* coverage, int* discarded,
                         Target target, CpuCoverage* cpu) {
  for (int attempt = 0;; ++attempt) {
    Runnable r;
    r.program = generateProgram(seed, index, attempt, target);
    Coverage seen;
    CpuCoverage seenOnCpu;
    r.expected = interpret(r.program, &seen, &seenOnCpu);
    if (!r.expected.finished) {
      ++*discarded;
      continue;
    }
    // Adds the counters as one run of longs, so Coverage must hold nothing but longs, with
    // breakFromIfInLoop first.
    long* into = &coverage->breakFromIfInLoop;
    const long* from = &seen.breakFromIfInLoop;
    for (size_t i = 0; i < sizeof(Coverage) / sizeof(long); ++i) into[i] += from[i];
    if (cpu) cpu->add(seenOnCpu);
    return r;
  }
}

// The seed for emitting depends on the program's number, not its place in the batch, so a program
// emitted alone gets the seed it had among the others.
std::string batchSource(const std::vector<const Program*>& programs, int bits, uint64_t seed) {
  std::vector<int> numbers;
  for (const Program* p : programs) numbers.push_back(p->number);
  std::string s = batchHeader(bits, numbers);
  for (const Program* p : programs)
    s += emitProgram(*p, bits, mixSeed(seed, static_cast<uint64_t>(p->number), 0x5eed));
  return s;
}

// *output is set even on failure; *why only then.
bool expandSource(const std::string& source, std::string* output, std::string* why) {
  MemoryRun run = runOnText(source);
  *output = run.output;
  if (run.status == 0) return true;
  *why = "vorka reported " + std::to_string(run.status) + " problem(s):" + run.errorStream;
  return false;
}

bool assembleBatch(const std::string& dir, const std::string& stem,
                   const std::vector<const Program*>& programs, int bits, uint64_t seed,
                   std::string* binary, std::string* why) {
  std::string source = batchSource(programs, bits, seed);
  std::string output;
  if (!expandSource(source, &output, why)) return false;
  Assembly a = assembleFlat(dir, stem, output);
  if (a.ok) {
    *binary = a.binary;
    return true;
  }
  *why = "the batch does not assemble:\n" + a.messages.substr(0, 2000);
  // Finds the culprit by assembling each program alone, up to the first that fails. If each one
  // passes, *why keeps only the batch's messages, which points to a clash between programs.
  for (const Program* p : programs) {
    std::string alone = batchSource({p}, bits, seed);
    std::string out;
    if (!expandSource(alone, &out, why)) return false;
    Assembly one = assembleFlat(dir, stem + "-alone", out);
    if (one.ok) continue;
    *why += "\nfirst failing program: number " + std::to_string(p->number) + "\nnasm:\n" +
            one.messages + "\nsource:\n" + alone + "\nvorka output:\n" + out;
    break;
  }
  return false;
}

std::string traceText(const std::vector<uint16_t>& trace) {
  std::string s;
  for (size_t i = 0; i < trace.size() && i < 200; ++i) s += std::to_string(trace[i]) + " ";
  if (trace.size() > 200) s += "... (" + std::to_string(trace.size()) + " entries)";
  return s;
}

// Empty when both agree. Memory is compared only once the traces match. A trace that stops early
// parts at its length: 1 2 3 against 1 2 parts at entry 2.
std::string outcomeDifference(const Outcome& want, const std::vector<uint16_t>& trace,
                              const uint16_t* memory) {
  size_t n = std::min(want.trace.size(), trace.size());
  size_t at = 0;
  while (at < n && want.trace[at] == trace[at]) ++at;
  if (at < n || want.trace.size() != trace.size())
    return "traces part at entry " + std::to_string(at) + "\n  expected: " + traceText(want.trace) +
           "\n  actual:   " + traceText(trace);
  for (int i = 0; i < kMemoryWords; ++i)
    if (want.memory[i] != memory[i])
      return "data word " + std::to_string(i) + " is " + std::to_string(memory[i]) + ", expected " +
             std::to_string(want.memory[i]);
  return "";
}

// A failure is only printed, so a directory left behind fails no test.
void removeScratchDir(const std::string& dir) {
  std::string command = "rm -rf '" + dir + "'";
  if (system(command.c_str()) != 0) fprintf(stderr, "could not remove %s\n", dir.c_str());
}
