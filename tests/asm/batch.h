// Shared by the assembler tests: settings from the environment, runnable
// programs with their expected outcome, and batch sources, many programs
// per vorka run and per assembler call.
#ifndef VORKA_TESTS_ASM_BATCH_H_
#define VORKA_TESTS_ASM_BATCH_H_

#include <cstdint>
#include <string>
#include <vector>

#include "tests/asm/interpret.h"
#include "tests/asm/program.h"

// VORKA_GEN_SEED (default 1) and VORKA_GEN_COUNT (default 1000).
uint64_t generatorSeed();
int generatorCount();

// nasm slows down with the square of a file's size, so batches stay small.
constexpr int kBatchSize = 25;

struct Runnable {
  Program program;
  Outcome expected;
};

// The program for an index whose run ends within the interpreter's limits;
// attempts that run too long are counted in *discarded and replaced. The
// counts of the program kept are added to *coverage and, if given, *cpu.
Runnable runnableProgram(uint64_t seed, int index, Coverage* coverage, int* discarded,
                         Target target = Target::Native64, CpuCoverage* cpu = nullptr);

// The vorka source of the programs as one file, entry table first.
std::string batchSource(const std::vector<const Program*>& programs, int bits, uint64_t seed);

// vorka's output for a source, or a description of why there is none.
bool expandSource(const std::string& source, std::string* output, std::string* why);

// Assembles the batch and, when that fails, finds the first program that
// fails alone; the text says which and shows its source and output.
bool assembleBatch(const std::string& dir, const std::string& stem,
                   const std::vector<const Program*>& programs, int bits, uint64_t seed,
                   std::string* binary, std::string* why);

void removeScratchDir(const std::string& dir);

std::string traceText(const std::vector<uint16_t>& trace);

// Where a run's trace and final data first part from the expected ones, in
// words that help reading the source; empty when they agree.
std::string outcomeDifference(const Outcome& want, const std::vector<uint16_t>& trace,
                              const uint16_t* memory);

#endif  // VORKA_TESTS_ASM_BATCH_H_
