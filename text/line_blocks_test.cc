// The classes of 64-byte blocks, from every twin this machine runs, against
// a statement of them made line by line: where each line begins and ends,
// what its first bytes are, and which carriage returns stand before a line
// feed. The plain twin is the one the builds without vectors run (aarch64,
// VORKA_SIMD=OFF); the vector twins must give exactly its bits.
#include "text/line_blocks.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\f';
}

// A byte that may begin a label: a letter, `_`, `?`, `$`, `@`, or one of the
// few others between them (the marks may hold more than they must, never
// less).
bool mayBeginLabel(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  return (u >= '?' && u <= '~') || u == '$';
}

// The masks of the bytes s[0, 64 * blocks), s[0] beginning a line; the byte
// after them is part of the source when `more`.
std::vector<BlockMasks> expectedMasks(const std::string& s, size_t blocks, bool more) {
  size_t n = 64 * blocks;
  std::vector<BlockMasks> masks(blocks);
  auto set = [&](uint64_t BlockMasks::*field, size_t i) {
    masks[i / 64].*field |= uint64_t{1} << (i % 64);
  };
  for (size_t i = 0; i < n; ++i) {
    bool crLf = i + 1 < n ? s[i + 1] == '\n' : more && s[i + 1] == '\n';
    if (s[i] == '\n') {
      set(&BlockMasks::lineFeeds, i);
      if (i == 0 || s[i - 1] != '\r') set(&BlockMasks::bareLineFeeds, i);
    }
    if ((s[i] == '\r' && !crLf) || s[i] == '\x1a') {
      set(&BlockMasks::odd, i);
      set(&BlockMasks::marks, i);
    }
  }
  for (size_t start = 0; start < n;) {
    size_t end = start;
    while (end < n && s[end] != '\n') ++end;
    size_t first = start;
    while (first < end && isBlank(s[first])) ++first;
    if (first < end && s[first] == '.') {
      set(&BlockMasks::marks, first);
      set(&BlockMasks::dotsFirst, first);
    }
    if (mayBeginLabel(s[start]))
      for (size_t i = start; i < end; ++i)
        if (s[i] == ':' || s[i] == '.') set(&BlockMasks::marks, i);
    start = end + 1;
  }
  return masks;
}

std::vector<Vectors> twinsHere() {
  std::vector<Vectors> twins;
  for (Vectors v : {Vectors::Plain, Vectors::Sse2, Vectors::Avx2})
    if (canUse(v)) twins.push_back(v);
  return twins;
}

const char* nameOf(Vectors v) {
  return v == Vectors::Plain ? "plain" : v == Vectors::Sse2 ? "SSE2" : "AVX2";
}

// Classes the source (padded to whole blocks with `pad`) with every twin, in
// calls of `step` blocks each, and holds the masks to the expected ones.
void expectClasses(const std::string& what, std::string s, bool more = false, char pad = 'x') {
  size_t blocks = (s.size() + 63) / 64;
  s.resize(64 * blocks, pad);
  s.push_back('\n');  // after the blocks: a line feed, the source's only when `more`
  std::vector<BlockMasks> expected = expectedMasks(s, blocks, more);
  for (Vectors twin : twinsHere()) {
    for (size_t step : {size_t{1}, size_t{3}, blocks}) {
      std::vector<BlockMasks> got(blocks);
      BlockCarry carry;
      for (size_t b = 0; b < blocks; b += step) {
        size_t k = b + step < blocks ? step : blocks - b;
        classifyBlocks(twin, s.data() + 64 * b, k, b + k < blocks || more, got.data() + b, carry);
      }
      for (size_t b = 0; b < blocks; ++b) {
        std::string where = what + ", " + nameOf(twin) + ", " + std::to_string(step) +
                            " at a time, block " + std::to_string(b);
        ASSERT_EQ(got[b].lineFeeds, expected[b].lineFeeds) << where;
        ASSERT_EQ(got[b].bareLineFeeds, expected[b].bareLineFeeds) << where;
        ASSERT_EQ(got[b].odd, expected[b].odd) << where;
        ASSERT_EQ(got[b].marks, expected[b].marks) << where;
        ASSERT_EQ(got[b].dotsFirst, expected[b].dotsFirst) << where;
      }
    }
  }
}

