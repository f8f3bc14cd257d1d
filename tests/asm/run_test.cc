// Generated programs, expanded by vorka, assembled as 64-bit code and
// called natively, must leave the same trace and data as the reference
// interpreter says their structure means.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>

#include "tests/asm/batch.h"
#include "tests/asm/emit.h"
#include "tests/asm/generate.h"
#include "tests/asm/nasm.h"
#include "tests/asm/native.h"
#include "tests/support/skip.h"
#include "tests/support/test_support.h"

namespace {

// Generates numbered programs from a seed, assembles them in batches as 64-bit code, calls each
// one natively and compares its trace and memory with the outcome stored beside it. Coverage, the
// discard count and the failure count build up across the batches, so the figures printed and
// checked at the end describe the whole run. Each batch goes through assembling, loading, running
// and unloading in that order, since the entry offsets refer to the image loaded for that batch.
std::string difference(const Outcome& want, const NativeRun& got) {
  return outcomeDifference(want, got.trace, got.memory);
}

TEST(GeneratedPrograms, RunAsTheirStructureSays) {
#if !defined(__x86_64__)
  SKIP_NOT_APPLICABLE("the programs are assembled as x86-64 code and called here");
#endif
  if (!nasmAvailable()) SKIP_WITHOUT_TOOL("nasm");
  auto started = std::chrono::steady_clock::now();
  uint64_t seed = generatorSeed();
  int count = generatorCount();
  std::string dir = makeScratchDir();
  Coverage coverage;
  int discarded = 0, executed = 0, reported = 0;
  for (int first = 0; first < count; first += kBatchSize) {
    std::vector<Runnable> batch;
    // The test on count shortens the last batch when count is not a multiple of kBatchSize.
    for (int i = first; i < count && i < first + kBatchSize; ++i)
      batch.push_back(runnableProgram(seed, i, &coverage, &discarded));
    // These pointers reach into batch, so they are taken only once it is full: a later push_back
    // could move its elements and leave them dangling.
    std::vector<const Program*> programs;
    for (const Runnable& r : batch) programs.push_back(&r.program);
    std::string binary, why;
    // A batch that fails to assemble is one failure, and its programs are not counted in executed;
    // the later batches still run.
    if (!assembleBatch(dir, "run", programs, 64, seed, &binary, &why)) {
      ADD_FAILURE() << "seed " << seed << ": " << why;
      continue;
    }
    NativeImage image;
    ASSERT_TRUE(loadImage(binary, &image)) << "cannot map code executable";
    for (size_t k = 0; k < batch.size(); ++k) {
      const Runnable& r = batch[k];
      // Entries are numbered by place in the batch, from 0 in each image, so k is passed here and
      // not the program's own number.
      NativeRun got = runNative(image, entryOffset(image, static_cast<int>(k)), r.program.memory);
      std::string diff = got.finished ? difference(r.expected, got) : got.failure;
      ++executed;
      if (diff.empty()) continue;
      std::string shown;
      // Every mismatch is reported, but only the first three over all batches carry their source,
      // rebuilt with the same width and seed that assembled them.
      if (reported++ < 3) shown = "\nsource:\n" + batchSource({&r.program}, 64, seed);
      ADD_FAILURE() << "seed " << seed << ", program " << r.program.number << ": " << diff << shown;
    }
    unloadImage(&image);
  }
  removeScratchDir(dir);
  double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  printf("seed %llu: %d programs assembled and executed (%d over-long drafts replaced) in %.1f s\n",
         static_cast<unsigned long long>(seed), executed, discarded, seconds);
  printf(
      "shapes run: break from if in loop %ld, break out of switch in loop %ld, "
      "continue from switch to a tested opener %ld, closer test failed/held %ld/%ld, "
      "case into case %ld, case into default %ld, default into case %ld, "
      "switch without default %ld, dead elseif after else %ld, test on earlier flags %ld\n",
      coverage.breakFromIfInLoop, coverage.breakLeavesSwitchInLoop,
      coverage.continueFromSwitchToWhile, coverage.repeatUntilBack, coverage.repeatUntilLeave,
      coverage.caseFallsIntoCase, coverage.caseFallsIntoDefault, coverage.defaultFallsIntoCase,
      coverage.switchWithoutDefault, coverage.elseIfAfterElse, coverage.staleFlagTest);
  // A full-size run must have exercised every shape that is easy to get wrong.
  const char* const names[] = {"break from if in loop",  "break out of switch in loop",
                               "continue from switch",   "closer test failed",
                               "closer test held",       "case into case",
                               "case into default",      "default into case",
                               "switch without default", "elseif after else",
                               "test on earlier flags"};
  // Ties the list to Coverage: a counter added there without a name here stops the build. Names
  // must also follow the order of the fields, because the loop below pairs them by index.
  static_assert(sizeof names / sizeof names[0] == sizeof(Coverage) / sizeof(long));
  // Shorter runs may miss a rare shape by chance, so below 1000 programs the counters are printed
  // but not judged.
  if (count >= 1000) {
    const long* c = &coverage.breakFromIfInLoop;
    for (size_t i = 0; i < sizeof(Coverage) / sizeof(long); ++i)
      EXPECT_GT(c[i], 0) << "never ran: " << names[i];
  }
}

}  // namespace
