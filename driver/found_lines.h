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
// kMarked false: for a batch whose ends are all unmarked (the reader's
// endsMarked false, as in a source with LF line ends), where each line
// starts at the end of the line before, with no end to unmark.
template <bool kMarked, typename Other>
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
    const char* after;  // the line feed's next byte
    if (kMarked) {
      after = base + (found & 0x7FFFFFFF);
    } else {
      after = base + found;
    }
    std::string_view line(pos, static_cast<size_t>(after - pos));
    pos = kMarked ? after + (found >> 31) : after;
    QuickTestSteps steps = quickTestSteps(line, k);
    QuickTest test = steps.look();
    if (steps.plain()) {
      if (w + line.size() <= roomEnd) {
        w = putLine(w, line);
        continue;
      }
      test = QuickTest{0};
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

#endif  // VORKA_DRIVER_FOUND_LINES_H_
