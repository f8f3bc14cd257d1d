// The driver as a user meets it: the command line, the two files, the
// console streams and the exit status.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "tests/support/run_bounded.h"
#include "tests/support/test_support.h"

namespace {

// Covers the progress count with spaces and leaves the cursor at column 0. A classic run that
// isn't quiet writes it with its closing report, even where no count was shown, as after an empty
// source.
const char* kBlank = "\r             \r";

// A bare call counts as a request for the usage text, hence status 0; a wrong command line gives
// 2.
TEST(Driver, UsageWithoutAnArgument) {
  ProcessRun run = runVorka(makeScratchDir(), "");
  EXPECT_EQ(run.errorStream, "VORKA [file]\r\n\trewrites [file].A with structures expanded");
  EXPECT_EQ(run.standardOutput, "");
  EXPECT_EQ(run.status, 0);
}

TEST(Driver, AppendsTheSuffixesToEachName) {
  std::string dir = makeScratchDir();
  writeFile(dir + "/prog.A", "nop\n");
  // The suffix test in jobFor is case-sensitive: prog.a does not end in .A, so it is a bare name
  // whose source is prog.a.A.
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
  // The closing report writes its line end even when there was no line to read.
  EXPECT_EQ(run.standardOutput, "\r\n");
  EXPECT_EQ(run.errorStream, kBlank);
  EXPECT_EQ(run.status, 0);
}

TEST(Driver, ShowsProgressEveryTwentyLines) {
  struct Case {
    int lines;
    const char* counts;  // after the problem's line
  };
  // Lines counted many at once, after the last line that is not copied:
  // the last count due one line before the end, and at the end.
  std::string many;
  for (int count = 40; count <= 1020; count += 20) many += "\r" + std::to_string(count);
  const std::string toTheEnd = many + "\r1040";
  const Case cases[] = {{45, "\r40"}, {1039, many.c_str()}, {1040, toTheEnd.c_str()}};
  for (const Case& c : cases) {
    std::string dir = makeScratchDir(), source;
    for (int i = 1; i <= c.lines; ++i) source += i == 20 ? ".ENDIF\n" : "nop\n";
    writeFile(dir + "/p.A", source);
    ProcessRun run = runVorka(dir, "p");
    // The count is shown before its line is processed.
    EXPECT_EQ(run.errorStream, std::string("\r20\r\n\r20: .ENDIF w/o .IF") + c.counts + kBlank)
        << c.lines;
    EXPECT_EQ(run.status, 1);
  }
}

// Scripts pass --threads=N: it is taken, and changes no byte on any stream
// nor the status.
TEST(Driver, TheThreadsOptionChangesNoByte) {
  std::string dir = makeScratchDir(), source;
  const std::string block = "  .IF ax,Z\nlbl: mov ax, bx\r\n  .ENDIF\n\tnop\n";
  while (source.size() < (1 << 16)) source += block;
  source += ".WHILE ,C\n";  // a structure left open: a problem
  writeFile(dir + "/big.A", source);
  ProcessRun alone = runVorka(dir, "big");
  std::string output = readFile(dir + "/big.ASM");
  ASSERT_EQ(alone.status, 1);
  for (const char* threads : {"--threads=0", "--threads=4", "--threads=16"}) {
    ProcessRun run = runVorka(dir, std::string(threads) + " big");
    EXPECT_EQ(run.status, alone.status) << threads;
    EXPECT_EQ(run.standardOutput, alone.standardOutput) << threads;
    EXPECT_EQ(run.errorStream, alone.errorStream) << threads;
    EXPECT_TRUE(readFile(dir + "/big.ASM") == output) << threads;
  }
}

// The line number goes to the error stream and the sentence after it to standard output. Both are
// buffered when they lead to a file, so each piece must reach the file before the other stream's
// next one.
TEST(Driver, KeepsStandardOutputAndTheErrorStreamInOrder) {
  std::string dir = makeScratchDir();
  // Both structures are still open at the end. The inner one is reported first, each under the
  // number of the last line, 2, and .LOOP is reported as .WHILE; the status counts the two.
  writeFile(dir + "/o.A", lines({".LOOP", ".IF ,Z"}));
#ifdef VORKA_EMULATOR
  // The redirection to the file has to come before 2>&1, or the error stream would stay on the
  // test's own standard output.
  int raw =
      system(("cd '" + dir + "' && " VORKA_EMULATOR " '" VORKA_BINARY "' o >both 2>&1").c_str());
#else
  int raw = system(("cd '" + dir + "' && '" VORKA_BINARY "' o >both 2>&1").c_str());
#endif
  EXPECT_EQ(WEXITSTATUS(raw), 2);
  EXPECT_EQ(readFile(dir + "/both"),
            std::string("\r\n\r2: Open .IF at nest level 2. Expecting to write jump target _e2: "
                        "or _f2:\r\n\r2: Open .WHILE at nest level 1. Expecting to write jump "
                        "target _e1: or _f1:\r\n") +
                kBlank);
}

// Each case sets up one failure in a fresh directory. The lambdas capture nothing, which is what
// lets them convert to the plain function pointer in Case.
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
         // The link makes source and output one file; opening it for output could destroy the text
         // still to be read.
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
         // The open .LOOP would draw a report at the end of input, so the exact match on the error
         // text also shows that a failed write suppresses that report.
         writeFile(d + "/x.A", lines({".LOOP", "nop"}));
         // /dev/full opens normally but refuses writes for lack of space. This short output waits
         // in the sink's buffer, so the failure appears only when the buffer is flushed at the
         // end.
         if (symlink("/dev/full", (d + "/x.ASM").c_str()) != 0) abort();
       },
       "Can't write x.ASM"},
  };
  for (const Case& c : cases) {
    std::string dir = makeScratchDir();
    c.arrange(dir);
    // Taken before the run, so that the check below compares states and also works for the cases
    // that have no readable source.
    std::string source = readFile(dir + "/x.A");
    ProcessRun run = runVorka(dir, "x");
    EXPECT_EQ(run.status, 1) << c.what;
    EXPECT_EQ(run.errorStream, c.error) << c.what;  // the last and only text
    EXPECT_EQ(run.standardOutput, "") << c.what;
    EXPECT_EQ(readFile(dir + "/x.A"), source) << c.what;
  }
}

