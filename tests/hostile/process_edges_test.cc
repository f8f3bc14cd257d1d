// What the process meets before and around the run itself: signals its
// caller ignores, a signal in its first moments, too little memory to start
// in, closed standard streams that are its source or its output, and a
// write failure while the line count is shown.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <set>
#include <string>
#include <thread>

#include "tests/hostile/sources.h"
#include "tests/support/run_bounded.h"
#include "tests/support/test_support.h"

namespace {

using ProcessEdges = ScratchTest;

// The names in dir that are not the given ones nor the harness's files.
std::set<std::string> strayEntries(const std::string& dir, std::set<std::string> known) {
  known.insert({".", "..", ".stdout", ".stderr", ".peak"});
  std::set<std::string> stray;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d))
      if (!known.count(e->d_name)) stray.insert(e->d_name);
    closedir(d);
  }
  return stray;
}

// Whether text is line counts ("\r20\r40..."), blanked, and then `said`;
// or `said` alone when countsMayBeMissing.
bool countsThen(const std::string& text, const std::string& said, bool countsMayBeMissing) {
  const std::string blank = "\r             \r";
  if (text == said) return countsMayBeMissing;
  if (text.size() < blank.size() + said.size() + 2) return false;
  size_t countsEnd = text.size() - said.size() - blank.size();
  if (text.substr(countsEnd) != blank + said || text[0] != '\r') return false;
  for (size_t i = 0; i < countsEnd; ++i) {
    bool digit = text[i] >= '0' && text[i] <= '9';
    if (!digit && !(text[i] == '\r' && i + 1 < countsEnd && text[i + 1] != '\r')) return false;
  }
  return true;
}

bool temporaryExists(const std::string& dir) {
  for (const std::string& name : strayEntries(dir, {}))
    if (name.rfind(".vorka-", 0) == 0) return true;
  return false;
}

