// The output file is never half-lost: a run that fails or is killed leaves
// the earlier name.ASM as it was and no temporary behind; a complete run
// puts the new one in place with the old one's permissions, through a link,
// or in place where the output is no regular file. Every failure is said,
// last, with status 1, and problem reports reach the console at once.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/run_bounded.h"
#include "tests/support/skip.h"
#include "tests/support/test_support.h"

namespace {

using OutputFile = ScratchTest;

const std::string kSource = "  .IF ax,Z\n  nop\n  .ENDIF\n";
const std::string kExpanded =
    ";  .IF ax,Z\r\n  ax\r\n  jnz\t_f1\r\n  nop\r\n;  .ENDIF\r\n  _f1:\r\n  _e1:\r\n";
const std::string kEarlier = "earlier good output\r\n";

// The names in dir, but the test's own (.stdout, .stderr, .peak).
std::vector<std::string> namesIn(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      std::string name = e->d_name;
      if (name != "." && name != ".." && name != ".stdout" && name != ".stderr" && name != ".peak")
        names.push_back(name);
    }
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

bool endsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// More output than one buffer: failures come while the run is still going.
// Megabytes of the source with a plain line after each structure: a
// directive line in every 30 bytes or so.
std::string bigSource() {
  std::string big;
  while (big.size() < (3u << 20)) big += kSource + "  mov ax,bx      ; and a comment\n";
  return big;
}

// A failure said last, with status 1, and the earlier output kept whole.
void expectFailureKeptEarlier(const std::string& dir, const BoundedRun& run,
                              const std::string& message) {
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.signal, 0);
  EXPECT_TRUE(endsWith(run.errorStream, message)) << run.errorStream;
  EXPECT_EQ(readFile(dir + "/x.ASM"), kEarlier);
  EXPECT_EQ(namesIn(dir), (std::vector<std::string>{"x.A", "x.ASM"})) << "a temporary was left";
}

