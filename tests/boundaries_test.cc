// However the bytes of a source arrive — through a buffer of any size, by
// reads of any size — the run is the one made from the whole text at once.
// Small buffers put every line end, carriage return, ^Z and long line on a
// boundary of the buffer or of a read, which a 1 MiB buffer almost never
// does.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "driver/driver.h"
#include "tests/support/test_support.h"

namespace {

const std::string kZ(1, '\x1a');

// Every buffer size from the least up past a few lines, and read sizes from
// one byte to the whole buffer.
void expectSameRun(const MemoryRun& fed, const MemoryRun& whole, const std::string& where) {
  ASSERT_EQ(fed.output, whole.output) << where;
  ASSERT_EQ(fed.errorStream, whole.errorStream) << where;
  ASSERT_EQ(fed.standardOutput, whole.standardOutput) << where;
  ASSERT_EQ(fed.status, whole.status) << where;
}

void expectSameRunAtEveryBoundary(const std::string& what, const std::string& source) {
  MemoryRun whole = runOnText(source);
  // Each twin the reader finds line ends with, the plain one of the
  // builds without vectors among them.
  for (Vectors twin : {Vectors::Plain, Vectors::Sse2, Vectors::Avx2}) {
    if (!canUse(twin)) continue;
    for (size_t block : {0, 64, 128, 200}) {
      TextFeed feed;
      feed.blockSize = block;
      feed.vectors = twin;
      expectSameRun(runOnText(source, feed), whole,
                    what + ", buffer " + std::to_string(block) + ", twin " +
                        std::to_string(static_cast<int>(twin)));
    }
  }
  for (size_t block : {64, 65, 67, 80, 100, 128, 200, 256}) {
    for (const std::vector<size_t>& reads :
         {std::vector<size_t>{}, {1}, {2}, {3, 5}, {7, 64, 1}, {63}, {129}}) {
      std::string where = what + ", buffer " + std::to_string(block) + ", reads of " +
                          (reads.empty() ? std::string("any size") : std::to_string(reads[0]));
      expectSameRun(runOnText(source, {block, reads}), whole, where);
    }
  }
}

TEST(Boundaries, ChosenSources) {
  const std::string longLine(150, 'x');  // longer than the small buffers
  struct Case {
    const char* what;
    std::string source;
  };
  const Case cases[] = {
      {"a long plain line, then more lines", "db " + longLine + "\nnop\n.IF ,Z\n.ENDIF\n"},
      {"^Z right after a long line's piece", "db " + longLine + kZ + "after\n.IF ax,Z\n"},
      {"a long directive cut by ^Z", ".SWITCH " + longLine + kZ + ".CASE 1\n.SWEND\n"},
      {"carriage returns then text", std::string(300, '\r') + "abc\n"},
      {"a label, carriage returns, a directive", "lbl:" + std::string(300, '\r') + " .IF ax,Z\n"},
      {"a short line then ^Z at a block's start", "a\n" + std::string(63, 'b') + "\n" + kZ + "c\n"},
      {"a long label before a directive", std::string(100, 'L') + ": .IF ,Z\n.ENDIF\n"},
      {"a long run of blanks before a directive", std::string(200, ' ') + ".IF ,Z\n.ENDIF\n"},
      {"a long run of blanks before text", std::string(200, '\t') + "mov ax,bx\n.ENDIF\n"},
      {"a dot word that is no directive", ".data " + longLine + "\n.ELSE\n"},
      {"a label, blanks, a dot word", "lbl:" + std::string(100, ' ') + ".data" + longLine + "\n"},
      {"a bare word before a long directive", "x .IF " + longLine + ",Z\n.ENDIF\n"},
      {"a keyword at a piece's end", std::string(58, ' ') + ".ELSEIF" + longLine + "\n"},
      {"CR LF ends across boundaries", "ab\r\n" + longLine + "\r\n.IF ,Z\r\n.ENDIF\r\n"},
      {"a long line without a line end", "nop\n.IF " + longLine},
      {"only carriage returns after a piece", longLine + std::string(200, '\r') + kZ + "x\n"},
      {"a directive line of exactly one buffer", ".IF <" + std::string(57, 'y') + ">,Z\n.ENDIF\n"},
      {"CR LF across 64-byte steps", std::string(63, 'a') + "\r\n" + std::string(62, 'b') +
                                         "\r\n.IF ,Z\r\n" + std::string(53, 'c') +
                                         "\r\n.ENDIF\r\n"},
      {"^Z as the last byte of a buffer", std::string(63, 'a') + kZ + "\n.IF ,Z\n"},
      {"^Z at a line's start, more after", "nop\n" + std::string(100, 'b') + "\n" + kZ + "nop\n"},
      {"a line feed as a buffer's last byte",
       std::string(63, 'a') + "\n" + std::string(63, 'b') + "\n.IF ,Z\n.ENDIF\n"},
      {"a line over several buffers", "nop\n.IF ,Z\n" + std::string(400, 'v') + "\n.ENDIF\nnop\n"},
      {"nothing but directives",
       [] {
         std::string s;
         for (int i = 0; i < 40; ++i) s += i % 2 ? ".ENDIF\n" : ".IF ,Z\n";
         return s;
       }()},
      {"labels and EQU lines", "a: nop\nb: EQU 5\nlongerlabel: .IF ,Z\n.ENDIF\nc:\n"},
      {"labels before EQU, and before words that only look like one",
       "len: equ $-msg\nlen:\tEQU\t5\n" + std::string(40, 'l') +
           ": equ 5\nlen: equal 5\nlen: equ\nequ: nop\nlen:: Equ 5"},
      // The reader's 64-byte steps: lines that end on, before and after
      // a step's edge, a CR LF that one cuts, labels and indents across one.
      {"lines of 63, 64 and 65 bytes", "\t" + std::string(62, 'a') + "\n\t" + std::string(63, 'b') +
                                           "\n\t" + std::string(64, 'c') + "\n.IF ,Z\n.ENDIF\n"},
      {"CR LF cut by a step's edge",
       "\t" + std::string(61, 'a') + "\r\n.IF ,Z\r\nx:\r\n.ENDIF\r\n"},
      {"a label whose colon is in the next step", std::string(70, 'L') + ": nop\n\tnop\n"},
      {"an indent across a step's edge before a directive",
       "a\n" + std::string(100, ' ') + ".IF ,Z\n" + std::string(70, '\t') + ".ENDIF\n"},
      {"NUL and bytes above 127",
       std::string("\0.IF ,Z\n\x80x: .ENDIF\n\xff:\n\t\0\n", 23) + std::string(64, '\x80') + "\n"},
      // Lines that end before, on and past 64 bytes from their start, with
      // LF or CR LF, long ones that go to the analysis, and a stray CR or a
      // ^Z where a line's end is looked for, each with lines enough after
      // it that the line loop, not the end of the input, meets it.
      {"line ends around 64 bytes from a line's start",
       [] {
         std::string s, after;
         for (int i = 0; i < 30; ++i) after += "\tnop\n";
         for (size_t n : {62, 63, 64, 65, 66, 127, 128, 129, 200})
           for (const char* end : {"\n", "\r\n"})
             s += "\t" + std::string(n - 1, 'a') + end + ".IF <" + std::string(n, 'y') + ">,Z" +
                  end + after + ".ENDIF" + end;
         s += std::string(63, 'b') + "\r\r\n" + after + std::string(64, 'c') + "\rd\n" + after;
         s += std::string(100, 'e') + "\r" + std::string(40, 'f') + "\n" + after;
         return s + std::string(70, 'g') + kZ + "h\n" + after;
       }()},
      {"a word line with no colon before a directive",
       "x .IF ,Z\n" + std::string(80, 'y') + " .ENDIF\nz.ELSE\n"},
  };
  for (const Case& c : cases) expectSameRunAtEveryBoundary(c.what, c.source);
}

// Sources of megabytes, through a buffer like a file's: batches of line ends
// (of at most some hundreds of lines, or 64 KB each) and refills end
// everywhere a line can.
TEST(Boundaries, LargeSourcesThroughLargeBuffers) {
  std::mt19937 random(11);
  auto mixed = [&](size_t size, const char* end) {
    static const char* const kLines[] = {"\tmov\tax, bx",
                                         "lbl:",
                                         "  .IF ax,Z",
                                         "  .ENDIF",
                                         "x",
                                         "",
                                         ".data",
                                         "                    .WHILE ,C",
                                         ".WEND",
                                         "; note"};
    std::string s;
    while (s.size() < size) s += std::string(kLines[random() % 10]) + end;
    return s;
  };
  struct Case {
    const char* what;
    std::string source;
  };
  const Case cases[] = {
      {"empty lines only", std::string(3 << 20, '\n')},
      {"mixed lines", mixed(3 << 20, "\n")},
      {"CR LF lines", mixed(3 << 20, "\r\n")},
      {"a stray CR halfway", mixed(1 << 20, "\n") + "a\rb\n" + mixed(1 << 20, "\r\n")},
      {"a ^Z near the end", mixed(2 << 20, "\n") + kZ + "after\n"},
      {"directives only",
       [] {
         std::string s;
         while (s.size() < (2 << 20)) s += ".IF ,Z\n.ENDIF\n";
         return s;
       }()},
      {"lines longer than a batch reaches", mixed(1 << 20, "\n") + std::string(300000, 'w') + "\n" +
                                                mixed(1 << 20, "\n") + ".IF " +
                                                std::string(70000, 'c') + "\n.ENDIF\n"},
  };
  for (const Case& c : cases) {
    MemoryRun whole = runOnText(c.source);
    for (const TextFeed& feed : {TextFeed{1 << 20, {}}, TextFeed{100000, {4097, 65536}}}) {
      expectSameRun(runOnText(c.source, feed), whole,
                    std::string(c.what) + ", buffer " + std::to_string(feed.blockSize));
    }
  }
}

// CR LF line ends in any stretch of a source, whether a batch of line ends
// holds none of them, some or all: the run is the one of the source with LF
// ends only.
TEST(Boundaries, CrLfStretchesRunAsLineFeeds) {
  std::mt19937 random(13);
  static const char* const kLines[] = {"\tmov\tax, bx", "lbl:",  "  .IF ax,Z", "  .ENDIF", "x", "",
                                       ".WHILE ,C",     ".WEND", "; note",     "lbl2: nop"};
  std::vector<std::string> lines;
  for (int i = 0; i < 40000; ++i) lines.push_back(kLines[random() % 10]);
  auto withEnds = [&](auto crlfAt) {
    std::string s;
    for (size_t i = 0; i < lines.size(); ++i) s += lines[i] + (crlfAt(i) ? "\r\n" : "\n");
    return s;
  };
  const MemoryRun lineFeeds = runOnText(withEnds([](size_t) { return false; }));
  struct Case {
    const char* what;
    std::string source;
  };
  const Case cases[] = {
      {"every line", withEnds([](size_t) { return true; })},
      {"from halfway", withEnds([](size_t i) { return i >= 20000; })},
      {"up to halfway", withEnds([](size_t i) { return i < 20000; })},
      {"one line in a thousand", withEnds([](size_t i) { return i % 1000 == 999; })},
      {"stretches of 300 lines", withEnds([](size_t i) { return i / 300 % 2 == 1; })},
  };
  for (const Case& c : cases) expectSameRun(runOnText(c.source), lineFeeds, c.what);
}

// Random sources over the bytes that matter to reading and to analysis,
// with line lengths around the small buffers' sizes.
TEST(Boundaries, RandomSources) {
  static const char* const kPieces[] = {"\n",   "\r\n",   "\r",       "\x1a",  " ",    "\t",
                                        ".IF ", ".ENDIF", ".SWITCH ", ".CASE", "lbl:", "<x,y>,Z",
                                        ";",    ".data ", "mov",      "x",     "\0",   "        "};
  std::mt19937 random(5);
  for (int round = 0; round < 300; ++round) {
    std::string source;
    size_t size = random() % 700;
    while (source.size() < size) {
      size_t k = random() % (sizeof kPieces / sizeof *kPieces);
      if (k == 3 && random() % 8) continue;  // ^Z ends the input: not too often
      source += k == 16 ? std::string(1, '\0') : kPieces[k];
      if (random() % 16 == 0) source.append(random() % 200, 'w');
    }
    expectSameRunAtEveryBoundary("random source " + std::to_string(round), source);
  }
}

}  // namespace