TEST(LineBlocks, TheBestTwinIsOneThisMachineRuns) {
  EXPECT_TRUE(canUse(bestVectors()));
  EXPECT_TRUE(canUse(Vectors::Plain));
}

// The edges of the blocks and of the byte classes.
TEST(LineBlocks, ChosenSources) {
  const std::string x63(63, 'x'), x64(64, 'x'), x65(65, 'x');
  struct Case {
    const char* what;
    std::string source;
    bool more;
  };
  const Case cases[] = {
      {"lines of 63, 64 and 65 bytes with their line feeds",
       "\t" + x63.substr(1) + "\n\t" + x64.substr(1) + "\n\t" + x65.substr(1) + "\n", false},
      {"a line feed as a block's last byte, then a label", x63 + "\nlbl: nop\n", false},
      {"a label at a block's first byte", x63.substr(1) + "\n" + "a:\n", false},
      {"CR LF split across a block edge", "\t" + x63.substr(2) + "\r\n.IF ax,Z\r\n", false},
      {"a CR as the very last byte, more after", "\t" + x63.substr(1) + "\r", true},
      {"a CR as the very last byte, nothing after", "\t" + x63.substr(1) + "\r", false},
      {"a CR LF at the start of a block after a CR", x63.substr(1) + "\r\r\nx\n", false},
      {"blanks across a block edge before a dot", std::string(70, ' ') + ".WHILE ,C\n", false},
      {"TABs across two block edges before a dot", std::string(130, '\t') + ".IF\n", false},
      {"blanks across a block edge before text", std::string(70, '\t') + "mov ax\n.x\n", false},
      {"a label line past a block edge, its colon in the next", std::string(90, 'L') + ": x\n",
       false},
      {"a long word line with no colon or dot", std::string(200, 'w') + " db 1\n", false},
      {"a line longer than three blocks", "\t" + std::string(200, 'y') + ".:\n.e\n", false},
      {"dots and colons that mark nothing", "\tmov ax, es:[bx].\n;a.b:\n 1.2\n", false},
      {"NUL and bytes above 127", std::string("\0.\n\x80:.\n\xff\n \x80.\n", 12) + "\x7f:\n",
       false},
      {"a label character after a NUL line", std::string("\0\n@x:\n?y.\n$z\n_:\n", 17), false},
      {"^Z among lines and in an indent", "a\n\x1a\n\t\x1a.IF\n", false},
      {"a stray CR inside a line and before text", "a\rb\n\r.IF\n", false},
      {"empty lines only", std::string(150, '\n'), false},
      {"FF and VT in an indent", "\f.IF\n\v.IF\n", false},
  };
  for (const Case& c : cases) expectClasses(c.what, c.source, c.more);
  // A source that is not padded with plain bytes: the last line goes on.
  expectClasses("a directive at the end that goes on", std::string(60, ' ') + ".x", false, ' ');
}

// Random sources over the bytes that matter, with lines around the block size.
TEST(LineBlocks, RandomSources) {
  static const char kBytes[] = "\n\n\n\r\r\x1a  \t\t\f..::aZ_?$@09;,[\x80\xff\x7f";
  std::mt19937 random(24);
  for (int round = 0; round < 400; ++round) {
    std::string s;
    size_t size = 1 + random() % 600;
    while (s.size() < size) {
      s += kBytes[random() % (sizeof kBytes - 1)];
      if (random() % 12 == 0) s.append(random() % 90, random() % 2 ? 'w' : ' ');
      if (random() % 40 == 0) s += '\0';
    }
    expectClasses("random source " + std::to_string(round), s, random() % 2);
  }
}

}  // namespace