// A signal the process is started with ignored (nohup, a background job's
// SIGINT and SIGQUIT) stays ignored; one that is not ends the run, which
// leaves the earlier output. The source is a FIFO, so that the signal
// comes in the middle of the run, once its temporary is there.
TEST_F(ProcessEdges, SignalsTheCallerIgnoresStayIgnored) {
  signal(SIGPIPE, SIG_IGN);
  const std::string half = repeated(block(), 3000);
  std::string reference;
  {
    std::string plain = makeScratchDir();
    writeFile(plain + "/r.A", half + half);
    ASSERT_EQ(runBounded(plain, {"-q", "r"}).status, 0);
    reference = readFile(plain + "/r.ASM");
  }
  struct Case {
    int signal;
    bool ignored;
  };
  const Case cases[] = {
      {SIGHUP, true}, {SIGINT, true}, {SIGQUIT, true}, {SIGHUP, false}, {SIGINT, false},
  };
  for (const Case& c : cases) {
    if (c.ignored && !ignoredSignalsStayIgnored()) continue;
    SCOPED_TRACE(std::string(strsignal(c.signal)) + (c.ignored ? ", ignored" : ", caught"));
    std::string fifo = dir + "/f.A";
    unlink(fifo.c_str());
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    writeFile(dir + "/f.ASM", "OLD\r\n");
    BoundedOptions options;
    if (c.ignored) options.ignoredSignals = {c.signal};
    options.whileRunning = [&](int pid) {
      // Without waiting for ever should the run not open it.
      int fd = -1;
      for (int i = 0; i < 5000 && fd < 0; ++i) {
        fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd < 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      if (fd < 0) return;
      fcntl(fd, F_SETFL, 0);
      bool ok = write(fd, half.data(), half.size()) == static_cast<ssize_t>(half.size());
      for (int i = 0; i < 5000 && !temporaryExists(dir); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      kill(pid, c.signal);
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      if (ok && write(fd, half.data(), half.size()) != static_cast<ssize_t>(half.size())) {
        // The run has ended; the checks below say how.
      }
      close(fd);
    };
    BoundedRun run = runBounded(dir, {"-q", "f"}, options);
    if (c.ignored) {
      EXPECT_EQ(run.signal, 0);
      EXPECT_EQ(run.status, 0);
      EXPECT_TRUE(readFile(dir + "/f.ASM") == reference) << "the output is not complete";
    } else {
      EXPECT_EQ(run.signal, c.signal);
      EXPECT_EQ(readFile(dir + "/f.ASM"), "OLD\r\n");
    }
    EXPECT_EQ(strayEntries(dir, {"f.A", "f.ASM"}), std::set<std::string>());
  }
}

// A SIGTERM at any moment of the start, the temporary's making among them,
// leaves nothing behind.
TEST_F(ProcessEdges, ASignalInTheFirstMomentsLeavesNoTemporary) {
  writeFile(dir + "/x.A", repeated(block(), 50));
  // From the moment the launcher starts to well past vorka's start, in
  // steps of 40 us.
  for (int i = 0; i < 400; ++i) {
    int delayUs = i * 40;
    BoundedOptions options;
    options.whileRunning = [delayUs](int pid) {
      std::this_thread::sleep_for(std::chrono::microseconds(delayUs));
      kill(pid, SIGTERM);
    };
    runBounded(dir, {"-q", "x"}, options);
    std::set<std::string> stray = strayEntries(dir, {"x.A", "x.ASM"});
    EXPECT_EQ(stray, std::set<std::string>()) << "after a signal at " << delayUs << " us";
    for (const std::string& name : stray) unlink((dir + "/" + name).c_str());
  }
}

// Run with too little memory, at every limit from where the program can
// barely be loaded up: the run either completes or says "Out of memory"
// once, with status 1. Never a crash, never a silent end.
TEST_F(ProcessEdges, TooLittleMemoryIsSaidOnce) {
  if (!addressSpaceLimitsApply()) GTEST_SKIP() << "no address-space limit in this build";
  writeFile(dir + "/x.A", repeated(block(), 20));
  struct Case {
    std::vector<std::string> arguments;
    long fromKb, toKb, stepKb;
  };
  const Case cases[] = {
      {{"--help"}, 2400, 6000, 100},
      {{"-q", "x"}, 2400, 6000, 100},
      {{"x"}, 2400, 6000, 100},
  };
  for (const Case& c : cases) {
    for (long kb = c.fromKb; kb <= c.toKb; kb += c.stepKb) {
      SCOPED_TRACE(c.arguments.back() + " in " + std::to_string(kb) + " KiB");
      BoundedOptions options;
      options.vorkaAddressSpaceLimitKb = kb;
      BoundedRun run = runBounded(dir, c.arguments, options);
      EXPECT_EQ(run.signal, 0);
      if (run.status == 127) {
        // The system's loader could not map the program or set up its
        // first thread: before vorka.
        EXPECT_TRUE(run.errorStream.find("error while loading shared libraries") !=
                        std::string::npos ||
                    run.errorStream.find("cannot allocate TLS") != std::string::npos)
            << run.errorStream;
        continue;
      }
      if (run.status == 0) continue;
      EXPECT_EQ(run.status, 1);
      // After whatever counts were shown, blanked: the message, once.
      EXPECT_TRUE(countsThen(run.errorStream, "Out of memory", true)) << run.errorStream;
    }
  }
}

// Standard input or output that is the run's source or output, closed when
// the process starts, is a failure: nothing was read, nothing written.
TEST_F(ProcessEdges, AClosedStandardStreamThatIsTheSourceOrOutput) {
  writeFile(dir + "/x.A", repeated(block(), 1000));
  const int stdinBit = 1, stdoutBit = 2;
  struct Case {
    std::vector<std::string> arguments;
    int closed;
    const char* said;
  };
  const Case cases[] = {
      {{"-"}, stdoutBit, "Can't write standard output"},
      {{"-q", "-"}, stdoutBit, "Can't write standard output"},
      {{"-q", "-o", "-", "x"}, stdoutBit, "Can't write standard output"},
      {{"-q", "-"}, stdinBit, "Can't read standard input"},
      {{"-q", "-o", "y.ASM", "-"}, stdinBit, "Can't read standard input"},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const std::string& a : c.arguments) shown += a + " ";
    SCOPED_TRACE(shown + (c.closed == stdinBit ? "<&-" : ">&-"));
    BoundedOptions options;
    options.standardInputFile = "x.A";
    options.closedStreams = c.closed;
    BoundedRun run = runBounded(dir, c.arguments, options);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.errorStream, c.said);
    EXPECT_EQ(strayEntries(dir, {"x.A"}), std::set<std::string>());
  }
}

// A write that fails: the counts a run holds back are not written then, and
// a count that was shown (a problem said earlier wrote the counts before it)
// is blanked, as at a normal end, before the failure is said. The failure
// is noticed where the output was cut into buffers, at a moment the writer
// thread decides: what is said is the same all the same, run after run.
TEST_F(ProcessEdges, AFailedWriteBlanksTheCountFirst) {
  const std::string blank = "\r             \r";
  struct Case {
    const char* what;
    std::string source;
    std::string said;
  };
  const Case cases[] = {
      {"nothing said before", repeated(block(), 20000), "Can't write x.ASM"},
      {"plain lines", repeated("  mov ax,[bx+si+1234h]\n", 1000000), "Can't write x.ASM"},
      {"a problem said at line 41", repeated("  nop\n", 40) + ".ENDIF\n" + repeated(block(), 20000),
       "\r20\r40\r\n\r41: .ENDIF w/o .IF" + blank + "Can't write x.ASM"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    writeFile(dir + "/x.A", c.source);
    BoundedOptions options;
    options.fileSizeLimitMb = 1;
    for (int again = 0; again < 3; ++again) {
      BoundedRun run = runBounded(dir, {"x"}, options);
      EXPECT_EQ(run.status, 1);
      EXPECT_EQ(run.errorStream, c.said);
      EXPECT_EQ(run.standardOutput, "");
    }
  }
}

}  // namespace