// runJob opens the source first and returns on failure before it reaches openOutput.
TEST(Driver, MissingSourceLeavesTheOutputAlone) {
  std::string dir = makeScratchDir();
  writeFile(dir + "/x.ASM", "old");
  ProcessRun run = runVorka(dir, "x");
  EXPECT_EQ(run.errorStream, "Can't open x.A");
  EXPECT_EQ(readFile(dir + "/x.ASM"), "old");
}

const std::string kIf = "  .IF ax,Z\n  .ENDIF\n";
// The jump tests the opposite condition, Z giving jnz, to skip the body. The 1 in the labels is
// the structure's number, so this text fits only where kIf comes first in its run.
const std::string kIfExpanded =
    ";  .IF ax,Z\r\n  ax\r\n  jnz\t_f1\r\n;  .ENDIF\r\n  _f1:\r\n  _e1:\r\n";

// Each name is expanded in turn exactly as if it were the only one; the
// status is the highest of theirs.
TEST(Driver, SeveralNames) {
  std::string dir = makeScratchDir();
  writeFile(dir + "/a.A", kIf);
  writeFile(dir + "/b.A", "  .ENDIF\n");
  ProcessRun run = runVorka(dir, "a missing b");
  // The names give 0, 1 and 1: the highest is 1, where a sum would be 2.
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(readFile(dir + "/a.ASM"), kIfExpanded);
  EXPECT_EQ(readFile(dir + "/b.ASM"), ";  .ENDIF\r\n");
  EXPECT_EQ(run.errorStream,
            std::string(kBlank) + "Can't open missing.A" + "\r\n\r1: .ENDIF w/o .IF" + kBlank);
  // One line end each from a and b; the missing source returns before the closing report.
  EXPECT_EQ(run.standardOutput, "\r\n\r\n");
}

// NAME may be the source itself; a NAME.A beside it still comes first.
TEST(Driver, NamesEndingInTheirSuffix) {
  std::string dir = makeScratchDir();
  writeFile(dir + "/x.A", kIf);
  // There is no x.A.A, so x.A is taken as the source and its suffix is replaced, not extended.
  ProcessRun run = runVorka(dir, "x.A");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(readFile(dir + "/x.ASM"), kIfExpanded);
  // Now y.A.A exists, so y.A is a bare name: the output is y.A.ASM, and y.ASM must not appear.
  writeFile(dir + "/y.A.A", "nop\n");
  writeFile(dir + "/y.A", kIf);
  runVorka(dir, "y.A");
  EXPECT_EQ(readFile(dir + "/y.A.ASM"), "nop\r\n");
  EXPECT_EQ(access((dir + "/y.ASM").c_str(), F_OK), -1);
}

