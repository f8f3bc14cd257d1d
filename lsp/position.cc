/*
 * Converts between byte offsets and two ways of counting lines and columns, the client's and
 * vorka's. mapLines scans the text once for both sets of line starts, and the other functions find
 * the line in that map and then walk its bytes. The map must have been made from the very text
 * passed with it, so it has to be rebuilt after each edit. Positions out of range are held to the
 * text or the line rather than refused.
 */
#include "lsp/position.h"

#include <algorithm>

// i must be less than text.size(). The first byte gives the length; the bytes after it are then
// checked.
size_t utf8Length(std::string_view text, size_t i) {
  unsigned char c = static_cast<unsigned char>(text[i]);
  size_t length = c < 0x80                ? 1
                  : c >= 0xC2 && c < 0xE0 ? 2
                  : c >= 0xE0 && c < 0xF0 ? 3
                  : c >= 0xF0 && c < 0xF5 ? 4
                                          : 0;
  // A sequence cut off by the end of the text counts as malformed, so the reads below stay in
  // bounds.
  if (length <= 1 || i + length > text.size()) return length == 1 ? 1 : 0;
  for (size_t k = 1; k < length; ++k)
    if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return 0;
  // Overlong and surrogate forms are not characters either.
  unsigned char d = static_cast<unsigned char>(text[i + 1]);
  if ((c == 0xE0 && d < 0xA0) || (c == 0xED && d >= 0xA0) || (c == 0xF0 && d < 0x90) ||
      (c == 0xF4 && d >= 0x90))
    return 0;
  return length;
}

namespace {

// The length of the UTF-8 sequence at text[i] and the UTF-16 units it takes;
// a byte that starts no well-formed sequence is one character of its own.
struct Character {
  size_t bytes;
  int units;
};

Character characterAt(std::string_view text, size_t i) {
  size_t length = utf8Length(text, i);
  if (length == 0) return {1, 1};
  return {length, length == 4 ? 2 : 1};
}

// Where the client's line that starts at `start` ends (before its LF, CR LF
// or CR).
size_t clientLineEnd(std::string_view text, const LineMap& map, size_t line) {
  // The next line's start lies after the line ending, which is then taken off: LF first, then CR,
  // so CR LF goes as a pair.
  size_t end = line + 1 < map.clientStarts.size() ? map.clientStarts[line + 1] : text.size();
  if (end > map.clientStarts[line] && text[end - 1] == '\n') --end;
  if (end > map.clientStarts[line] && text[end - 1] == '\r') --end;
  return end;
}

}  // namespace

LineMap mapLines(std::string_view text) {
  LineMap map;
  map.clientStarts.push_back(0);
  map.vorkaStarts.push_back(0);
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\n') {
      map.clientStarts.push_back(i + 1);
      map.vorkaStarts.push_back(i + 1);
    } else if (c == '\r' && (i + 1 == text.size() || text[i + 1] != '\n')) {
      // A lone CR starts a line for the client only: "a\rb\r\nc" gives client starts 0, 2, 5 and
      // vorka starts 0, 5.
      map.clientStarts.push_back(i + 1);
    }
  }
  return map;
}

size_t offsetOf(std::string_view text, const LineMap& map, Position p, Encoding encoding) {
  if (p.line < 0) return 0;
  if (static_cast<size_t>(p.line) >= map.clientStarts.size()) return text.size();
  size_t line = static_cast<size_t>(p.line);
  size_t at = map.clientStarts[line], end = clientLineEnd(text, map, line);
  int64_t counted = 0;
  while (at < end) {
    Character ch = characterAt(text, at);
    int64_t width = encoding == Encoding::Utf8 ? static_cast<int64_t>(ch.bytes) : ch.units;
    // A character that does not fit whole is not entered: character 1 inside a surrogate pair has
    // width 2, so the offset stays at the pair's start.
    if (counted + width > p.character) break;
    counted += width;
    at += ch.bytes;
  }
  return at;
}

Position positionOf(std::string_view text, const LineMap& map, size_t offset, Encoding encoding) {
  offset = std::min(offset, text.size());
  auto after = std::upper_bound(map.clientStarts.begin(), map.clientStarts.end(), offset);
  size_t line = static_cast<size_t>(after - map.clientStarts.begin()) - 1;
  Position p;
  p.line = static_cast<int64_t>(line);
  // An offset on the line's end (between CR and LF) counts as its end.
  size_t end = std::min(offset, clientLineEnd(text, map, line));
  for (size_t at = map.clientStarts[line]; at < end;) {
    Character ch = characterAt(text, at);
    if (at + ch.bytes > end) break;
    p.character += encoding == Encoding::Utf8 ? static_cast<int64_t>(ch.bytes) : ch.units;
    at += ch.bytes;
  }
  return p;
}

size_t vorkaLineEnd(std::string_view text, const LineMap& map, int64_t line) {
  if (line < 1) line = 1;
  size_t n = static_cast<size_t>(line);
  if (n > map.vorkaStarts.size()) return text.size();
  size_t end = n < map.vorkaStarts.size() ? map.vorkaStarts[n] - 1 : text.size();
  size_t start = map.vorkaStarts[n - 1];
  while (end > start && text[end - 1] == '\r') --end;
  return end;
}

size_t offsetOfVorka(std::string_view text, const LineMap& map, int64_t line, size_t column) {
  if (line < 1) line = 1;
  size_t n = static_cast<size_t>(line);
  if (n > map.vorkaStarts.size()) return text.size();
  size_t at = map.vorkaStarts[n - 1];
  size_t end = n < map.vorkaStarts.size() ? map.vorkaStarts[n] - 1 : text.size();
  for (; at < end; ++at) {
    // A CR uses up no column: in "a\rb", column 1 is the b at offset 2.
    if (text[at] == '\r') continue;
    if (column == 0) return at;
    --column;
  }
  return vorkaLineEnd(text, map, line);
}

int64_t vorkaLineOf(const LineMap& map, size_t offset) {
  // The number of starts at or before the offset is already the line counted from 1: with starts
  // 0, 5, 13, offset 7 gives 2.
  auto after = std::upper_bound(map.vorkaStarts.begin(), map.vorkaStarts.end(), offset);
  return after - map.vorkaStarts.begin();
}

size_t endOffsetOfVorka(std::string_view text, const LineMap& map, int64_t line, size_t column) {
  if (column == 0) return offsetOfVorka(text, map, line, 0);
  // Steps one past the last byte covered instead of to the next one: in "a\rb", an end column of 1
  // gives offset 1, before the CR, where offsetOfVorka would give 2.
  size_t last = offsetOfVorka(text, map, line, column - 1);
  return std::min(last + 1, vorkaLineEnd(text, map, line));
}
