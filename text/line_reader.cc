#include "text/line_reader.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "text/memory.h"
#include "text/simd.h"

namespace {

constexpr char kEndMark = 26;  // ^Z

// The first byte c at or after `from`, or at least `before` when there is
// none before it (reader.end when no limit is given).
size_t findByte(LineReader& r, ByteFinder& f, char c, size_t from, size_t before) {
  if (f.found < from) f.found = f.searchedTo = from;
  if (f.found == f.searchedTo && f.searchedTo < before) {
    const void* p = memchr(r.buf + f.searchedTo, c, before - f.searchedTo);
    f.found = p ? static_cast<size_t>(static_cast<const char*>(p) - r.buf) : before;
    f.searchedTo = before;
  }
  return f.found;
}
size_t findByte(LineReader& r, ByteFinder& f, char c, size_t from) {
  return findByte(r, f, c, from, r.end);
}

void shiftFinder(ByteFinder& f, size_t shift) {
  if (f.found < shift) {
    f.found = f.searchedTo = 0;
  } else {
    f.found -= shift;
    f.searchedTo -= shift;
  }
}

// Reads land on this boundary in the buffer: the kernel copies into an
// address that is not cache-line aligned at a fraction of the speed.
constexpr size_t kReadAlign = 64;

// Makes the buffer hold at least `size` bytes, keeping its content.
void reserve(LineReader& r, size_t size) {
  if (r.capacity >= size) return;
  char* bytes = static_cast<char*>(alignedAllocOrFail(kReadAlign, size + kLinePadding));
  if (r.buf) {
    memcpy(bytes, r.buf, r.end);
    freeAligned(r.buf);
  }
  memset(bytes + size, 0, kLinePadding);
  r.buf = bytes;
  r.capacity = size;
}

// Moves the unread bytes to the front, so that the read after them starts on
// a kReadAlign boundary, and reads once more. There is always room: a buffer
// full of one line has gone out as a piece.
bool refill(LineReader& r) {
  if (r.pos >= kReadAlign) {
    size_t unread = r.end - r.pos;
    size_t start = (kReadAlign - unread % kReadAlign) % kReadAlign;
    memmove(r.buf + start, r.buf + r.pos, unread);
    size_t shift = r.pos - start;
    shiftFinder(r.lineFeed, shift);
    shiftFinder(r.carriageReturn, shift);
    shiftFinder(r.endMark, shift);
    r.pos = start;
    r.end = start + unread;
  }
  for (;;) {
    ssize_t n = r.readSome ? r.readSome(r.readContext, r.buf + r.end, r.capacity - r.end)
                           : read(r.fd, r.buf + r.end, r.capacity - r.end);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) r.atEof = true;
    r.end += static_cast<size_t>(n);
    return true;
  }
}

// Drops the carriage returns in buf[start, stop) in place; returns the bytes kept.
size_t dropCarriageReturns(LineReader& r, size_t start, size_t stop) {
  size_t cr = findByte(r, r.carriageReturn, '\r', start, stop);
  if (cr >= stop) return stop - start;
  char* b = r.buf;
  size_t w = cr;
  for (size_t i = cr + 1; i < stop; ++i) {
    if (b[i] != '\r') b[w++] = b[i];
  }
  return w - start;
}

// Starts over on the same buffer.
void resetReader(LineReader& reader) {
  char* buf = reader.buf;
  size_t capacity = reader.capacity;
  reader = LineReader();
  reader.buf = buf;
  reader.capacity = capacity;
}

}  // namespace

void openReader(LineReader& reader, int fd, size_t blockSize) {
  resetReader(reader);
  reader.fd = fd;
  reserve(reader, blockSize < kReadAlign ? kReadAlign : blockSize);
}

void openReaderOnSource(LineReader& reader, ReadSome readSome, void* context, size_t blockSize) {
  openReader(reader, -1, blockSize);
  reader.readSome = readSome;
  reader.readContext = context;
}

void releaseReader(LineReader& reader) {
  freeAligned(reader.buf);
  reader = LineReader();
}

void openReaderOnText(LineReader& reader, std::string_view text) {
  resetReader(reader);
  reserve(reader, text.size() + 1);
  if (!text.empty()) memcpy(reader.buf, text.data(), text.size());
  reader.end = text.size();
  reader.atEof = true;
}