TEST(Driver, OutputElsewhere) {
  std::string dir = makeScratchDir();
  writeFile(dir + "/x.A", kIf);
  ASSERT_EQ(mkdir((dir + "/out").c_str(), 0755), 0);
  // The name after -o is used whole, with no suffix added, and replaces the default x.ASM.
  ProcessRun run = runVorka(dir, "-o out/y.asm x");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(readFile(dir + "/out/y.asm"), kIfExpanded);
  EXPECT_EQ(access((dir + "/x.ASM").c_str(), F_OK), -1);
}

// "-" reads standard input and writes standard output, which then carries
// nothing else: what would be said there goes to the error stream.
TEST(Driver, StandardStreams) {
  std::string dir = makeScratchDir();
  writeFile(dir + "/in", kIf + "  .WHILE\n");
  BoundedOptions options;
  options.standardInputFile = "in";
  BoundedRun run = runBounded(dir, {"-"}, options);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.standardOutput, kIfExpanded + ";  .WHILE\r\n  _b2:\r\n");
  EXPECT_EQ(run.errorStream,
            "\r\n\r3: Open .WHILE at nest level 1. Expecting to write jump target _e2: or "
            "_f2:\r\n" +
                std::string(kBlank));
  run = runBounded(dir, {"-o", "-", "-"}, options);
  EXPECT_EQ(run.standardOutput, kIfExpanded + ";  .WHILE\r\n  _b2:\r\n");
}

TEST(Driver, QuietSaysOnlyWhatThereIsToReport) {
  std::string dir = makeScratchDir(), big;
  // These 100 lines would show the count five times without -q.
  for (int i = 0; i < 50; ++i) big += kIf;
  writeFile(dir + "/x.A", big);
  ProcessRun run = runVorka(dir, "-q x");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.errorStream, "");
  EXPECT_EQ(run.standardOutput, "");
  writeFile(dir + "/x.A", big + "  .ENDIF\n  .LOOP\n");
  run = runVorka(dir, "-q x");
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.errorStream, "\r\n\r101: .ENDIF w/o .IF\r\n\r102: \r\n");
  EXPECT_EQ(run.standardOutput,
            "Open .WHILE at nest level 1. Expecting to write jump target _e51: or _f51:\r\n");
}

// One message a line, FILE:LINE: error: TEXT, naming the structure in the
// way, a structure left open at the line that opened it; no progress count;
// the status as ever.
TEST(Driver, MessagesForTools) {
  std::string dir = makeScratchDir(), source;
  for (int i = 0; i < 30; ++i) source += "  nop\n";
  source += "  .IF ax,Z\n  .WHILE\n  .ENDIF\n  .CASE 1\n";
  ASSERT_EQ(mkdir((dir + "/src").c_str(), 0755), 0);
  writeFile(dir + "/src/x.A", source);
  ProcessRun run = runVorka(dir, "--messages=gnu src/x");
  EXPECT_EQ(run.status, 4);
  EXPECT_EQ(run.errorStream,
            "src/x.A:33: error: .ENDIF w/o .IF: the .WHILE at line 32 is still open\n"
            "src/x.A:34: error: .CASE w/o .SWITCH: the .WHILE at line 32 is still open\n"
            "src/x.A:32: error: .WHILE never closed (nest level 2); expecting to write jump "
            "target _e2: or _f2:\n"
            "src/x.A:31: error: .IF never closed (nest level 1); expecting to write jump target "
            "_e1: or _f1:\n");
  EXPECT_EQ(run.standardOutput, "");
}

// Labels that leave NASM's local-label scope alone and differ from file to
// file; the plain call keeps its label form.
TEST(Driver, NasmLabels) {
  std::string dir = makeScratchDir();
  // The hyphen cannot stand in a label, so the derived prefix becomes ..@my_prog.
  writeFile(dir + "/my-prog.A", "  .REPEAT\n  .BREAK ,C\n  .UNTIL ,Z\n");
  runVorka(dir, "--nasm-labels my-prog");
  EXPECT_EQ(readFile(dir + "/my-prog.ASM"),
            ";  .REPEAT\r\n  ..@my_prog_b1:\r\n;  .BREAK ,C\r\n  jc\t..@my_prog_e1\r\n;  .UNTIL "
            ",Z\r\n  jnz\t..@my_prog_b1\r\n  ..@my_prog_e1:\r\n");
  // A given prefix turns on the NASM form without --nasm-labels and replaces the file's name.
  runVorka(dir, "--label-prefix=k my-prog");
  EXPECT_EQ(readFile(dir + "/my-prog.ASM"),
            ";  .REPEAT\r\n  ..@k_b1:\r\n;  .BREAK ,C\r\n  jc\t..@k_e1\r\n;  .UNTIL ,Z\r\n  "
            "jnz\t..@k_b1\r\n  ..@k_e1:\r\n");
}

