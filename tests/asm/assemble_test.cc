// Generated programs, expanded by vorka, assemble as 16-bit code with every
// label defined once and every jump target defined.
#include <gtest/gtest.h>

#include <chrono>

#include "tests/asm/batch.h"
#include "tests/asm/generate.h"
#include "tests/asm/nasm.h"
#include "tests/support/skip.h"
#include "tests/support/test_support.h"

namespace {

TEST(GeneratedPrograms, AssembleAs16BitCode) {
  if (!nasmAvailable()) SKIP_WITHOUT_TOOL("nasm");
  auto started = std::chrono::steady_clock::now();
  // Its own stream, so these are not the programs the run test executes.
  uint64_t seed = mixSeed(generatorSeed(), 16, 16);
  int count = generatorCount();
  std::string dir = makeScratchDir();
  Coverage unused;
  int discarded = 0, assembled = 0;
  for (int first = 0; first < count; first += kBatchSize) {
    std::vector<Runnable> batch;
    for (int i = first; i < count && i < first + kBatchSize; ++i)
      batch.push_back(runnableProgram(seed, i, &unused, &discarded));
    std::vector<const Program*> programs;
    for (const Runnable& r : batch) programs.push_back(&r.program);
    std::string binary, why;
    if (assembleBatch(dir, "bits16", programs, 16, seed, &binary, &why))
      assembled += static_cast<int>(programs.size());
    else
      ADD_FAILURE() << "seed " << generatorSeed() << ": " << why;
  }
  removeScratchDir(dir);
  double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  printf("%d programs assembled as 16-bit code in %.1f s\n", assembled, seconds);
}

}  // namespace