// Every permission bit of the earlier output is kept, the set-user-ID one
// among them; a new output has those the umask leaves.
TEST_F(OutputFile, ReplacesTheEarlierOutputKeepingItsPermissions) {
  for (mode_t mode : {0640, 0604, 04750}) {
    SCOPED_TRACE(mode);
    writeFile(dir + "/x.A", kSource);
    writeFile(dir + "/x.ASM", kEarlier);
    ASSERT_EQ(chmod((dir + "/x.ASM").c_str(), mode), 0);
    BoundedRun run = runBounded(dir, {"x"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(readFile(dir + "/x.ASM"), kExpanded);
    struct stat st;
    ASSERT_EQ(stat((dir + "/x.ASM").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, mode);
    EXPECT_EQ(namesIn(dir), (std::vector<std::string>{"x.A", "x.ASM"}));
  }
}

TEST_F(OutputFile, ANewOutputHasThePermissionsTheUmaskLeaves) {
  struct Case {
    int umask;
    mode_t mode;
  };
  for (const Case& c : {Case{022, 0644}, Case{077, 0600}, Case{002, 0664}, Case{0, 0666}}) {
    SCOPED_TRACE(c.umask);
    writeFile(dir + "/x.A", kSource);
    unlink((dir + "/x.ASM").c_str());
    BoundedOptions options;
    options.umask = c.umask;
    BoundedRun run = runBounded(dir, {"x"}, options);
    EXPECT_EQ(run.status, 0);
    struct stat st;
    ASSERT_EQ(stat((dir + "/x.ASM").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, c.mode);
  }
}

// A run with problems is complete: its output replaces the earlier one.
TEST_F(OutputFile, ARunWithProblemsStillPutsItsOutputInPlace) {
  writeFile(dir + "/x.A", "  .ENDIF\n");
  writeFile(dir + "/x.ASM", kEarlier);
  BoundedRun run = runBounded(dir, {"x"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(readFile(dir + "/x.ASM"), ";  .ENDIF\r\n");
}

TEST_F(OutputFile, ALinkHasItsTargetReplaced) {
  ASSERT_EQ(mkdir((dir + "/elsewhere").c_str(), 0755), 0);
  writeFile(dir + "/x.A", kSource);
  writeFile(dir + "/elsewhere/out.ASM", kEarlier);
  ASSERT_EQ(symlink("elsewhere/out.ASM", (dir + "/x.ASM").c_str()), 0);
  BoundedRun run = runBounded(dir, {"x"});
  EXPECT_EQ(run.status, 0);
  struct stat st;
  ASSERT_EQ(lstat((dir + "/x.ASM").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(readFile(dir + "/elsewhere/out.ASM"), kExpanded);
  EXPECT_EQ(namesIn(dir + "/elsewhere"), std::vector<std::string>{"out.ASM"});
}

// An output with a second hard link is copied over, not replaced: an earlier
// one longer than the new is cut to it, under both names.
TEST_F(OutputFile, AnOutputWithTwoNamesIsCutToTheNewLength) {
  writeFile(dir + "/x.A", kSource);
  std::string longer;
  while (longer.size() < 65536) longer += kEarlier;
  writeFile(dir + "/x.ASM", longer);
  ASSERT_EQ(link((dir + "/x.ASM").c_str(), (dir + "/y.ASM").c_str()), 0);
  BoundedRun run = runBounded(dir, {"x"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(readFile(dir + "/x.ASM"), kExpanded);
  EXPECT_EQ(readFile(dir + "/y.ASM"), kExpanded);
  EXPECT_EQ(namesIn(dir), (std::vector<std::string>{"x.A", "x.ASM", "y.ASM"}));
}

// Console text sent to the output's own name lands in the old file, which
// the complete output then replaces.
TEST_F(OutputFile, ConsoleRedirectedToTheOutputNameCannotSpoilIt) {
  for (const char* stream : {"stdout", "stderr", "both"}) {
    SCOPED_TRACE(stream);
    writeFile(dir + "/x.A", "  .ENDIF\n" + kSource + "  .WHILE\n");
    BoundedOptions options;
    if (std::string(stream) != "stderr") options.standardOutputFile = "x.ASM";
    if (std::string(stream) != "stdout") options.errorStreamFile = "x.ASM";
    runBounded(dir, {"x"}, options);
    EXPECT_EQ(readFile(dir + "/x.ASM"), ";  .ENDIF\r\n" + kExpanded + ";  .WHILE\r\n  _b2:\r\n");
  }
}

TEST_F(OutputFile, AFifoIsWrittenInPlace) {
  writeFile(dir + "/x.A", kSource);
  ASSERT_EQ(mkfifo((dir + "/x.ASM").c_str(), 0644), 0);
  int reader = open((dir + "/x.ASM").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  BoundedRun run = runBounded(dir, {"x"});
  EXPECT_EQ(run.status, 0);
  char got[4096];
  ssize_t n = read(reader, got, sizeof got);
  close(reader);
  EXPECT_EQ(std::string(got, n > 0 ? static_cast<size_t>(n) : 0), kExpanded);
}

// More output than the file-size limit allows: the write fails (SIGXFSZ is
// not left to end the process) and is reported.
TEST_F(OutputFile, AFileSizeLimitIsAFailedWrite) {
  writeFile(dir + "/x.A", bigSource());
  writeFile(dir + "/x.ASM", kEarlier);
  BoundedOptions options;
  options.fileSizeLimitMb = 1;
  BoundedRun run = runBounded(dir, {"x"}, options);
  expectFailureKeptEarlier(dir, run, "Can't write x.ASM");
}

// An output FIFO whose reader goes away: the write fails (SIGPIPE is not
// left to end the process) and is reported.
TEST_F(OutputFile, AReaderThatQuitsIsAFailedWrite) {
  writeFile(dir + "/x.A", bigSource());
  ASSERT_EQ(mkfifo((dir + "/x.ASM").c_str(), 0644), 0);
  int reader = open((dir + "/x.ASM").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  BoundedOptions options;
  options.whileRunning = [&](int) {
    // Takes a little, then goes.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    char some[1024];
    if (read(reader, some, sizeof some) < 0) {
      // Nothing written yet: the close alone breaks the pipe.
    }
    close(reader);
  };
  BoundedRun run = runBounded(dir, {"x"}, options);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.signal, 0);
  EXPECT_TRUE(endsWith(run.errorStream, "Can't write x.ASM")) << run.errorStream;
}

// More memory than the run may have: said, status 1, nothing emptied.
TEST_F(OutputFile, OutOfMemoryIsSaidAndKeepsTheEarlierOutput) {
#if defined(VORKA_SANITIZED)
  SKIP_NOT_APPLICABLE("a sanitizer's runtime needs more address space than the limit");
#elif defined(VORKA_EMULATOR)
  SKIP_NOT_APPLICABLE(
      "under an emulator no address-space limit is set (it would bound the emulator)");
#else
  // A directive line is held whole, so a long one needs its size in memory.
  // What was found before is said before it, and a count shown is blanked
  // first, as at the end of a complete run.
  struct Case {
    int plainLines;  // before the stray .ENDIF
    const char* said;
  };
  const Case cases[] = {
      {1,
       "\r\n\r2: .ENDIF w/o .IF"
       "Out of memory"},
      {40, "\r20\r40\r\n\r41: .ENDIF w/o .IF\r             \rOut of memory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.plainLines);
    std::string source;
    for (int i = 0; i < c.plainLines; ++i) source += "  nop\n";
    source += "  .ENDIF\n  .IF <" + std::string(80u << 20, 'x') + ">,Z\n";
    writeFile(dir + "/x.A", source);
    writeFile(dir + "/x.ASM", kEarlier);
    BoundedOptions options;
    options.addressSpaceLimitMb = 64;
    BoundedRun run = runBounded(dir, {"x"}, options);
    expectFailureKeptEarlier(dir, run, "Out of memory");
    EXPECT_EQ(run.errorStream, c.said);
  }
#endif
}

// A run killed while it reads (its source a FIFO that stalls): the problem
// found before the stall is on the console already, and the kill leaves the
// earlier output and no temporary.
TEST_F(OutputFile, AKilledRunLeavesTheEarlierOutput) {
  for (int signalNumber : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(signalNumber);
    std::string d = dir + "/" + std::to_string(signalNumber);
    ASSERT_EQ(mkdir(d.c_str(), 0755), 0);
    ASSERT_EQ(mkfifo((d + "/x.A").c_str(), 0644), 0);
    writeFile(d + "/x.ASM", kEarlier);
    std::string seenBeforeTheKill;
    BoundedOptions options;
    options.whileRunning = [&](int pid) {
      int writer = open((d + "/x.A").c_str(), O_WRONLY | O_CLOEXEC);
      const char kStart[] = "  nop\n  .ENDIF\n";
      if (write(writer, kStart, sizeof kStart - 1) < 0) ADD_FAILURE() << "cannot feed the FIFO";
      for (int waited = 0; waited < 100 && seenBeforeTheKill.empty(); ++waited) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        seenBeforeTheKill = readFile(d + "/.stderr");
      }
      kill(pid, signalNumber);
      // The source ends only well after the signal, so that an end of input
      // cannot overtake it.
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      close(writer);
    };
    BoundedRun run = runBounded(d, {"x"}, options);
    EXPECT_EQ(seenBeforeTheKill, "\r\n\r2: .ENDIF w/o .IF");
    EXPECT_EQ(run.signal, signalNumber);
    EXPECT_EQ(readFile(d + "/x.ASM"), kEarlier);
    EXPECT_EQ(namesIn(d), (std::vector<std::string>{"x.A", "x.ASM"}));
  }
}

// A source from a FIFO written in pieces, a line split between them.
TEST_F(OutputFile, AFifoSourceWrittenInPieces) {
  ASSERT_EQ(mkfifo((dir + "/x.A").c_str(), 0644), 0);
  BoundedOptions options;
  options.whileRunning = [&](int) {
    int writer = open((dir + "/x.A").c_str(), O_WRONLY | O_CLOEXEC);
    for (const char* piece : {"lbl", ": mov ax,bx\n  .IF", " ax,Z\n", "  .ENDIF\n"}) {
      if (write(writer, piece, strlen(piece)) < 0) ADD_FAILURE() << "cannot feed the FIFO";
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    close(writer);
  };
  BoundedRun run = runBounded(dir, {"x"}, options);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(readFile(dir + "/x.ASM"),
            "lbl:\r\n mov ax,bx\r\n;  .IF ax,Z\r\n  ax\r\n  jnz\t_f1\r\n;  .ENDIF\r\n  _f1:\r\n  "
            "_e1:\r\n");
}

}  // namespace
