// The line loop's fast path: the lines found ahead, copied into a sink as
// they are where the quick test allows it.
#ifndef VORKA_DRIVER_FOUND_LINES_H_
#define VORKA_DRIVER_FOUND_LINES_H_

#include <string_view>

#include "scan/scan.h"
#include "text/compiler.h"
#include "text/line_reader.h"
#include "text/sink.h"

// A line whose plainLabelEnd is not for the analysis: its label (labelEnd
// bytes) on a line of its own, and the rest; a label before an EQU stays on
// its line.
VORKA_ALWAYS_INLINE void writeLabelledLine(Sink& out, std::string_view line, size_t labelEnd) {
  if (labelEnd > 0 && restIsEqu(line.substr(labelEnd))) labelEnd = 0;
  writeLine(out, line, labelEnd);
}

// Takes the lines found ahead: counted() for each, then either copied into
// `out` (a line that goes out as it is, when copyPlainLines) or handed to
// other(line, plainLabelEnd of it), which may append to `out` and returns
// false to stop. The cursors of the lines and of the output are held in
// locals, so that the loop keeps them in registers: a store through the
// output's cursor might change any field of a structure in memory, for all
// the compiler knows, and would have it read again for every line.
template <typename Counted, typename Other>
VORKA_ALWAYS_INLINE void copyFoundLines(FoundLines& lines, Sink& out, bool copyPlainLines,
                                        Counted counted, Other other) {
  char* w = out.bytes + out.size;
  char* full = out.bytes + out.capacity;
  std::string_view line;
  while (nextFoundLine(lines, line)) {
    counted();
    size_t labelEnd = plainLabelEnd(line);
    if (labelEnd == 0 && copyPlainLines && line.size() + 2 <= static_cast<size_t>(full - w)) {
      w = putLine(w, line);
      continue;
    }
    out.size = static_cast<size_t>(w - out.bytes);
    bool goOn = other(line, labelEnd);
    w = out.bytes + out.size;
    full = out.bytes + out.capacity;
    if (!goOn) break;
  }
  out.size = static_cast<size_t>(w - out.bytes);
}

#endif  // VORKA_DRIVER_FOUND_LINES_H_
