// Arbitrary bytes through the binary: it always finishes with a status in
// range and well-formed line ends, and keeps every byte it reads.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "tests/support/reference.h"
#include "tests/support/run_bounded.h"
#include "tests/support/test_support.h"

namespace {

using BinaryGarbage = ScratchTest;

enum class Flavor {
  AnyByte,        // ^Z included: the input may end early
  NoMarkNoCr,     // every byte is read, so every byte must come out
  DirectiveSoup,  // directive words, operands, quotes and line ends shuffled
};

std::string generate(Flavor flavor, uint64_t seed, size_t size) {
  std::mt19937_64 rng(seed);
  static const char* const kTokens[] = {
      ".IF ",    ".ELSEIF ", ".ELSE ",  ".ENDIF ", ".WHILE ",  ".REPEAT ", ".LOOP ",    ".BREAK ",
      ".CNTNU ", ".WEND ",   ".UNTIL ", ".LEND ",  ".SWITCH ", ".CASE ",   ".DEFAULT ", ".SWEND ",
      "<",       ">",        ",",       "'",       "\"",       " ",        "\t",        "\n",
      "\r\n",    "\r",       "Z",       "NZ",      "CXZ",      "PE",       "lbl:",      "a::",
      "ax",      ";",        "\x1a",    "",        "\xff",     "\x80",     "9",         "_1:"};
  std::string s;
  s.reserve(size + 16);
  while (s.size() < size) {
    switch (flavor) {
      case Flavor::AnyByte:
        s += static_cast<char>(rng() & 0xff);
        break;
      case Flavor::NoMarkNoCr: {
        char c = static_cast<char>(rng() & 0xff);
        if (c != '\x1a' && c != '\r') s += c;
        break;
      }
      case Flavor::DirectiveSoup: {
        size_t k = rng() % (sizeof kTokens / sizeof kTokens[0]);
        // The NUL token is the one whose C string is empty.
        if (*kTokens[k] == '\0')
          s += '\0';
        else if (*kTokens[k] != '\x1a' || rng() % 64 == 0)
          s += kTokens[k];
        break;
      }
    }
  }
  return s;
}

TEST_F(BinaryGarbage, FinishesWithWellFormedOutput) {
  struct Case {
    Flavor flavor;
    uint64_t seed;
    size_t size;
  };
  const Case cases[] = {
      {Flavor::AnyByte, 1, 1 << 16},       {Flavor::AnyByte, 2, 3 << 20},
      {Flavor::NoMarkNoCr, 3, 1 << 16},    {Flavor::NoMarkNoCr, 4, 3 << 20},
      {Flavor::DirectiveSoup, 5, 1 << 16}, {Flavor::DirectiveSoup, 6, 3 << 20},
      {Flavor::DirectiveSoup, 7, 200000},  {Flavor::DirectiveSoup, 8, 5 << 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("flavor " + std::to_string(static_cast<int>(c.flavor)) + ", seed " +
                 std::to_string(c.seed));
    std::string source = generate(c.flavor, c.seed, c.size);
    writeFile(dir + "/x.A", source);
    BoundedRun run = runBounded(dir, {"x"});
    ASSERT_EQ(run.signal, 0);
    std::string output = readFile(dir + "/x.ASM");
    EXPECT_EQ(brokenRunRule(source, {output, run.standardOutput, run.errorStream, run.status}), "");
    EXPECT_LT(run.peakRssKb, rssBoundKb(50));
    // The end of the input is where a line keeps nothing, found the plain way;
    // without ^Z and CRs that is the whole source.
    if (c.flavor == Flavor::NoMarkNoCr) {
      EXPECT_EQ(consumedPrefix(source).size(), source.size());
    }
  }
}

// NUL and bytes above 127 are ordinary bytes: in ordinary lines, labels,
// echo lines and operands they come out exactly as they went in.
TEST_F(BinaryGarbage, NulAndHighBytesAreKept) {
  using namespace std::string_literals;
  struct Case {
    std::string source;
    std::string output;
  };
  const Case cases[] = {
      {"\0\n"s, "\0\r\n"s},
      {"  db 0,\0,\xff\xfe\x80 ; \xe9t\xe9\n"s, "  db 0,\0,\xff\xfe\x80 ; \xe9t\xe9\r\n"s},
      {"lbl\xe9: x\n"s, "lbl\xe9: x\r\n"s},
      {"lbl:\0\xff\n"s, "lbl:\r\n\0\xff\r\n"s},
      {"\xff.IF ax,Z\n"s, "\xff.IF ax,Z\r\n"s},
      {"  .IF <mov al,\0\x81>,Z\0\n  .ENDIF\n"s,
       ";  .IF <mov al,\0\x81>,Z\0\r\n  mov al,\0\x81\r\n  jnz\t_f1\r\n;  .ENDIF\r\n  _f1:\r\n"
       "  _e1:\r\n"s},
      {"  .SWITCH \xc3\xa9\0\n  .CASE \0\n  .SWEND\n"s,
       ";  .SWITCH \xc3\xa9\0\r\n;  switch arguement = \xc3\xa9\0\r\n;  .CASE \0\r\n  _f1:\r\n"
       "  cmp\t\xc3\xa9\0, \0\r\n  jne\t_f2\r\n;  .SWEND\r\n  _f2:\r\n  _e1:\r\n"s},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.source));
    writeFile(dir + "/x.A", c.source);
    BoundedRun run = runBounded(dir, {"x"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(readFile(dir + "/x.ASM"), c.output);
  }
}

}  // namespace
