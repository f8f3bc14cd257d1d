// A seeded generator of properly nested structured programs over every
// directive family; the same seed and index always give the same program.
#ifndef VORKA_TESTS_ASM_GENERATE_H_
#define VORKA_TESTS_ASM_GENERATE_H_

#include <cstdint>

#include "tests/asm/program.h"

Program generateProgram(uint64_t seed, int index, int attempt, Target target = Target::Native64);

// A number from a seed and up to two indices, for independent streams.
uint64_t mixSeed(uint64_t seed, uint64_t a, uint64_t b);

#endif  // VORKA_TESTS_ASM_GENERATE_H_
