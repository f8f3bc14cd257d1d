// The line loop's fast path: the lines found ahead, copied into a sink as
// they are where the quick test allows it.
#ifndef VORKA_DRIVER_FOUND_LINES_H_
#define VORKA_DRIVER_FOUND_LINES_H_

#include <string.h>

#include <string_view>

#include "scan/scan.h"
#include "text/compiler.h"
#include "text/line_reader.h"
#include "text/simd.h"
#include "text/sink.h"

// A line whose plainLabelEnd is not for the analysis: its label (labelEnd
// bytes) on a line of its own, and the rest; a label before an EQU stays on
// its line.
VORKA_ALWAYS_INLINE void writeLabelledLine(Sink& out, std::string_view line, size_t labelEnd) {
  if (labelEnd > 0 && restIsEqu(std::string_view(line.data() + labelEnd, line.size() - labelEnd)))
    labelEnd = 0;
  writeLine(out, line, labelEnd);
}

// A line that labelAlone tells, a label and its colons ending in the line
// feed within fifteen bytes: the label, its line end and an empty line's.
VORKA_ALWAYS_INLINE void writeLabelAlone(Sink& out, std::string_view line) {
  size_t n = line.size();
  if (n + 3 > out.capacity - out.size) return writeLine(out, line, n - 1);
  static_assert(readStaysInPadding(kVectorBytes), "the label is read as one 16-byte move");
  static_assert(writeStaysInSlack(kVectorBytes, 3), "and written as one, at least 3 bytes free");
  char* w = out.bytes + out.size;
  copy16(w, line.data());
  memcpy(w + n - 1, "\r\n\r\n", 4);
  out.size += n + 3;
}

// Takes the lines found ahead, numbered from lineNumber + 1: each line that
// the quick test tells plain is copied into `out`, and each other one handed
// to other(line, number, test), test what the quick test said of it
// (quickTest), which works out the rest of its plainLabelEnd
// (labelEndAfterQuickTest), may append to `out`, and returns false to stop.
// Nothing else is done for a line, and the cursors (into the batch's line
// ends, the buffer and the output) are pointers held in locals, which stay
// in registers through the calls that `other` makes: a store through the
// output's cursor might change any field of a structure in memory, for all
// the compiler knows, and would have it read again for every line. Returns
// the number of the last line taken.
template <typename Other>
VORKA_ALWAYS_INLINE int64_t takePlainFoundLines(FoundLines& lines, Sink& out, int64_t lineNumber,
                                                const simd::FastBytes::Constants& k, Other other) {
  const uint32_t* next = lines.lineEnds + lines.nextEnd;
  const uint32_t* last = lines.lineEnds + lines.endCount;
  const char* base = lines.base;
  const char* pos = lines.buf + lines.pos;
  char* w = out.bytes + out.size;
  // A line of n bytes goes out as n + 1, and putLine needs one more.
  char* roomEnd = out.bytes + out.capacity - 2;
  while (next != last) {
    uint32_t found = *next++;
    ++lineNumber;
    const char* after = base + (found & 0x7FFFFFFF);  // the line feed's next byte
    std::string_view line(pos, static_cast<size_t>(after - pos));
    pos = after + (found >> 31);
    QuickTest test = quickTest(line, k);
    if (test.look == 0 && w + line.size() <= roomEnd) {
      w = putLine(w, line);
      continue;
    }
    out.size = static_cast<size_t>(w - out.bytes);
    bool goOn = other(line, lineNumber, test);
    w = out.bytes + out.size;
    roomEnd = out.bytes + out.capacity - 2;
    if (!goOn) break;
  }
  out.size = static_cast<size_t>(w - out.bytes);
  lines.nextEnd = static_cast<unsigned>(next - lines.lineEnds);
  lines.pos = static_cast<size_t>(pos - lines.buf);
  return lineNumber;
}

