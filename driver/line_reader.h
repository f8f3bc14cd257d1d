// Reads the source one line at a time from large blocks, without copying: a
// line is a view into the reader's buffer, valid until the next readLine.
#ifndef VORKA_DRIVER_LINE_READER_H_
#define VORKA_DRIVER_LINE_READER_H_

#include <string.h>

#include <cstddef>
#include <cstdint>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Remembers where the next occurrence of one byte is, so that a byte which is
// rare in a block (a carriage return in a file with LF line ends, ^Z) is
// searched for once per block rather than once per line.
struct ByteFinder {
  size_t found = 0;  // an occurrence, or == searchedTo when none is known
  size_t searchedTo = 0;
};

// Every line the reader gives has this many readable bytes after it (the
// buffer is that much larger than its capacity), so that recognition can class
// the start of a line sixteen bytes at a time and the writer can copy a line
// of up to 64 bytes as fixed moves, with no branch on its length.
constexpr size_t kLinePadding = 64;

struct LineReader {
  int fd = -1;  // -1: the whole source is already in buf
  // malloc'd and never cleared: only the pages that reads fill are touched,
  // which keeps short runs short. Kept from one open to the next.
  char* buf = nullptr;
  size_t capacity = 0;
  size_t pos = 0;  // first byte not yet taken
  size_t end = 0;  // end of the bytes read so far
  bool atEof = false;
  bool failed = false;  // a read from the file failed
  // The view readLine gave is a piece of a line longer than the buffer, and
  // the line goes on in the next view: a long line is read a buffer at a
  // time, so that memory stays bounded when the line is passed through.
  bool lineGoesOn = false;
  size_t plainUntil = 0;  // no carriage return or ^Z in [pos, plainUntil)
  // The line feeds of [pos, scanned) not yet taken, as bits of the 64-byte
  // window that ends at scanned (bit i: byte scanned - 64 + i).
  size_t scanned = 0;
  uint64_t lineFeeds = 0;
  ByteFinder lineFeed, carriageReturn, endMark;
};

void openReader(LineReader& reader, int fd);
void openReaderOnText(LineReader& reader, std::string_view text);
// Gives the buffer back; the reader can be opened again.
void releaseReader(LineReader& reader);

// Takes one physical line, up to and including its line feed; a line longer
// than the buffer comes in pieces, each but the last with lineGoesOn set.
// Carriage returns are dropped; a ^Z (26) is consumed, not stored, and ends the
// line early. A call that stores nothing ends the input: it returns a view with
// no data, and reader.failed tells whether a read from the file failed.
inline std::string_view readLine(LineReader& reader);

std::string_view readLineSlowly(LineReader& reader);

// One bit for each line feed among the 64 bytes at p.
inline uint64_t lineFeedBits(const char* p) {
#if defined(__SSE2__)
  const __m128i lf = _mm_set1_epi8('\n');
  uint64_t bits = 0;
  for (int i = 0; i < 4; ++i) {
    __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
    bits |= static_cast<uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(b, lf))))
            << (16 * i);
  }
  return bits;
#else
  uint64_t bits = 0;
  for (int i = 0; i < 64; ++i) bits |= static_cast<uint64_t>(p[i] == '\n') << i;
  return bits;
#endif
}

// Most lines lie whole in the buffer with nothing to drop. Their line feeds
// are found 64 bytes at a time and taken one bit at a time, which costs a line
// a few instructions where a call to memchr costs tens.
inline std::string_view readLine(LineReader& r) {
  uint64_t bits = r.lineFeeds;
  while (bits == 0) {
    if (r.scanned + 64 > r.plainUntil) return readLineSlowly(r);
    bits = lineFeedBits(r.buf + r.scanned);
    r.scanned += 64;
  }
  size_t lf = r.scanned - 64 + static_cast<size_t>(__builtin_ctzll(bits));
  r.lineFeeds = bits & (bits - 1);
  const char* p = r.buf + r.pos;
  size_t n = lf + 1 - r.pos;
  r.pos = lf + 1;
  return std::string_view(p, n);
}

#endif  // VORKA_DRIVER_LINE_READER_H_
