// vorka --map-messages as a user runs it: real assemblers' messages on
// faulty programs, message transcripts of the assemblers this machine does
// not have, and the cases where a location cannot be mapped.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/run_bounded.h"
#include "tests/support/run_tool.h"
#include "tests/support/skip.h"
#include "tests/support/test_support.h"

namespace {

using MapMessages = ScratchTest;

const std::string kFixtures = VORKA_MESSAGE_FIXTURES;

std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> out;
  for (size_t from = 0; from < text.size();) {
    size_t end = text.find('\n', from);
    end = end == std::string::npos ? text.size() : end + 1;
    out.push_back(text.substr(from, end - from));
    from = end;
  }
  return out;
}

// Runs `vorka --map-messages args...` in dir with `messages` on its input.
BoundedRun mapMessages(const std::string& dir, const std::string& messages,
                       std::vector<std::string> args) {
  writeFile(dir + "/.messages", messages);
  BoundedOptions options;
  options.standardInputFile = ".messages";
  args.insert(args.end() - 1, "--map-messages");
  return runBounded(dir, args, options);
}

// The locations an assembler writes, for a file and a line.
std::string fasmAt(const std::string& file, int line) {
  return file + " [" + std::to_string(line) + "]";
}
std::string gnuAt(const std::string& file, int line) {
  return file + ":" + std::to_string(line) + ":";
}

struct AssemblerCase {
  const char* tool;
  const char* fixture;    // in tests/messages/fixtures, less its .A
  const char* directory;  // where the files lie, relative to the run's: "" or "sub/"
  std::string (*location)(const std::string& file, int line);
  // The NAME.A lines the assembler's locations in NAME.ASM must become, in
  // the order it names them.
  std::vector<int> sourceLines;
};

std::vector<std::string> commandFor(const std::string& tool, const std::string& name) {
  if (tool == "fasm") return {"fasm", name + ".ASM", name + ".COM"};
  return {tool, "-f", "bin", "-o", name + ".COM", name + ".ASM"};
}

// Each assembler on a fault on a plain line and a fault in what a directive
// wrote, with the files beside the run and in a directory: every line that
// names NAME.ASM comes out naming NAME.A and the line the fault is on, every
// other line (fasm's echo of the line, its banner) as it was.
TEST_F(MapMessages, RealAssemblers) {
  const AssemblerCase cases[] = {
      {"fasm", "plain", "", fasmAt, {7}},
      {"fasm", "expanded", "", fasmAt, {4}},
      // The call inside the .IF, then the body line that faults.
      {"fasm", "macro", "", fasmAt, {8, 5}},
      {"fasm", "expanded", "sub/", fasmAt, {4}},
      {"nasm", "plain", "", gnuAt, {7}},
      {"nasm", "expanded", "", gnuAt, {4}},
      {"nasm", "plain", "sub/", gnuAt, {7}},
      {"yasm", "plain", "", gnuAt, {7}},
      {"yasm", "expanded", "", gnuAt, {4}},
  };
  std::string missing;
  for (const AssemblerCase& c : cases) {
    SCOPED_TRACE(std::string(c.tool) + " on " + c.directory + c.fixture);
    if (!toolOnPath(c.tool)) {
      // Left out; said (and under CI failed) once the others have run.
      if (missing.find(c.tool) == std::string::npos) missing += std::string(" ") + c.tool;
      continue;
    }
    std::string name = std::string(c.directory) + c.fixture;
    if (*c.directory) mkdir((dir + "/" + c.directory).c_str(), 0755);
    writeFile(dir + "/" + name + ".A", readFile(kFixtures + "/" + c.fixture + ".A"));
    ASSERT_EQ(runVorka(dir, name).status, 0);

    ToolRun assembled = runTool(dir, commandFor(c.tool, name));
    ASSERT_TRUE(assembled.ran) << assembled.messages;
    EXPECT_NE(assembled.status, 0) << assembled.messages;
    BoundedRun mapped = mapMessages(dir, assembled.messages, {name});
    EXPECT_EQ(mapped.status, 0);
    EXPECT_EQ(mapped.errorStream, "");

    std::vector<std::string> before = splitLines(assembled.messages);
    std::vector<std::string> after = splitLines(mapped.standardOutput);
    ASSERT_EQ(after.size(), before.size()) << mapped.standardOutput;
    size_t next = 0;  // the next of c.sourceLines to be met
    for (size_t i = 0; i < before.size(); ++i) {
      size_t at = before[i].find(name + ".ASM");
      if (at == std::string::npos) {
        EXPECT_EQ(after[i], before[i]);
        continue;
      }
      ASSERT_LT(next, c.sourceLines.size()) << "more locations than expected: " << before[i];
      std::string said = after[i].substr(at);
      std::string expected = c.location(name + ".A", c.sourceLines[next++]);
      EXPECT_EQ(said.substr(0, expected.size()), expected) << before[i];
      EXPECT_EQ(after[i].substr(0, at), before[i].substr(0, at));
    }
    EXPECT_EQ(next, c.sourceLines.size()) << assembled.messages;
  }
  if (!missing.empty())
    SKIP_WITHOUT_TOOL(missing.substr(1) + " (Debian packages of the same names)");
}

