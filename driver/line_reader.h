// Reads the source one line at a time from large blocks, without copying: a
// line is a view into the reader's buffer, valid until the next readLine.
#ifndef VORKA_DRIVER_LINE_READER_H_
#define VORKA_DRIVER_LINE_READER_H_

#include <cstddef>
#include <string_view>

// Remembers where the next occurrence of one byte is, so that a byte which is
// rare in a block (a carriage return in a file with LF line ends, ^Z) is
// searched for once per block rather than once per line.
struct ByteFinder {
  size_t found = 0;  // an occurrence, or == searchedTo when none is known
  size_t searchedTo = 0;
};

struct LineReader {
  int fd = -1;  // -1: the whole source is already in buf
  // malloc'd and never cleared: only the pages that reads fill are touched,
  // which keeps short runs short. Kept from one open to the next.
  char* buf = nullptr;
  size_t capacity = 0;
  size_t pos = 0;  // first byte not yet taken
  size_t end = 0;  // end of the bytes read so far
  bool atEof = false;
  ByteFinder lineFeed, carriageReturn, endMark;
};

enum class ReadResult { Line, End, Failed };

// The current line: what the last readLine stored, shortened by the label split.
extern std::string_view lineText;

void openReader(LineReader& reader, int fd);
void openReaderOnText(LineReader& reader, std::string_view text);

// Takes one physical line, up to and including its line feed, however long.
// Carriage returns are dropped; a ^Z (26) is consumed, not stored, and ends the
// line early. A call that stores nothing ends the input (End). Failed: a read
// from the file failed.
ReadResult readLine(LineReader& reader, std::string_view* line);

#endif  // VORKA_DRIVER_LINE_READER_H_
