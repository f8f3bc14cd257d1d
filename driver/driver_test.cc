// The driver as a user meets it: the command line, the two files, the
// console streams and the exit status.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "tests/support/test_support.h"

namespace {

const char* kBlank = "\r             \r";

TEST(Driver, UsageWithoutAnArgument) {
  ProcessRun run = runVorka(makeScratchDir(), "");
  EXPECT_EQ(run.errorStream, "VORKA [file]\r\n\trewrites [file].A with structures expanded");
  EXPECT_EQ(run.standardOutput, "");
  EXPECT_EQ(run.status, 0);
}

TEST(Driver, AppendsTheSuffixesToEachName) {
  std::string dir = makeScratchDir();
  writeFile(dir + "/prog.A", "nop\n");
  writeFile(dir + "/prog.a.A", "ret\n");
  ProcessRun run = runVorka(dir, "prog");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(readFile(dir + "/prog.ASM"), "nop\r\n");
  run = runVorka(dir, "prog.a");
  EXPECT_EQ(readFile(dir + "/prog.a.ASM"), "ret\r\n");
}

TEST(Driver, EmptySource) {
  std::string dir = makeScratchDir();
  writeFile(dir + "/e.A", "");
  ProcessRun run = runVorka(dir, "e");
  EXPECT_EQ(readFile(dir + "/e.ASM"), "");
  EXPECT_EQ(run.standardOutput, "\r\n");
  EXPECT_EQ(run.errorStream, kBlank);
  EXPECT_EQ(run.status, 0);
}

TEST(Driver, ShowsProgressEveryTwentyLines) {
  std::string dir = makeScratchDir(), source;
  for (int i = 1; i <= 45; ++i) source += i == 20 ? ".ENDIF\n" : "nop\n";
  writeFile(dir + "/p.A", source);
  ProcessRun run = runVorka(dir, "p");
  // The count is shown before its line is processed.
  EXPECT_EQ(run.errorStream, std::string("\r20\r\n\r20: .ENDIF w/o .IF\r40") + kBlank);
  EXPECT_EQ(run.status, 1);
}

TEST(Driver, KeepsStandardOutputAndTheErrorStreamInOrder) {
  std::string dir = makeScratchDir();
  writeFile(dir + "/o.A", lines({".LOOP", ".IF ,Z"}));
  int raw = system(("cd '" + dir + "' && '" VORKA_BINARY "' o >both 2>&1").c_str());
  EXPECT_EQ(WEXITSTATUS(raw), 2);
  EXPECT_EQ(readFile(dir + "/both"),
            std::string("\r\n\r2: Open .IF at nest level 2. Expecting to write jump target _e2: "
                        "or _f2:\r\n\r2: Open .WHILE at nest level 1. Expecting to write jump "
                        "target _e1: or _f1:\r\n") +
                kBlank);
}

TEST(Driver, FileFailures) {
  struct Case {
    const char* what;
    void (*arrange)(const std::string& dir);
    const char* error;
  };
  const Case cases[] = {
      {"missing source", [](const std::string&) {}, "Can't open x.A"},
      {"source is a directory", [](const std::string& d) { mkdir((d + "/x.A").c_str(), 0755); },
       "Can't open x.A"},
      {"output cannot be created",
       [](const std::string& d) {
         writeFile(d + "/x.A", "nop\n");
         mkdir((d + "/x.ASM").c_str(), 0755);
       },
       "Can't open x.ASM"},
      {"output is the source",
       [](const std::string& d) {
         writeFile(d + "/x.A", "nop\n");
         if (symlink("x.A", (d + "/x.ASM").c_str()) != 0) abort();
       },
       "Can't open x.ASM"},
      // Reading a process's memory at address 0 fails after the open succeeds.
      {"read error",
       [](const std::string& d) {
         if (symlink("/proc/self/mem", (d + "/x.A").c_str()) != 0) abort();
       },
       "Can't read x.A"},
      {"disk full",
       [](const std::string& d) {
         writeFile(d + "/x.A", lines({".LOOP", "nop"}));
         if (symlink("/dev/full", (d + "/x.ASM").c_str()) != 0) abort();
       },
       "Can't write x.ASM"},
  };
  for (const Case& c : cases) {
    std::string dir = makeScratchDir();
    c.arrange(dir);
    std::string source = readFile(dir + "/x.A");
    ProcessRun run = runVorka(dir, "x");
    EXPECT_EQ(run.status, 1) << c.what;
    EXPECT_EQ(run.errorStream, c.error) << c.what;  // the last and only text
    EXPECT_EQ(run.standardOutput, "") << c.what;
    EXPECT_EQ(readFile(dir + "/x.A"), source) << c.what;
  }
}

TEST(Driver, MissingSourceLeavesTheOutputAlone) {
  std::string dir = makeScratchDir();
  writeFile(dir + "/x.ASM", "old");
  ProcessRun run = runVorka(dir, "x");
  EXPECT_EQ(run.errorStream, "Can't open x.A");
  EXPECT_EQ(readFile(dir + "/x.ASM"), "old");
}

}  // namespace
