#include "lsp/position.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Position, ClientPositionsAndOffsetsMapBothWays) {
  // "é" is two bytes and one UTF-16 unit, "€" three bytes and one unit, "𝄞"
  // four bytes and two units; a lone 0xFF byte counts as one of each.
  struct Case {
    std::string text;
    Position position;
    Encoding encoding;
    size_t offset;
  } cases[] = {
      {"ab\ncd", {1, 1}, Encoding::Utf16, 4},
      {"\xC3\xA9x", {0, 1}, Encoding::Utf16, 2},
      {"\xC3\xA9x", {0, 2}, Encoding::Utf8, 2},
      {"\xE2\x82\xAC!", {0, 1}, Encoding::Utf16, 3},
      {"\xF0\x9D\x84\x9Ex", {0, 2}, Encoding::Utf16, 4},
      {"\xF0\x9D\x84\x9Ex", {0, 4}, Encoding::Utf8, 4},
      {"\xFFx\xFFy", {0, 3}, Encoding::Utf16, 3},
      {"\xFFx\xFFy", {0, 3}, Encoding::Utf8, 3},
      {"\xED\xA0\x80z", {0, 3}, Encoding::Utf16, 3},  // a surrogate's bytes: three strays
      {"\xC1\xBFz", {0, 2}, Encoding::Utf16, 2},      // an overlong form: two strays
      {"a\r\nb", {1, 0}, Encoding::Utf16, 3},         // CR LF ends one line
      {"a\rb\nc", {1, 0}, Encoding::Utf16, 2},        // so does a lone CR
      {"a\rb\nc", {2, 1}, Encoding::Utf16, 5},
  };
  for (const Case& c : cases) {
    LineMap map = mapLines(c.text);
    EXPECT_EQ(offsetOf(c.text, map, c.position, c.encoding), c.offset) << c.text;
    Position back = positionOf(c.text, map, c.offset, c.encoding);
    EXPECT_EQ(back.line, c.position.line) << c.text;
    EXPECT_EQ(back.character, c.position.character) << c.text;
  }
}

TEST(Position, PositionsOutsideTheTextAreHeldToIt) {
  std::string text = "ab\r\n\xF0\x9D\x84\x9E\ncd";
  LineMap map = mapLines(text);
  EXPECT_EQ(offsetOf(text, map, {0, 99}, Encoding::Utf16), 2u);  // before the CR LF
  EXPECT_EQ(offsetOf(text, map, {9, 0}, Encoding::Utf16), text.size());
  EXPECT_EQ(offsetOf(text, map, {-1, 5}, Encoding::Utf16), 0u);
  EXPECT_EQ(offsetOf(text, map, {1, 1}, Encoding::Utf16), 4u);        // inside the pair: its start
  EXPECT_EQ(offsetOf(text, map, {1, 2}, Encoding::Utf8), 4u);         // inside its bytes too
  EXPECT_EQ(positionOf(text, map, 3, Encoding::Utf16).character, 2);  // between CR and LF
  EXPECT_EQ(positionOf(text, map, 999, Encoding::Utf16).line, 2);
}

TEST(Position, VorkaLinesDropCarriageReturnsAndEndAtLineFeedsOnly) {
  // vorka's line 1 is "a\rb", read as "ab"; the client sees two lines.
  std::string text = "a\rb\r\n  .IF x\n";
  LineMap map = mapLines(text);
  EXPECT_EQ(map.vorkaStarts.size(), 3u);
  EXPECT_EQ(map.clientStarts.size(), 4u);
  EXPECT_EQ(offsetOfVorka(text, map, 1, 1), 2u);     // "b", past the CR
  EXPECT_EQ(vorkaLineEnd(text, map, 1), 3u);         // before the CR LF
  EXPECT_EQ(endOffsetOfVorka(text, map, 1, 1), 1u);  // ends before the stray CR
  EXPECT_EQ(offsetOfVorka(text, map, 2, 2), 7u);
  EXPECT_EQ(offsetOfVorka(text, map, 2, 99), 12u);
  EXPECT_EQ(offsetOfVorka(text, map, 9, 0), text.size());
  EXPECT_EQ(vorkaLineOf(map, 0), 1);
  EXPECT_EQ(vorkaLineOf(map, 7), 2);
  Position p = positionOf(text, map, offsetOfVorka(text, map, 1, 1), Encoding::Utf16);
  EXPECT_EQ(p.line, 1);
  EXPECT_EQ(p.character, 0);
}

}  // namespace