#if defined(VORKA_HAVE_AVX2) && defined(VORKA_USE_SSE2)
// Where the line at p ends, for a line that runs past the 64 bytes read at
// its start with no carriage return or ^Z in them: `size`, its bytes up to
// and with its line end (a CR LF's carriage return), and `next`, the bytes
// up to the next line; both 0 when the line needs the reader's slow path (a
// stray carriage return or a ^Z in it, or its end not within the bytes read
// so far). Out of line: one line in twenty runs this far.
struct LineExtent {
  size_t size;
  size_t next;
};
__attribute__((noinline, target("avx2,popcnt,bmi,bmi2"))) inline LineExtent longLineExtent(
    const char* p, const char* end) {
  for (const char* q = p + 64; end - q >= 64; q += 64) {
    uint64_t lineFeeds = simd::bitsOf64Avx2(q, '\n');
    uint64_t stops = simd::returnsOrEndMarks64Avx2(q);
    size_t n = _tzcnt_u64(lineFeeds);
    uint64_t before = _bzhi_u64(stops, static_cast<unsigned>(n));
    size_t at = static_cast<size_t>(q - p) + n;
    if (before == 0 && n < 64) return {at + 1, at + 1};
    if (before == 0) continue;
    if (n < 64 && before == uint64_t{1} << (n - 1) && q[n - 1] == '\r') return {at, at + 1};
    return {0, 0};
  }
  return {0, 0};
}

// takePlainFoundLines for the lines past the batch, once all of it is
// taken: each line's end is found from 64 bytes read at its start, the bytes
// that are also copied out when the line is plain. A line ends at its first
// line feed, or at a carriage return right before it (CR LF), which is made
// a line feed for `other`. There is no ^Z before lines.end. A line that
// holds another carriage return, or whose end is not within the bytes read
// so far (near the buffer's end), is left to the reader's slow path: the
// loop stops there.
template <typename Other>
__attribute__((target("avx2,popcnt,bmi,bmi2"))) inline int64_t takeLinesAheadAvx2(
    FoundLines& lines, Sink& out, int64_t lineNumber, const simd::Sse2Bytes::Constants& k,
    Other other) {
  static_assert(writeStaysInSlack(kFixedLineCopy + 4), "a line is written as two 32-byte moves");
  static_assert(readStaysInPadding(kVectorBytes), "and its first sixteen bytes are tested");
  char* p = lines.buf + lines.pos;
  // The last place from which the 64 bytes read, and the byte after them,
  // lie within lines.end.
  const uintptr_t last = reinterpret_cast<uintptr_t>(lines.end) - 65;
  char* w = out.bytes + out.size;
  char* roomEnd = out.bytes + out.capacity - 2;
  // The quick test's bytes as SSE2 has them, which every processor with
  // AVX2 has; the lookup's constant, made once and held.
  using Bytes = simd::Sse2Bytes;
  __m256i table = simd::lineEndTable();
  __asm__("" : "+m"(table));
  while (reinterpret_cast<uintptr_t>(p) <= last) {
    __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
    uint64_t ends = simd::lineEndBytes64Avx2(p, table);
    // 64 when there is none: the line feed may be the byte after them,
    // which the copy below leaves out and the line end stands for.
    // Spelt out: the compiler clears the count's register first, against
    // a false dependence some processors had, an instruction a line.
    size_t n;
    __asm__("tzcnt %1, %0" : "=r"(n) : "r"(ends) : "cc");
    size_t size = n + 1, next = n + 1;
    if (__builtin_expect(p[n] != '\n', 0)) {
      // Hidden from the compiler, which would otherwise keep p + n for
      // this rare path on the common one.
      size_t at = n;
      __asm__("" : "+r"(at));
      if (ends == 0) {
        LineExtent extent = longLineExtent(p, lines.end);
        if (extent.size == 0) break;
        size = extent.size;
        next = extent.next;
        p[size - 1] = '\n';
      } else if (p[at + 1] == '\n') {  // the byte at n is a carriage return
        p[at] = '\n';
        next = at + 2;
      } else {
        break;
      }
    }
    ++lineNumber;
    std::string_view line(p, size);
    QuickTest test = quickTestOf<Bytes>(_mm256_castsi256_si128(low), k);
    p += next;
    if (__builtin_expect(test.look == 0 && w + size <= roomEnd, 1)) {
      if (__builtin_expect(size <= 65, 1)) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(w), low);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(w + 32), high);
        // Four bytes, which is one store: the two past the line end are
        // slack, or the next line's.
        memcpy(w + size - 1, "\r\n\0", 4);
        w += size + 1;
      } else {
        w = putLine(w, line);
      }
      continue;
    }
    out.size = static_cast<size_t>(w - out.bytes);
    bool goOn = other(line, lineNumber, test);
    w = out.bytes + out.size;
    roomEnd = out.bytes + out.capacity - 2;
    if (!goOn) break;
  }
  out.size = static_cast<size_t>(w - out.bytes);
  lines.pos = static_cast<size_t>(p - lines.buf);
  return lineNumber;
}
#endif

#endif  // VORKA_DRIVER_FOUND_LINES_H_
