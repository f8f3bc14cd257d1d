// A source read in chunks by helper threads: what the chunks' edges do to a
// run is held to the one-thread run in tests/boundaries_test.cc; here, what
// the source itself does (it fails, it grows, it shrinks) and how many
// helpers a run starts.
#include "driver/ahead.h"

#include <errno.h>
#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "driver/driver.h"
#include "text/sink.h"

namespace {

// A source in memory that fails every read at or past `failAt`.
struct TestSource {
  std::string text;
  uint64_t failAt = ~uint64_t{0};
};

long readTestSource(void* context, char* into, size_t room, uint64_t offset) {
  const TestSource& s = *static_cast<const TestSource*>(context);
  if (offset + room > s.failAt) {
    errno = EIO;
    return -1;
  }
  if (offset >= s.text.size()) return 0;
  size_t n = std::min<size_t>(room, s.text.size() - offset);
  memcpy(into, s.text.data() + offset, n);
  return static_cast<long>(n);
}

struct AheadRun {
  LoopEnd end;
  std::string output;
};

AheadRun runAhead(const TestSource& source, uint64_t size, unsigned helpers) {
  Run run;
  AheadSource from{readTestSource, const_cast<TestSource*>(&source), size};
  AheadPlan plan;
  plan.helpers = helpers;
  plan.chunkSize = 4096;
  AheadRun result;
  result.end = runLinesAhead(run, from, plan);
  result.output = std::string(sinkText(run.outputFile));
  return result;
}

std::string someSource(size_t size) {
  std::string s;
  for (int i = 0; s.size() < size; ++i)
    s += i % 7 ? "\tmov ax, bx\n" : i % 14 ? "\t.IF ax,Z\n" : "\t.ENDIF\n";
  return s;
}

// The size a run starts with is only where the chunks are cut: a source
// that grew since is read to its end, one that shrank to where it ends.
TEST(Ahead, ReadsTheSourceToItsEndWhateverSizeItWasGiven) {
  TestSource source{someSource(50000)};
  const std::string whole = runOnText(source.text).output;
  for (uint64_t size :
       {uint64_t{0}, uint64_t{4096}, uint64_t{25000}, uint64_t{50000}, uint64_t{100000}}) {
    for (unsigned helpers : {0, 1, 2}) {
      AheadRun run = runAhead(source, size, helpers);
      EXPECT_EQ(run.end, LoopEnd::Done) << size << " bytes, " << helpers << " helpers";
      EXPECT_EQ(run.output, whole) << size << " bytes, " << helpers << " helpers";
    }
  }
}

// A read that fails ends the run as a failed read, wherever it falls: in a
// helper's chunk, in a stretch the run's thread reads itself, or past the
// last chunk. What came before it is in the output, and nothing after.
TEST(Ahead, AFailedReadEndsTheRun) {
  TestSource source{someSource(50000)};
  const std::string whole = runOnText(source.text).output;
  for (uint64_t failAt :
       {uint64_t{0}, uint64_t{3000}, uint64_t{20000}, uint64_t{49999}, uint64_t{50001}}) {
    source.failAt = failAt;
    for (unsigned helpers : {0, 1, 2}) {
      AheadRun run = runAhead(source, 50000, helpers);
      EXPECT_EQ(run.end, LoopEnd::ReadFailed) << "failing at " << failAt << ", " << helpers;
      EXPECT_EQ(whole.compare(0, run.output.size(), run.output), 0)
          << "failing at " << failAt << ", " << helpers << " helpers";
    }
  }
}

// None for a source a helper would not get under way in (a chunk);
// for a large one what was asked, up to sixteen; none when none is asked.
TEST(Ahead, HelpersOnlyForLargeSources) {
  constexpr size_t kChunk = 256 << 10;
  constexpr uint64_t kLarge = uint64_t{1} << 30;
  struct Case {
    uint64_t size;
    int asked;
    unsigned helpers;  // ~0u: as the cores allow, which is 0, 2, 3 or 4
  };
  const Case cases[] = {
      {0, -1, 0},     {0, 4, 0},        {kChunk, 4, 0},   {kLarge, 0, 0},    {kLarge, 1, 1},
      {kLarge, 5, 5}, {kLarge, 16, 16}, {kLarge, 40, 16}, {kLarge, -1, ~0u},
  };
  for (const Case& c : cases) {
    unsigned helpers = helpersFor(c.size, c.asked, kChunk);
#if defined(_WIN32)
    EXPECT_EQ(helpers, 0u);
#else
    if (c.helpers == ~0u)
      EXPECT_TRUE(helpers == 0 || (helpers >= 2 && helpers <= 4)) << helpers;
    else
      EXPECT_EQ(helpers, c.helpers) << c.size << " bytes, " << c.asked << " asked";
#endif
  }
}

// Repeats `line` until the text is at least `size` bytes long.
std::string repeated(std::string_view line, size_t size) {
  std::string s;
  while (s.size() < size) s += line;
  return s;
}

// Small chunks for a source whose first lines are nearly all directives (a
// line starting with a dot in every kDenseSourceBytes or fewer), the usual
// size otherwise: a dot counts at a line's start, after blanks of either
// kind, and a source that cannot be read gets the usual size (its run then
// fails on its own).
TEST(Ahead, SmallChunksForASourceOfLittleButDirectives) {
  struct Case {
    const char* name;
    std::string text;
    uint64_t failAt;
    size_t chunkSize;
  };
  const uint64_t never = ~uint64_t{0};
  const std::string deep = repeated("\t.IF ax,Z\n\t.REPEAT\r\n  .ENDIF\n", 40000);
  const Case cases[] = {
      {"empty", "", never, kChunkSize},
      {"directives", deep, never, kDenseChunkSize},
      {"directives, unreadable", deep, 0, kChunkSize},
      {"directives, after a longer start", repeated("\tmov ax, bx\t; copy\n", kChunkSample) + deep,
       never, kChunkSize},
      {"a dot line in every kDenseSourceBytes",
       repeated(".IF\n" + std::string(kDenseSourceBytes - 6, ' ') + "x\n", 40000), never,
       kDenseChunkSize},
      {"a dot line in every kDenseSourceBytes + 1",
       repeated(".IF\n" + std::string(kDenseSourceBytes - 5, ' ') + "x\n", 40000), never,
       kChunkSize},
      {"a dot line in every four times kDenseSourceBytes",
       repeated(".IF\n" + std::string(4 * kDenseSourceBytes - 6, ' ') + "x\n", 40000), never,
       kChunkSize},
      {"dots after other bytes", repeated("x.IF\n", 40000), never, kChunkSize},
      {"one line with no end", std::string(40000, '.'), never, kChunkSize},
  };
  for (const Case& c : cases) {
    TestSource source{c.text, c.failAt};
    AheadSource from{readTestSource, &source, c.text.size()};
    EXPECT_EQ(chunkSizeFor(from), c.chunkSize) << c.name;
  }
}

}  // namespace