namespace {

// Where the next line that needs more than a search for its line feed can
// begin: the next carriage return or ^Z, or the end of what has been read.
// The AVX2 scan finds them in each word it looks at, and needs no search:
// 0 then says nothing is known, should another twin read on.
void notePlainStretch(LineReader& r) {
#if defined(VORKA_HAVE_AVX2)
  if (r.vectors == Vectors::Avx2) {
    r.plainUntil = 0;
    return;
  }
#endif
  size_t cr = findByte(r, r.carriageReturn, '\r', r.pos);
  size_t mark = findByte(r, r.endMark, kEndMark, r.pos);
  r.plainUntil = cr < mark ? cr : mark;
}

std::string_view takeLine(LineReader& r) {
  for (;;) {
    // The carriage returns and ^Z that matter are those of this line: a
    // search past it would cost a pass over the buffer for every line.
    size_t lf = findByte(r, r.lineFeed, '\n', r.pos);
    size_t lineEnd = lf < r.end ? lf + 1 : r.end;
    size_t cr = findByte(r, r.carriageReturn, '\r', r.pos, lineEnd);
    size_t mark = findByte(r, r.endMark, kEndMark, r.pos, lineEnd);
    if (lf < cr && lf < mark) {
      std::string_view line(r.buf + r.pos, lf + 1 - r.pos);
      r.pos = lf + 1;
      return line;
    }
    // A CR LF line end with no other carriage return: the line feed moves
    // over the carriage return.
    if (lf < mark && cr + 1 == lf && lf < r.end) {
      r.buf[cr] = '\n';
      std::string_view line(r.buf + r.pos, lf - r.pos);
      r.pos = lf + 1;
      return line;
    }
    if (lf == r.end && mark == r.end && !r.atEof) {
      // A line that fills the whole buffer goes out as a piece, unless its
      // carriage returns leave nothing of it.
      if (r.pos < kReadAlign && r.end == r.capacity) {
        size_t start = r.pos;
        size_t kept = dropCarriageReturns(r, start, r.end);
        r.pos = r.end;
        if (kept > 0) {
          r.lineGoesOn = true;
          return std::string_view(r.buf + start, kept);
        }
      }
      if (!refill(r)) {
        r.failed = true;
        return {};
      }
      continue;
    }
    size_t stop, next;
    if (mark < lf) {
      stop = mark;
      next = mark + 1;
    } else {
      stop = next = lf < r.end ? lf + 1 : r.end;
    }
    size_t start = r.pos;
    size_t kept = dropCarriageReturns(r, start, stop);
    r.pos = next;
    if (kept == 0) {
      // The input ends at a ^Z: is there more after it that is never read?
      if (mark < lf) {
        r.atEndMark = true;
        if (r.pos == r.end && !r.atEof && refill(r) && r.end == r.pos) r.atEof = true;
        r.textAfterEndMark = r.pos < r.end;
      }
      return {};
    }
    return std::string_view(r.buf + start, kept);
  }
}

}  // namespace

std::string_view readLineSlowly(LineReader& r) {
  bool continuing = r.lineGoesOn;
  r.lineGoesOn = false;
  std::string_view line = takeLine(r);
  // A long line whose rest stores nothing has ended; the input goes on.
  bool inputEnded = r.atEof && r.pos == r.end;
  if (continuing && !line.data() && !r.failed && !inputEnded)
    line = std::string_view(r.buf + r.pos, 0);
  notePlainStretch(r);
  r.scanned = r.pos;
  r.nextEnd = r.endCount = 0;
  return line;
}

