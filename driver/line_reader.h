// Reads the source one line at a time from large blocks, without copying: a
// line is a view into the reader's buffer, valid until the next readLine.
#ifndef VORKA_DRIVER_LINE_READER_H_
#define VORKA_DRIVER_LINE_READER_H_

#include <string.h>

#include <cstddef>
#include <string_view>

// Remembers where the next occurrence of one byte is, so that a byte which is
// rare in a block (a carriage return in a file with LF line ends, ^Z) is
// searched for once per block rather than once per line.
struct ByteFinder {
  size_t found = 0;  // an occurrence, or == searchedTo when none is known
  size_t searchedTo = 0;
};

// Every line the reader gives has this many readable bytes after it (the
// buffer is that much larger than its capacity), so that recognition can class
// the start of a line sixteen bytes at a time, with no branch on its length.
constexpr size_t kLinePadding = 16;

struct LineReader {
  int fd = -1;  // -1: the whole source is already in buf
  // malloc'd and never cleared: only the pages that reads fill are touched,
  // which keeps short runs short. Kept from one open to the next.
  char* buf = nullptr;
  size_t capacity = 0;
  size_t pos = 0;  // first byte not yet taken
  size_t end = 0;  // end of the bytes read so far
  bool atEof = false;
  bool failed = false;    // a read from the file failed
  size_t plainUntil = 0;  // no carriage return or ^Z in [pos, plainUntil)
  ByteFinder lineFeed, carriageReturn, endMark;
};

void openReader(LineReader& reader, int fd);
void openReaderOnText(LineReader& reader, std::string_view text);
// Gives the buffer back; the reader can be opened again.
void releaseReader(LineReader& reader);

// Takes one physical line, up to and including its line feed, however long.
// Carriage returns are dropped; a ^Z (26) is consumed, not stored, and ends the
// line early. A call that stores nothing ends the input: it returns a view with
// no data, and reader.failed tells whether a read from the file failed.
inline std::string_view readLine(LineReader& reader);

std::string_view readLineSlowly(LineReader& reader);

// Most lines lie whole in the buffer with nothing to drop: one memchr each.
inline std::string_view readLine(LineReader& r) {
  if (r.pos < r.plainUntil) {
    const char* p = r.buf + r.pos;
    if (const void* lf = memchr(p, '\n', r.plainUntil - r.pos)) {
      size_t n = static_cast<size_t>(static_cast<const char*>(lf) + 1 - p);
      r.pos += n;
      return std::string_view(p, n);
    }
  }
  return readLineSlowly(r);
}

#endif  // VORKA_DRIVER_LINE_READER_H_
