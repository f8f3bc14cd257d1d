// Positions in a document as the client counts them and as vorka does. The
// protocol ends a line at LF, CR LF or a lone CR and counts characters in
// UTF-16 units (or UTF-8 bytes, where the client offers that); vorka drops
// every CR and ends its lines at LF only. A LineMap holds both sets of line
// starts, so that a mark vorka makes lands where the text is.
#ifndef VORKA_LSP_POSITION_H_
#define VORKA_LSP_POSITION_H_

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

enum class Encoding { Utf16, Utf8 };

// A client's position: its line and character, both from 0.
struct Position {
  int64_t line = 0;
  int64_t character = 0;
};

struct LineMap {
  std::vector<size_t> clientStarts;  // the byte offset of each client line
  std::vector<size_t> vorkaStarts;   // of each of vorka's lines (line n at [n - 1])
};

// The length of the well-formed UTF-8 sequence at text[i], or 0 for a byte
// that starts none.
size_t utf8Length(std::string_view text, size_t i);

LineMap mapLines(std::string_view text);

// The offset of a client's position: a line past the last is the text's end,
// a character past its line's end is that end, and one inside a character
// (half of a surrogate pair, or UTF-8 bytes of one character) is its start.
size_t offsetOf(std::string_view text, const LineMap& map, Position p, Encoding encoding);
// The client's position of an offset (at most text.size()).
Position positionOf(std::string_view text, const LineMap& map, size_t offset, Encoding encoding);

// The offset of byte `column` of vorka's line `line` (from 1) as vorka reads
// it, carriage returns dropped: past its end, the line's end.
size_t offsetOfVorka(std::string_view text, const LineMap& map, int64_t line, size_t column);
// The same for the end of a range: just after byte column - 1, so that a
// range that ends before a stray CR ends on the CR's line.
size_t endOffsetOfVorka(std::string_view text, const LineMap& map, int64_t line, size_t column);
// Where vorka's line `line` (from 1) ends: at its line feed, or a CR LF's CR.
size_t vorkaLineEnd(std::string_view text, const LineMap& map, int64_t line);
// vorka's line (from 1) holding an offset.
int64_t vorkaLineOf(const LineMap& map, size_t offset);

#endif  // VORKA_LSP_POSITION_H_
