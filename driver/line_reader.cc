/*
 * Hands out source lines as views into one growing buffer. readLine looks for the next line feed
 * and ^Z through finders that remember earlier searches, and calls refill when neither is in the
 * unread bytes. Refilling moves or reallocates the buffer, so a view lasts only until the next
 * readLine.
 */
#include "driver/line_reader.h"

#include <errno.h>
#include <string.h>
#include <unistd.h>

std::string_view lineText;

namespace {

constexpr size_t kBlockSize = 1 << 20;
constexpr char kEndMark = 26;  // ^Z

// The first byte c at or after `from`, or reader.end when there is none.
size_t findByte(LineReader& r, ByteFinder& f, char c, size_t from) {
  // A remembered hit behind `from` has been consumed, so the search restarts there; otherwise only
  // bytes not yet searched are scanned.
  if (f.found < from) f.found = f.searchedTo = from;
  if (f.found == f.searchedTo && f.searchedTo < r.end) {
    const void* p = memchr(r.buf.data() + f.searchedTo, c, r.end - f.searchedTo);
    f.found = p ? static_cast<size_t>(static_cast<const char*>(p) - r.buf.data()) : r.end;
    f.searchedTo = r.end;
  }
  return f.found;
}

// Keeps a finder in step when the buffer's contents move down by `shift`; a hit among the
// discarded bytes is forgotten.
void shiftFinder(ByteFinder& f, size_t shift) {
  if (f.found < shift) {
    f.found = f.searchedTo = 0;
  } else {
    f.found -= shift;
    f.searchedTo -= shift;
  }
}

// Moves the unread bytes to the front, makes room and reads once more.
bool refill(LineReader& r) {
  if (r.pos > 0) {
    memmove(r.buf.data(), r.buf.data() + r.pos, r.end - r.pos);
    shiftFinder(r.lineFeed, r.pos);
    shiftFinder(r.carriageReturn, r.pos);
    shiftFinder(r.endMark, r.pos);
    r.end -= r.pos;
    r.pos = 0;
  }
  // Still full after the move means one unfinished line fills the buffer, so it doubles, from 1
  // MiB to 2 MiB at first.
  if (r.end == r.buf.size()) r.buf.resize(r.buf.size() * 2);
  for (;;) {
    ssize_t n = read(r.fd, r.buf.data() + r.end, r.buf.size() - r.end);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) r.atEof = true;
    r.end += static_cast<size_t>(n);
    return true;
  }
}

// Drops the carriage returns in buf[start, stop) in place; returns the bytes kept.
size_t dropCarriageReturns(LineReader& r, size_t start, size_t stop) {
  size_t cr = findByte(r, r.carriageReturn, '\r', start);
  if (cr >= stop) return stop - start;
  char* b = r.buf.data();
  size_t w = cr;
  for (size_t i = cr + 1; i < stop; ++i) {
    if (b[i] != '\r') b[w++] = b[i];
  }
  return w - start;
}

}  // namespace

void openReader(LineReader& reader, int fd) {
  reader = LineReader();
  reader.fd = fd;
  reader.buf.resize(kBlockSize);
}

void openReaderOnText(LineReader& reader, std::string_view text) {
  reader = LineReader();
  reader.buf.assign(text.begin(), text.end());
  reader.end = text.size();
  reader.atEof = true;
}

ReadResult readLine(LineReader& r, std::string_view* line) {
  for (;;) {
    size_t lf = findByte(r, r.lineFeed, '\n', r.pos);
    size_t mark = findByte(r, r.endMark, kEndMark, r.pos);
    if (lf == r.end && mark == r.end && !r.atEof) {
      if (!refill(r)) return ReadResult::Failed;
      continue;
    }
    size_t stop, next;
    // The mark is consumed but left out of the line. After text it ends just that line: a^Zb gives
    // a, then b.
    if (mark < lf) {
      stop = mark;
      next = mark + 1;
    } else {
      stop = next = lf < r.end ? lf + 1 : r.end;
    }
    size_t start = r.pos;
    size_t kept = dropCarriageReturns(r, start, stop);
    r.pos = next;
    // Nothing kept means the end, whether from end of file, a leading ^Z or only carriage returns
    // before either.
    if (kept == 0) return ReadResult::End;
    *line = std::string_view(r.buf.data() + start, kept);
    return ReadResult::Line;
  }
}