namespace {

// The scans of findLineEnds over one implementation of the byte classes
// (text/simd.h), and over AVX2 below.
template <typename Bytes>
struct ByteScans {
  // Whether a word is searched for carriage returns and ^Z (false: the
  // reader's plainUntil, found by memchr, tells where they may be).
  static constexpr bool kWordsShowReturns = false;
  static uint64_t returnsOrEndMarks64(const char* p) { return simd::returnsOrEndMarks64<Bytes>(p); }
  static uint64_t bitsOf64(const char* p, char c) { return simd::bitsOf64<Bytes>(p, c); }
  static void carriageReturnsToLineFeeds64(char* p) {
    simd::carriageReturnsToLineFeeds64<Bytes>(p);
  }
  // The lowest set bit of x; 63 when none is (the top bit kept set stands for
  // the end of the word).
  static unsigned lowestBit(uint64_t x) {
    return static_cast<unsigned>(__builtin_ctzll(x | (uint64_t{1} << 63)));
  }
  // A processor without a count instruction is not assumed.
  static size_t bitCount(uint64_t x) {
    x -= (x >> 1) & 0x5555555555555555ull;
    x = (x & 0x3333333333333333ull) + ((x >> 2) & 0x3333333333333333ull);
    x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Full;
    return static_cast<size_t>((x * 0x0101010101010101ull) >> 56);
  }
};

#if defined(VORKA_HAVE_AVX2)
struct Avx2Scans {
  // One lookup finds both in the bytes already loaded for the line feeds,
  // which costs less than two passes of memchr over the buffer.
  static constexpr bool kWordsShowReturns = true;
  static uint64_t returnsOrEndMarks64(const char* p) { return simd::returnsOrEndMarks64Avx2(p); }
  static bool anyReturnOrEndMark(const char* p) { return simd::anyReturnOrEndMark64Avx2(p); }
  static bool hasEndMark(const char* p) { return simd::hasEndMark64Avx2(p); }
  static uint64_t bitsOf64(const char* p, char c) { return simd::bitsOf64Avx2(p, c); }
  static void carriageReturnsToLineFeeds64(char* p) { simd::carriageReturnsToLineFeeds64Avx2(p); }
  // Spelt out, as lowestBit is below.
  static size_t bitCount(uint64_t x) {
    uint64_t count;
    __asm__("popcnt %1, %0" : "=r"(count) : "r"(x) : "cc");
    return static_cast<size_t>(count);
  }
  // The count instruction of BMI gives 64 for no bit at all. Spelt out:
  // the compiler clears the count's register first, against a false
  // dependence some processors had, an instruction for every line end put.
  __attribute__((target("bmi"))) static unsigned lowestBit(uint64_t x) {
    uint64_t at;
    __asm__("tzcnt %1, %0" : "=r"(at) : "r"(x) : "cc");
    return static_cast<unsigned>(at);
  }
};
#endif

// How far ahead one batch looks, so that its offsets stay small.
constexpr size_t kBatchReach = 1 << 16;

// The offsets of the line ends among `bits` (a word's), five at a time
// whatever their number (the extra ones are overwritten by the next word): a
// loop over the bits would end at a different count on every word, and
// mispredict there. Realistic sources have more than five line ends in one
// word in a hundred (long indents) to one in twenty-five (TABs); six fixed
// ones would cost every word a put to spare those few a loop. An end whose bit is also in `crs` is
// a carriage return before a line feed, and is marked so. Returns how many there were.
template <bool kMarked, typename Scans>
inline size_t putEnds(uint32_t* ends, uint32_t offset, uint64_t bits, uint64_t crs) {
  // The lowest bit of left becomes ends[i]; left loses it. With none left,
  // the end put is past the line ends found, and no line's.
  auto putLowest = [&](unsigned i, uint64_t& left) {
    unsigned at = Scans::lowestBit(left);
    ends[i] = offset + at;
    if (kMarked) ends[i] |= static_cast<uint32_t>((crs >> (at & 63)) & 1) << 31;
    left &= left - 1;
  };
  size_t found = Scans::bitCount(bits);
  constexpr unsigned kFixed = 5;
  uint64_t left = bits;
  for (unsigned i = 0; i < kFixed; ++i) putLowest(i, left);
  if (found > kFixed) {  // short lines: rare
    left = bits;
    for (unsigned i = 0; i < kFixed; ++i) left &= left - 1;
    for (size_t i = kFixed; i < found; ++i) putLowest(static_cast<unsigned>(i), left);
  }
  return found;
}

// Each 64-byte word gives its line feeds as bits. Where carriage returns or
// a ^Z may be (past plainUntil), a word is taken only if it has no ^Z and
// each of its carriage returns stands right before a line feed (CR LF line
// ends, the usual kind in these sources); such a CR is the end of its line.
// Any other word ends the batch, and the slow path takes the line through it.
template <typename Scans>
inline bool findLineEndsWith(LineReader& r) {
  r.nextEnd = r.endCount = 0;
  r.batchBase = r.scanned;
  size_t reach = r.end - r.scanned < kBatchReach ? r.end : r.scanned + kBatchReach;
  // Where the next line end goes, and the last place a word may start
  // putting its ends (64 of them at most).
  uint32_t* put = r.lineEnds;
  uint32_t* const lastPut = r.lineEnds + (LineReader::kBatch - 64);
  // The line feed at bit 0 of this word belongs to a CR LF whose carriage
  // return ended the word before.
  uint64_t takenLineFeed = 0;
  // Whether a word's carriage returns were taken as line ends: the last
  // such word's, or all of them joined (see below).
  uint64_t anyReturn = 0;
  // The cursor and the reader's fields in locals, which stay in registers
  // through the stores (a byte stored might change a field, for all the
  // compiler knows).
  size_t scanned = r.scanned;
  char* const buf = r.buf;
  const size_t plainUntil = r.plainUntil;
  uint32_t offset = 0;  // scanned less batchBase
  if (scanned + 64 <= reach) {
    const size_t lastWord = reach - 64;
    do {
      const char* p = buf + scanned;
      uint64_t lineFeeds = Scans::bitsOf64(p, '\n') & ~takenLineFeed;
      bool plain;
      if constexpr (Scans::kWordsShowReturns)
        plain = !Scans::anyReturnOrEndMark(p);
      else
        plain = scanned + 64 <= plainUntil;
      if (plain) {
        put += putEnds<false, Scans>(put, offset, lineFeeds, 0);
        takenLineFeed = 0;  // after a CR LF's line feed taken into this word
      } else {
        uint64_t crs = Scans::bitsOf64(p, '\r');
        // A CR as the word's last byte may have its LF as the next word's
        // first, which its line end then takes along.
        uint64_t lineFeedAfter = lineFeeds >> 1;
        if ((crs >> 63) && scanned + 64 < reach && p[64] == '\n')
          lineFeedAfter |= uint64_t{1} << 63;
        bool endMark;
        if constexpr (Scans::kWordsShowReturns)
          endMark = Scans::hasEndMark(p);
        else
          endMark = Scans::bitsOf64(p, kEndMark) != 0;
        if ((crs & ~lineFeedAfter) != 0 || endMark) break;
        // The carriage return of each CR LF becomes the line's end. Done for
        // the whole word ahead, so that no line is read right after a store
        // into it, which would stall the read; and before the line ends are
        // put, so that the bytes loaded for the scans need no loading again.
        // (A word that shows its returns has one here: no test for it.)
        if (Scans::kWordsShowReturns || crs) Scans::carriageReturnsToLineFeeds64(buf + scanned);
        uint64_t lineEnds = (lineFeeds & ~(crs << 1)) | crs;
        // Where every line end is a CR LF, as in most words of such a
        // source, each is marked by the offset they share.
        if (lineEnds == crs)
          put += putEnds<false, Scans>(put, offset | (uint32_t{1} << 31), lineEnds, 0);
        else
          put += putEnds<true, Scans>(put, offset, lineEnds, crs);
        takenLineFeed = crs >> 63;
        // A word that shows its carriage returns comes here only with one
        // (or a ^Z, which ended the batch above): the last one's are enough.
        if constexpr (Scans::kWordsShowReturns)
          anyReturn = crs;
        else
          anyReturn |= crs;
      }
      scanned += 64;
      offset += 64;
    } while (scanned <= lastWord && put <= lastPut);
  }
  // Wherever the batch stopped, a line feed taken along is behind it.
  r.scanned = scanned + takenLineFeed;
  r.endCount = static_cast<unsigned>(put - r.lineEnds);
  r.endsMarked = anyReturn != 0;
  return put != r.lineEnds;
}

#if defined(VORKA_HAVE_AVX2)
// Everything findLineEndsWith calls is built into this one function for
// AVX2 (and the count and bit instructions that come with it).
__attribute__((target("avx2,popcnt,bmi,bmi2"), flatten)) bool findLineEndsAvx2(LineReader& r) {
  return findLineEndsWith<Avx2Scans>(r);
}
#endif

}  // namespace

// The one place that chooses among the twins.
bool findLineEnds(LineReader& r) {
  switch (r.vectors) {
#if defined(VORKA_HAVE_AVX2)
    case Vectors::Avx2:
      return findLineEndsAvx2(r);
#endif
#if defined(VORKA_HAVE_SSE2)
    case Vectors::Sse2:
      return findLineEndsWith<ByteScans<simd::Sse2Bytes>>(r);
#endif
    default:
      return findLineEndsWith<ByteScans<simd::PlainBytes>>(r);
  }
}