// Warnings never change the output or, without -Werror, the status.
TEST(Driver, WarningsOnlyWarn) {
  std::string dir = makeScratchDir();
  const std::string source = "  .IF <cmp ax,bx>, E\n  .ENDIF\n  .if ax,Z\n  .ENDIF\n";
  writeFile(dir + "/x.A", source);
  ProcessRun plain = runVorka(dir, "x");
  // Kept now because the later runs overwrite x.ASM.
  std::string plainOutput = readFile(dir + "/x.ASM");
  ProcessRun warned = runVorka(dir, "-W --messages=gnu x");
  EXPECT_EQ(readFile(dir + "/x.ASM"), plainOutput);
  EXPECT_EQ(warned.status, plain.status);
  EXPECT_EQ(warned.errorStream,
            "x.A:1: warning: a blank after the comma drops the condition 'E'; write ',E' with no "
            "blank\n"
            "x.A:3: warning: '.if' is copied as an ordinary line; directives are in capitals: .IF\n"
            "x.A:4: error: .ENDIF w/o .IF\n");
  ProcessRun strict = runVorka(dir, "-Werror x");
  EXPECT_EQ(readFile(dir + "/x.ASM"), plainOutput);
  // The two warnings count as problems beside the one error.
  EXPECT_EQ(strict.status, 3);
  EXPECT_EQ(strict.errorStream,
            "\r\n\rx.A:1: warning: a blank after the comma drops the condition 'E'; write ',E' "
            "with no blank\r\n\rx.A:3: warning: '.if' is copied as an ordinary line; directives "
            "are in capitals: .IF\r\n\r4: .ENDIF w/o .IF" +
                std::string(kBlank));
}

// -W at the edges of the input: what a ^Z end mark hides, a directive on an
// unended last line, a label alone, and the note for a file of another
// assembler's directives, which comes when the input ends.
TEST(Driver, WarningsAtTheEdgesOfTheInput) {
  struct Case {
    const char* what;
    std::string source;
    std::string warnings;  // the error stream under -W --messages=gnu
  };
  const Case cases[] = {
      {"only ^Z, NUL bytes and line ends after the mark",
       std::string(".IF ,Z\n.ENDIF\n\x1a\x1a\0\0\r\n\n\x1a", 16), ""},
      {"text after the mark", std::string(".IF ,Z\n.ENDIF\n\x1a\0\nmov ax,1\n", 24),
       "x.A:3: warning: text after the ^Z end mark is not read; remove the ^Z (byte 26) to keep "
       "it\n"},
      {"a blank after the comma on an unended last line", ".REPEAT\n.UNTIL <cmp ax,bx>, E",
       "x.A:2: warning: a blank after the comma drops the condition 'E'; write ',E' with no "
       "blank\n"},
      {"labels alone", "x:\n.IF ,Z\ny:\n.ENDIF\nz:", ""},
      {"another assembler's directives", "  .if eax == 1\n  inc eax\n  .endif\n",
       "x.A:1: warning: '.if' and 1 more directive name in lower case are copied unchanged, as "
       "the file has no directive in capitals: it is written for another assembler's own; vorka "
       "expands only its own, in capitals\n"},
  };
  for (const Case& c : cases) {
    std::string dir = makeScratchDir();
    writeFile(dir + "/x.A", c.source);
    ProcessRun plain = runVorka(dir, "x");
    std::string plainOutput = readFile(dir + "/x.ASM");
    ProcessRun warned = runVorka(dir, "-W --messages=gnu x");
    EXPECT_EQ(warned.status, 0) << c.what;
    EXPECT_EQ(warned.errorStream, c.warnings) << c.what;
    EXPECT_EQ(warned.standardOutput, "") << c.what;
    EXPECT_EQ(readFile(dir + "/x.ASM"), plainOutput) << c.what;
    EXPECT_EQ(plain.status, 0) << c.what;
  }
}

}  // namespace