// The MASM family is not in Debian: its forms come from transcripts written
// after each assembler's documented messages, about the fixture sum.A, and
// must come out as NAME.mapped holds them, byte for byte.
TEST_F(MapMessages, TranscriptsOfTheMasmFamily) {
  for (const char* transcript : {"masm", "masm5", "jwasm", "uasm", "tasm"}) {
    SCOPED_TRACE(transcript);
    writeFile(dir + "/sum.A", readFile(kFixtures + "/sum.A"));
    ASSERT_EQ(runVorka(dir, "sum").status, 0);
    std::string base = kFixtures + "/" + transcript;
    BoundedRun mapped = mapMessages(dir, readFile(base + ".messages"), {"sum"});
    EXPECT_EQ(mapped.standardOutput, readFile(base + ".mapped"));
    EXPECT_EQ(mapped.errorStream, "");
    EXPECT_EQ(mapped.status, 0);
  }
}

// Sets a file's change time `seconds` from now.
void touch(const std::string& path, int seconds) {
  struct timespec times[2];
  clock_gettime(CLOCK_REALTIME, &times[0]);
  times[0].tv_sec += seconds;
  times[1] = times[0];
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

struct EdgeCase {
  const char* what;
  std::string expand;  // the words vorka expands sum.A with, in the run's directory
  void (*arrange)(const std::string& dir);  // after the expansion; may be null
  std::vector<std::string> mapArgs;         // then --map-messages, then the last word
  std::string messages;
  std::string expected;  // what standard output holds; empty: the messages as they were
  std::string notice;    // the error stream
  int status;
};

// sum.A's lines 3 (a label and an instruction) and 5 (.WHILE) make
// sum.ASM's lines 3 and 4, and 6 to 9.
TEST_F(MapMessages, EdgeCases) {
  const std::string stale = ", so the locations in sum.ASM are left as they are\n";
  const EdgeCase cases[] = {
      {"a generated jump maps to its directive, a split label's halves to their line",
       "sum",
       nullptr,
       {"sum"},
       "sum.ASM:9: x\nsum.ASM [3]:\nsum.ASM(4) : y\n",
       "sum.A:5: x\nsum.A [3]:\nsum.A(3) : y\n",
       "",
       0},
      {"the first and the last line",
       "sum",
       nullptr,
       {"sum"},
       "sum.ASM:1: a\nsum.ASM:29: b\n",
       "sum.A:1: a\nsum.A:17: b\n",
       "",
       0},
      {"past the end, said once",
       "sum",
       nullptr,
       {"sum"},
       "sum.ASM:30: a\nsum.ASM(31) b\nsum.ASM:2: c\n",
       "sum.ASM:30: a\nsum.ASM(31) b\nsum.A:2: c\n",
       "vorka: sum.ASM has no line 30 (it has 29), so such locations are left as they are\n",
       1},
      {"line 0",
       "sum",
       nullptr,
       {"sum"},
       "sum.ASM:0: a\n",
       "",
       "vorka: sum.ASM has no line 0 (it has 29), so such locations are left as they are\n",
       1},
      {"other files' locations, and lines with none",
       "sum",
       nullptr,
       {"sum"},
       "part.inc [2]:\nother.ASM(3) : error\nmysum.ASM:4: x\nsum.ASM: 29 lines\n"
       "sum.ASM\nsum.A:3: as it is\n",
       "",
       "",
       0},
      {"sum.A changed after the expansion, said once",
       "sum",
       [](const std::string& d) {
         writeFile(d + "/sum.A", "; a new first line\n" + readFile(d + "/sum.A"));
         touch(d + "/sum.A", 10);
       },
       {"sum"},
       "sum.ASM:9: x\nsum.ASM:10: y\n",
       "",
       "vorka: sum.A is newer than sum.ASM and makes other lines (expand it again)" + stale,
       1},
      {"sum.A touched but making the same lines",
       "sum",
       [](const std::string& d) { touch(d + "/sum.A", 10); },
       {"sum"},
       "sum.ASM:9: x\n",
       "sum.A:5: x\n",
       "",
       0},
      {"sum.ASM made with other options",
       "--nasm-labels sum",
       nullptr,
       {"sum"},
       "sum.ASM:9: x\n",
       "",
       "vorka: sum.ASM is not what sum.A makes with these options (was it made with others?)" +
           stale,
       1},
      {"the same options given",
       "--nasm-labels sum",
       nullptr,
       {"--nasm-labels", "sum"},
       "sum.ASM:9: x\n",
       "sum.A:5: x\n",
       "",
       0},
      {"line markers: each %line line belongs to the line it stands before",
       "--line-markers sum",
       nullptr,
       {"--line-markers", "sum"},
       "sum.ASM:1: a\nsum.ASM:2: b\n",
       "sum.A:1: a\nsum.A:1: b\n",
       "",
       0},
      {"a directory, and the full path",
       "sub/sum",
       nullptr,
       {"sub/sum"},
       "sub/sum.ASM(9) x\nsub/sum.ASM: x\n./sub/sum.ASM:9: y\n",
       "sub/sum.A(5) x\nsub/sum.ASM: x\n./sub/sum.A:5: y\n",
       "",
       0},
      {"another directory's sum.ASM named with a backslash: not this one",
       "sum",
       [](const std::string& d) { writeFile(d + "/sub/sum.ASM", "another\n"); },
       {"sum"},
       "sub\\sum.ASM(9) x\n",
       "",
       "",
       0},
      {"-o elsewhere: the source named as given",
       "-o out/sum.ASM sum",
       nullptr,
       {"-o", "out/sum.ASM", "sum"},
       "out/sum.ASM [9]:\n",
       "sum.A [5]:\n",
       "",
       0},
      {"the source named with its .A",
       "sum",
       nullptr,
       {"sum.A"},
       "sum.ASM:9: x\n",
       "sum.A:5: x\n",
       "",
       0},
      {"any bytes, no last line end",
       "sum",
       nullptr,
       {"sum"},
       std::string("\xff\0 sum.ASM(9) \xe9\r\n\x1a\x1b[1msum.ASM:3:", 27),
       std::string("\xff\0 sum.A(5) \xe9\r\n\x1a\x1b[1msum.A:3:", 25),
       "",
       0},
      {"nothing at all", "sum", nullptr, {"sum"}, "", "", "", 0},
      {"sum.A missing: told at once, the messages copied",
       "sum",
       [](const std::string& d) { unlink((d + "/sum.A").c_str()); },
       {"sum"},
       "nothing to map\nsum.ASM:9: x\n",
       "",
       "vorka: can't read sum.A, so the locations in sum.ASM are left as they are\n",
       1},
      {"sum.A a directory",
       "sum",
       [](const std::string& d) {
         unlink((d + "/sum.A").c_str());
         mkdir((d + "/sum.A").c_str(), 0755);
       },
       {"sum"},
       "",
       "",
       "vorka: can't read sum.A, so the locations in sum.ASM are left as they are\n",
       1},
      {"sum.ASM missing",
       "sum",
       [](const std::string& d) { unlink((d + "/sum.ASM").c_str()); },
       {"sum"},
       "fasm: cannot open sum.ASM\nsum.ASM:9: x\n",
       "",
       "vorka: can't read sum.ASM, so its locations are left as they are\n",
       1},
  };
  for (const EdgeCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::string here = makeScratchDir();
    mkdir((here + "/sub").c_str(), 0755);
    mkdir((here + "/out").c_str(), 0755);
    std::string source = readFile(kFixtures + "/sum.A");
    writeFile(here + "/sum.A", source);
    writeFile(here + "/sub/sum.A", source);
    ASSERT_EQ(runVorka(here, c.expand).status, 0);
    if (c.arrange) c.arrange(here);
    BoundedRun mapped = mapMessages(here, c.messages, c.mapArgs);
    EXPECT_EQ(mapped.standardOutput, c.expected.empty() ? c.messages : c.expected);
    EXPECT_EQ(mapped.errorStream, c.notice);
    EXPECT_EQ(mapped.status, c.status);
    std::string command = "rm -rf '" + here + "'";
    EXPECT_EQ(system(command.c_str()), 0);
  }
}

// An assembler that writes without a line end must not make vorka hold it
// all: past 1 MiB, what there is of the line is translated and written.
TEST_F(MapMessages, ALineWithoutEndInBoundedMemory) {
  writeFile(dir + "/sum.A", readFile(kFixtures + "/sum.A"));
  ASSERT_EQ(runVorka(dir, "sum").status, 0);
  const std::string filler(64 << 20, 'x');
  BoundedRun run = mapMessages(dir, "sum.ASM:9: " + filler + " sum.ASM(9)", {"sum"});
  reportPeak("a 64 MiB message line", run);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.errorStream, "");
  EXPECT_TRUE(run.standardOutput == "sum.A:5: " + filler + " sum.A(5)")
      << "the output's " << run.standardOutput.size() << " bytes are not the line mapped";
  EXPECT_LT(run.peakRssKb, rssBoundKb(24));
}

// A command line --map-messages cannot serve.
TEST_F(MapMessages, CommandLinesItRefuses) {
  for (const char* args :
       {"--map-messages", "--map-messages a b", "--map-messages -", "-o - --map-messages a"}) {
    SCOPED_TRACE(args);
    BoundedRun run = runVorka(dir, args);
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.errorStream.find("vorka: "), std::string::npos);
    EXPECT_EQ(run.standardOutput, "");
  }
}

}  // namespace
