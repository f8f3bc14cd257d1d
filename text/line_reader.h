// Reads the source one line at a time from large blocks, without copying: a
// line is a view into the reader's buffer, valid until the next readLine.
#ifndef VORKA_TEXT_LINE_READER_H_
#define VORKA_TEXT_LINE_READER_H_

#include <string.h>

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "text/padding.h"
#include "text/vectors.h"

// Remembers where the next occurrence of one byte is, so that a byte which is
// rare in a block (a carriage return in a file with LF line ends, ^Z) is
// searched for once per block rather than once per line.
struct ByteFinder {
  size_t found = 0;  // an occurrence, or == searchedTo when none is known
  size_t searchedTo = 0;
};

// The buffer of a reader that reads from a file, unless the caller asks for
// another size (tests use a few bytes, to reach every boundary).
constexpr size_t kReadBlockSize = 1 << 20;

// Reads up to `room` bytes into `into`, as read(2) does: the count, 0 at the
// end of the input, -1 on failure. A reader reads its file through one; tests
// give their own, to make reads of any size.
using ReadSome = long (*)(void* context, char* into, size_t room);

struct LineReader {
  int fd = -1;  // -1: the whole source is already in buf, or readSome is set
  ReadSome readSome = nullptr;
  void* readContext = nullptr;
  // malloc'd and never cleared: only the pages that reads fill are touched,
  // which keeps short runs short. kLinePadding bytes longer than capacity.
  char* buf = nullptr;
  size_t capacity = 0;
  size_t pos = 0;  // first byte not yet taken
  size_t end = 0;  // end of the bytes read so far
  bool atEof = false;
  bool failed = false;            // a read from the file failed
  bool textAfterEndMark = false;  // the input ended at a ^Z with bytes after it
  bool atEndMark = false;         // the input ended at a ^Z
  // The view readLine gave is a piece of a line longer than the buffer, and
  // the line goes on in the next view: a long line is read a buffer at a
  // time, so that memory stays bounded when the line is passed through.
  bool lineGoesOn = false;
  size_t plainUntil = 0;  // no carriage return or ^Z in [pos, plainUntil)
  // The line ends of [pos, scanned), found ahead a batch at a time:
  // batchBase + lineEnds[i] for i in [nextEnd, endCount), each a line feed or,
  // marked by the top bit, the carriage return of a CR LF, which the batch
  // has made a line feed.
  static constexpr size_t kBatch = 512;
  size_t scanned = 0;
  size_t batchBase = 0;
  unsigned nextEnd = 0;
  unsigned endCount = 0;
  // Some of the batch's line ends are marked (a source with LF line ends
  // has none).
  bool endsMarked = false;
  uint32_t lineEnds[kBatch];
  ByteFinder lineFeed, carriageReturn, endMark;
  // The twin findLineEnds scans with.
  Vectors vectors = bestVectors();
};

// Reads from fd through a buffer of blockSize bytes (at least 64).
void openReader(LineReader& reader, int fd, size_t blockSize = kReadBlockSize);
// Reads through readSome(context, ...) instead of a file.
void openReaderOnSource(LineReader& reader, ReadSome readSome, void* context, size_t blockSize);
void openReaderOnText(LineReader& reader, std::string_view text);
// Gives the buffer back; the reader can be opened again.
void releaseReader(LineReader& reader);

// Takes one physical line, up to and including its line feed; a line longer
// than the buffer comes in pieces, each but the last with lineGoesOn set.
// Carriage returns are dropped; a ^Z (26) is consumed, not stored, and ends the
// line early. A call that stores nothing ends the input: it returns a view with
// no data, and reader.failed tells whether a read from the file failed. The
// last piece of a long line may be empty (the line ended with a ^Z, or with
// carriage returns only, right after a piece): that ends the line, not the
// input.
inline std::string_view readLine(LineReader& reader);

std::string_view readLineSlowly(LineReader& reader);

// Finds the line ends ahead, LF and CR LF, a batch of them; false when there
// is none within reach, or the next line needs more than its line end found
// (a stray carriage return or a ^Z in it).
bool findLineEnds(LineReader& reader);

// The lines found ahead, as a cursor that a tight loop holds in locals and
// then puts back: a reader's own fields would be read again after every byte
// stored into the output, which might be them for all the compiler knows.
struct FoundLines {
  const char* buf;
  // buf + batchBase + 1: base + an offset in lineEnds is the byte after
  // that line end.
  const char* base;
  const uint32_t* lineEnds;
  unsigned nextEnd;
  unsigned endCount;
  size_t pos;
};

inline FoundLines foundLines(const LineReader& r) {
  return {r.buf, r.buf + r.batchBase + 1, r.lineEnds, r.nextEnd, r.endCount, r.pos};
}

inline void putBack(LineReader& r, const FoundLines& lines) {
  r.nextEnd = lines.nextEnd;
  r.pos = lines.pos;
}

// Takes the next line found ahead, whole and ending in its line feed; false
// when none is left.
inline bool nextFoundLine(FoundLines& f, std::string_view& line) {
  if (f.nextEnd == f.endCount) return false;
  uint32_t found = f.lineEnds[f.nextEnd++];
  const char* after = f.base + (found & 0x7FFFFFFF);
  const char* start = f.buf + f.pos;
  line = std::string_view(start, static_cast<size_t>(after - start));
  f.pos = static_cast<size_t>(after + (found >> 31) - f.buf);
  return true;
}

// Most lines lie whole in the buffer with nothing to drop. Their line feeds
// are found ahead, hundreds at a time, so that taking a line costs a few
// instructions and no branch that varies with the line, where a search for
// its line feed costs tens of instructions and a mispredicted branch.
inline std::string_view readLine(LineReader& r) {
  if (r.nextEnd == r.endCount && !findLineEnds(r)) return readLineSlowly(r);
  FoundLines lines = foundLines(r);
  std::string_view line;
  nextFoundLine(lines, line);
  putBack(r, lines);
  return line;
}

#endif  // VORKA_TEXT_LINE_READER_H_
