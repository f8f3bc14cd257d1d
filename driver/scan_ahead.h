// Finding the line ends and telling the plain lines, on a thread of its own,
// ahead of the line loop: the loop then only copies a plain line, or hands
// the others on, while the next lines are found.
//
// The thread only reads the reader's buffer, and only the bytes after the
// lines it has handed over; the loop writes only into lines it has been
// handed (a CR LF's carriage return made the line feed). When a scan stops
// where the reader's own would (the bytes read so far are used up, or a
// stray carriage return or a ^Z), the thread has gone idle before the loop
// hears of it, so that the slow path may move and refill the buffer.
#ifndef VORKA_DRIVER_SCAN_AHEAD_H_
#define VORKA_DRIVER_SCAN_AHEAD_H_

#include <cstddef>
#include <cstdint>

#include "scan/scan.h"
#include "text/line_reader.h"

struct ScanAhead;

// From now on the reader's batches come from a thread scanning ahead, each
// line end with its tag (tagOf its plainLabelEnd). False when no thread can
// be had: the reader then scans for itself, as before.
bool startScanAhead(LineReader& reader, ScanAhead** scanAhead);
// Stops and joins the thread; the reader scans for itself again.
void stopScanAhead(LineReader& reader, ScanAhead* scanAhead);

// A line's plainLabelEnd in one byte, and back.
inline uint8_t tagOf(size_t labelEnd) {
  if (labelEnd == kNeedsAnalysis) return 255;
  if (labelEnd >= kDotAfterBlanks) return static_cast<uint8_t>(32 + (labelEnd - kDotAfterBlanks));
  return static_cast<uint8_t>(labelEnd);  // a label's end: 16 at most
}
inline size_t labelEndOf(uint8_t tag) {
  if (tag < 32) return tag;
  if (tag == 255) return kNeedsAnalysis;
  return kDotAfterBlanks + (tag - 32u);
}

#endif  // VORKA_DRIVER_SCAN_AHEAD_H_
