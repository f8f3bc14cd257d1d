// Files that cannot be opened, read or written: the message, the status, and
// what is left of the files afterwards.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "tests/support/run_bounded.h"
#include "tests/support/skip.h"
#include "tests/support/test_support.h"

namespace {

using FileFailure = ScratchTest;

const std::string kSource = "  .IF ax,Z\n  nop\n  .ENDIF\n";

bool exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// Permission bits do not stop root, so those tests cannot show anything there.
#define SKIP_AS_ROOT() \
  if (geteuid() == 0) SKIP_NOT_APPLICABLE("permission bits do not bind root")

TEST_F(FileFailure, SourceIsADirectory) {
  ASSERT_EQ(mkdir((dir + "/x.A").c_str(), 0755), 0);
  BoundedRun run = runBounded(dir, {"x"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.errorStream, "Can't open x.A");
  EXPECT_EQ(run.standardOutput, "");
  EXPECT_FALSE(exists(dir + "/x.ASM"));
}

TEST_F(FileFailure, MissingSourceLeavesAnExistingOutputAlone) {
  writeFile(dir + "/x.ASM", "earlier output\r\n");
  BoundedRun run = runBounded(dir, {"x"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.errorStream, "Can't open x.A");
  EXPECT_EQ(readFile(dir + "/x.ASM"), "earlier output\r\n");
}

// Names the system refuses or cannot find: the source name is reported and
// nothing is created.
TEST_F(FileFailure, SourceNameCannotBeOpened) {
  const std::string cases[] = {"nodir/x", "",       std::string(5000, 'n'),
                               "x y",     "a%sb%d", "line\nfeed"};
  for (const std::string& name : cases) {
    SCOPED_TRACE("name of " + std::to_string(name.size()) + " bytes: " + name.substr(0, 20));
    BoundedRun run = runBounded(dir, {name});
    EXPECT_EQ(run.status, 1);
    // Written as every console text is: a line feed gets its carriage return.
    std::string shown = name;
    for (size_t lf = shown.find('\n'); lf != std::string::npos; lf = shown.find('\n', lf + 2))
      shown.insert(lf, "\r");
    EXPECT_EQ(run.errorStream, "Can't open " + shown + ".A");
    EXPECT_EQ(run.standardOutput, "");
  }
  EXPECT_FALSE(exists(dir + "/nodir"));
  EXPECT_FALSE(exists(dir + "/.ASM"));
}

TEST_F(FileFailure, UnreadableSource) {
  SKIP_AS_ROOT();
  writeFile(dir + "/x.A", kSource);
  ASSERT_EQ(chmod((dir + "/x.A").c_str(), 0), 0);
  BoundedRun run = runBounded(dir, {"x"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.errorStream, "Can't open x.A");
  EXPECT_FALSE(exists(dir + "/x.ASM"));
}

// The source can be read but the output cannot be created (or would be the
// source itself): nothing is written and the source is unchanged. Permission
// bits do not bind root: as root, the cases that need them run as the user
// "nobody", who then owns the directory (and the file) they are about.
TEST_F(FileFailure, OutputCannotBeCreated) {
  struct Case {
    const char* name;
    bool bindsOnlyOthers;                     // run as nobody when the test runs as root
    void (*arrange)(const std::string& dir);  // leaves d/x.A readable
  };
  const Case cases[] = {
      {"the output name is a directory", false,
       [](const std::string& d) { mkdir((d + "/d/x.ASM").c_str(), 0755); }},
      {"the output name leads into a missing directory", false,
       [](const std::string& d) { symlink("../nodir/y.ASM", (d + "/d/x.ASM").c_str()); }},
      {"the output is the source, by a symbolic link", false,
       [](const std::string& d) { symlink("x.A", (d + "/d/x.ASM").c_str()); }},
      {"the output is the source, by a hard link", false,
       [](const std::string& d) { link((d + "/d/x.A").c_str(), (d + "/d/x.ASM").c_str()); }},
      {"the directory is read-only", true,
       [](const std::string& d) { chmod((d + "/d").c_str(), 0555); }},
      {"the output file is read-only", true,
       [](const std::string& d) {
         writeFile(d + "/d/x.ASM", "kept");
         chmod((d + "/d/x.ASM").c_str(), 0444);
       }},
  };
  // Another user reaches the cases through the scratch directories.
  chmod(dir.c_str(), 0755);
  chmod(dir.substr(0, dir.rfind('/')).c_str(), 0711);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string d = dir + "/" + std::to_string(&c - cases);
    ASSERT_EQ(mkdir(d.c_str(), 0755), 0);
    ASSERT_EQ(mkdir((d + "/d").c_str(), 0755), 0);
    writeFile(d + "/d/x.A", kSource);
    c.arrange(d);
    BoundedOptions options;
    if (c.bindsOnlyOthers && geteuid() == 0) {
      const int nobody = 65534;
      // A build tree inside a directory only root may enter: nobody cannot
      // start the programs, so the case cannot be tried here.
      if (!userReachesThePrograms(nobody, nobody)) continue;
      ASSERT_EQ(chown((d + "/d").c_str(), nobody, nobody), 0);
      if (exists(d + "/d/x.ASM")) {
        ASSERT_EQ(chown((d + "/d/x.ASM").c_str(), nobody, nobody), 0);
      }
      options.userId = nobody;
      options.groupId = nobody;
    }
    BoundedRun run = runBounded(d, {"d/x"}, options);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.errorStream, "Can't open d/x.ASM");
    EXPECT_EQ(run.standardOutput, "");
    EXPECT_EQ(readFile(d + "/d/x.A"), kSource);
    chmod((d + "/d").c_str(), 0755);
  }
}

// A full disk: the failed write is reported after everything else, whether
// it comes while lines are still being read or only when the file is closed.
TEST_F(FileFailure, OutputOnAFullDisk) {
  if (!exists("/dev/full")) SKIP_WITHOUT_TOOL("/dev/full");
  std::string big;
  while (big.size() < (3u << 20)) big += kSource;
  struct Case {
    const char* name;
    std::string source;
  };
  const Case cases[] = {
      {"small: the write fails on close", kSource},
      {"with problem reports first", "  .ENDIF\n  .WEND\n"},
      {"large: the write fails mid-run", big},
      {"large, with a structure left open", big + "  .WHILE\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string d = dir + "/" + std::to_string(&c - cases);
    ASSERT_EQ(mkdir(d.c_str(), 0755), 0);
    writeFile(d + "/x.A", c.source);
    ASSERT_EQ(symlink("/dev/full", (d + "/x.ASM").c_str()), 0);
    BoundedRun run = runBounded(d, {"x"});
    EXPECT_EQ(run.status, 1);
    const std::string message = "Can't write x.ASM";
    ASSERT_GE(run.errorStream.size(), message.size());
    EXPECT_EQ(run.errorStream.substr(run.errorStream.size() - message.size()), message);
    EXPECT_EQ(run.errorStream.find(message), run.errorStream.size() - message.size());
  }
}

// A source that opens but whose read fails (memory at address 0 is never
// mapped, so reading /proc/self/mem from its start fails).
TEST_F(FileFailure, SourceReadFails) {
  if (!exists("/proc/self/mem")) SKIP_WITHOUT_TOOL("/proc/self/mem");
  ASSERT_EQ(symlink("/proc/self/mem", (dir + "/x.A").c_str()), 0);
  BoundedRun run = runBounded(dir, {"x"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.errorStream, "Can't read x.A");
}

}  // namespace
