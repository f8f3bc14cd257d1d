// The chunk helper threads: a run with them gives the bytes of a run on
// one thread, on every stream, in every amount of memory one thread can do
// with; sources of many small structures, which the helpers cut into chunks
// and the run's thread decides chunk by chunk, among them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/hostile/sources.h"
#include "tests/support/run_bounded.h"
#include "tests/support/test_support.h"

namespace {

using Helpers = ScratchTest;

// Runs name (after these options) with one thread and with four helpers:
// the same status, output and console bytes. Returns the output.
std::string sameEitherWay(const std::string& dir, const std::string& name,
                          std::vector<std::string> options = {}) {
  options.push_back(name);
  std::vector<std::string> oneThread{"--threads=0"}, fourHelpers{"--threads=4"};
  oneThread.insert(oneThread.end(), options.begin(), options.end());
  fourHelpers.insert(fourHelpers.end(), options.begin(), options.end());
  BoundedRun one = runBounded(dir, oneThread);
  std::string oneOutput = readFile(dir + "/" + name + ".ASM");
  BoundedRun four = runBounded(dir, fourHelpers);
  EXPECT_EQ(four.status, one.status);
  EXPECT_TRUE(four.standardOutput == one.standardOutput) << "standard output differs";
  EXPECT_TRUE(four.errorStream == one.errorStream) << "the error stream differs";
  EXPECT_TRUE(readFile(dir + "/" + name + ".ASM") == oneOutput) << "the output differs";
  return oneOutput;
}

TEST_F(Helpers, ManySmallStructuresAsOneThreadMakesThem) {
  {
    SCOPED_TRACE("a .SWITCH operand compared by its .CASEs across chunks");
    std::string source;
    for (int i = 0; i < 90000; ++i)
      source += ".SWITCH op" + std::to_string(i) + "\n.CASE 1\n.SWEND\n";
    writeFile(dir + "/s.A", source);
    std::string out = sameEitherWay(dir, "s");
    // Each compare names its own structure's operand.
    for (int i : {0, 1, 44999, 89999}) {
      std::string n = std::to_string(i);
      size_t at = out.find(";.SWITCH op" + n + "\r\n;switch arguement = op" + n + "\r\n");
      ASSERT_NE(at, std::string::npos) << "op" << n;
      EXPECT_LT(out.find("\r\ncmp\top" + n + ", 1\r\n", at), out.find(";.SWEND", at)) << "op" << n;
    }
  }
  {
    SCOPED_TRACE(".IF/.ELSE/.ENDIF numbered as one thread numbers them");
    writeFile(dir + "/i.A", repeated(".IF ax,Z\n.ELSE\n.ENDIF\n", 60000));
    sameEitherWay(dir, "i");
  }
  {
    SCOPED_TRACE("an opener left open after 60,000 structures");
    writeFile(dir + "/o.A", repeated(".WHILE ,C\n.WEND\n", 60000) + ".REPEAT\n" +
                                repeated(".IF ax,Z\n.ENDIF\n", 1000));
    sameEitherWay(dir, "o");
    BoundedRun run = runBounded(dir, {"-q", "--threads=4", "--messages=gnu", "o"});
    EXPECT_EQ(run.errorStream.substr(0, 12), "o.A:120001: ") << run.errorStream;
  }
  {
    SCOPED_TRACE(".ELSEIF, .BREAK, .CNTNU and .DEFAULT in decided chunks");
    writeFile(dir + "/m.A",
              repeated(lines({".WHILE <cmp cx,9>,L", ".IF ax,Z", ".BREAK", ".ELSEIF bx,NZ",
                              ".CNTNU <dec cx>,NZ", ".ENDIF", ".SWITCH al", ".CASE 1", ".BREAK",
                              ".DEFAULT", ".SWEND", ".WEND"}),
                       20000));
    std::string out = sameEitherWay(dir, "m");
    EXPECT_NE(out.find(";.DEFAULT"), std::string::npos);
  }
  {
    // Warnings and line markers look at every line, plain ones too: the
    // helpers, which skip plain lines, are not used for them.
    SCOPED_TRACE("-W and --line-markers");
    writeFile(dir + "/w.A", repeated(block() + ".IF zero?\n.ENDIF\n", 60000));
    sameEitherWay(dir, "w", {"-W"});
    sameEitherWay(dir, "w", {"--line-markers"});
  }
}

// A write that fails (here past a file-size limit) is noticed where the
// output was cut into buffers and chunks, which the helpers change, and at
// a moment the writing threads decide: the console says the same all the
// same, with one thread or four, run after run.
TEST_F(Helpers, AFailedWriteSaysTheSameEitherWay) {
  struct Case {
    const char* what;
    std::string source;
  };
  const Case cases[] = {
      {"structures the run's thread decides ahead", repeated(block(), 120000)},
      {"plain lines", repeated("  mov ax,[bx+si+1234h]\n", 1000000)},
      {"a problem said before the failure",
       repeated("  nop\n", 40) + ".ENDIF\n" + repeated(block(), 120000)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    writeFile(dir + "/x.A", c.source);
    BoundedOptions options;
    options.fileSizeLimitMb = 1;
    BoundedRun first = runBounded(dir, {"--threads=0", "x"}, options);
    EXPECT_EQ(first.status, 1);
    EXPECT_EQ(first.errorStream.substr(first.errorStream.size() - 17), "Can't write x.ASM");
    for (const char* threads : {"--threads=0", "--threads=4", "--threads=4"}) {
      SCOPED_TRACE(threads);
      BoundedRun run = runBounded(dir, {threads, "x"}, options);
      EXPECT_EQ(run.status, first.status);
      EXPECT_TRUE(run.errorStream == first.errorStream)
          << run.errorStream.size() << " bytes on the error stream, not "
          << first.errorStream.size();
      EXPECT_EQ(run.standardOutput, first.standardOutput);
    }
  }
}

// Helper threads never fail a run one thread can do: in each amount of
// memory, sixteen helpers asked for give the one-thread run's bytes, or,
// where one thread runs out too, the same single message.
TEST_F(Helpers, NeverFailARunOneThreadCanDo) {
  if (!addressSpaceLimitsApply()) GTEST_SKIP() << "no address-space limit in this build";
  writeFile(dir + "/x.A", repeated(block(), 120000));  // about 20 MB
  // From too little for one thread (where each helper would run out too,
  // and the message must still come once) to plenty.
  std::vector<long> limits{4500, 5000, 6000, 7000, 8000};
  for (long kb = 10000; kb <= 150000; kb += 10000) limits.push_back(kb);
  for (long kb : limits) {
    SCOPED_TRACE(std::to_string(kb) + " KiB");
    BoundedOptions options;
    options.vorkaAddressSpaceLimitKb = kb;
    BoundedRun one = runBounded(dir, {"-q", "--threads=0", "x"}, options);
    std::string oneOutput = one.status == 0 ? readFile(dir + "/x.ASM") : "";
    unlink((dir + "/x.ASM").c_str());
    BoundedRun many = runBounded(dir, {"-q", "--threads=16", "x"}, options);
    EXPECT_EQ(many.signal, 0);
    if (one.status == 0) {
      EXPECT_EQ(many.status, 0) << many.errorStream;
      EXPECT_TRUE(readFile(dir + "/x.ASM") == oneOutput) << "the output differs from one thread's";
    } else {
      EXPECT_EQ(one.errorStream, "Out of memory");
      EXPECT_EQ(many.status, 1);
      EXPECT_EQ(many.errorStream, "Out of memory");
    }
    unlink((dir + "/x.ASM").c_str());
  }
}

}  // namespace
