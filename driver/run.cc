#include "driver/run.h"

#include <chrono>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "driver/found_lines.h"
#include "scan/scan.h"
#include "text/format.h"
#include "text/line_blocks.h"

namespace {

constexpr Template kProgress = "\r%d";
constexpr Template kLineEnd = "\n";

int64_t nowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The count is due every 20 lines. To a file or a pipe each goes into the
// console buffer; on a terminal each write costs a system call and a redraw,
// which made a run there several times slower, so no more than twenty a
// second are written (and the last one at the end).
__attribute__((noinline)) void showThrottledProgress(Run& run, int64_t count) {
  Progress& p = run.progress;
  int64_t now = nowNs();
  if (now < p.nextShowNs) return;
  p.nextShowNs = now + 50000000;
  p.shown = count;
  writeFormatted<kProgress>(run.errorStream, count);
}

inline void showProgress(Run& run, int64_t count) {
  Progress& p = run.progress;
  p.due = count;
  if (!p.show) return;
  if (p.throttled) return showThrottledProgress(run, count);
  p.shown = count;
  writeFormatted<kProgress>(run.errorStream, count);
}

// Counts a line, and shows the count on the error stream every 20 lines.
inline void countLine(Run& run, int64_t& count, int& untilProgress) {
  ++count;
  if (--untilProgress == 0) {
    untilProgress = 20;
    showProgress(run, count);
  }
}

}  // namespace

void takeLine(Run& run, int64_t lineNumber, std::string_view line, size_t labelEnd) {
  if (needsAnalysis(labelEnd) && labelEnd != kNeedsAnalysis)
    return expandLineAt(run.expansion, lineNumber, line, labelEnd - kDotAfterBlanks);
  if (labelEnd == kNeedsAnalysis || run.analyseEveryLine)
    return expandLine(run.expansion, lineNumber, line);
  writeLabelledLine(*run.expansion.output, line, labelEnd);
}

namespace {

// A line longer than the reader's buffer, of which `piece` is the first
// piece. Its start is gathered until it tells whether the line is a
// directive: one that is not goes through a piece at a time, so that memory
// stays bounded whatever the line holds; a directive line is gathered whole,
// with the padding the scans need after it, and then expanded like any line.
// False when the input ended inside the line; a failed write stops it.
bool takeLongLine(Run& run, int64_t lineNumber, std::string_view piece) {
  LineReader& reader = run.reader;
  Sink& out = run.outputFile;
  // The line so far, followed by the padding the scans read.
  std::string& held = run.wholeLine;
  size_t heldSize = 0;
  bool goesOn = true;
  bool inputGoesOn = true;
  auto hold = [&](std::string_view more) {
    held.resize(heldSize);
    held.append(more);
    heldSize = held.size();
    held.append(kLinePadding, '\0');
    goesOn = reader.lineGoesOn;
  };
  auto gather = [&]() {
    piece = readLine(reader);
    if (!piece.data()) {
      inputGoesOn = goesOn = false;
      return;
    }
    hold(piece);
  };
  auto padded = [&]() { return std::string_view(held.data(), heldSize); };
  held.clear();
  hold(piece);
  LabelSplit label;
  LineStart kind = LineStart::NeedMore;
  while (goesOn && (kind = classifyLineStart(padded(), &label)) == LineStart::NeedMore) gather();
  if (kind == LineStart::Directive)
    while (goesOn) gather();
  if (!goesOn) {
    // The whole line is known: taken as any line is.
    std::string_view line = padded();
    takeLine(run, lineNumber, line, plainLabelEnd(line));
    return inputGoesOn;
  }
  // An ordinary line that goes on: its label on a line of its own, then the
  // rest as it comes.
  size_t cut = label.ownLine() ? label.restBegin : 0;
  if (cut > 0 && restIsEqu(padded().substr(cut))) cut = 0;
  run.expansion.lineNumber = lineNumber;
  markLine(run.expansion, lineNumber, padded(), cut == 0);
  if (cut > 0) {
    appendBytes(out, held.data(), cut);
    putLineEnd(out);
  }
  appendBytes(out, held.data() + cut, heldSize - cut);
  bool endsLine = false;
  while (goesOn && !out.failed) {
    piece = readLine(reader);
    if (!piece.data()) {
      inputGoesOn = false;
      break;
    }
    writeLine(out, piece);
    goesOn = reader.lineGoesOn;
    endsLine = !piece.empty() && piece.back() == '\n';
  }
  noteLineWritten(run.expansion, endsLine);
  return inputGoesOn;
}

// The lines found ahead by the reader (after a long line, which is read
// through them), each taken on its own.
bool takeFoundLines(Run& run, LineCount& count) {
  FoundLines lines = foundLines(run.reader);
  std::string_view line;
  while (!run.outputFile.failed && nextFoundLine(lines, line)) {
    countLines(run, count, 1);
    takeLine(run, count.lines, line, plainLabelEnd(line));
  }
  putBack(run.reader, lines);
  return !run.outputFile.failed;
}

// One 32-byte move: one instruction where the processor has AVX2 (the
// AVX2 twin of the loop is built for it), two otherwise.
VORKA_ALWAYS_INLINE void copy32(char* w, const char* p) {
  typedef char Bytes32 __attribute__((vector_size(32), aligned(1)));
  Bytes32 v;
  memcpy(&v, p, 32);
  memcpy(w, &v, 32);
}

// Copies n bytes from p to w and returns the end. The bytes are whole lines
// of the reader's (kLinePadding readable bytes after them) going to a sink
// with room for them (kSinkSlack writable after it). Up to 64 bytes, nearly
// every line, are two fixed moves: no branch on a length, which varies too
// much to be foreseen.
VORKA_ALWAYS_INLINE char* putSpan(char* w, const char* p, size_t n) {
  static_assert(readStaysInPadding(kFixedLineCopy), "the fixed copy reads 64 bytes of any line");
  static_assert(writeStaysInSlack(kFixedLineCopy), "and writes 64 bytes at the sink's end");
  copy32(w, p);
  copy32(w + 32, p + 32);
  for (size_t i = 64; i < n; i += 32) copy32(w + i, p + i);
  return w + n;
}

// The reader's lines buf[from, to] (to: a line feed), which go out as they
// are, with CR LF for each line feed in `bare` (a block's bits, the block at
// base; a CR LF already is one).
VORKA_ALWAYS_INLINE char* putLines(char* w, const char* buf, size_t from, size_t to, size_t base,
                                   uint64_t bare) {
  const char* p = buf + from;
  for (; bare; bare &= bare - 1) {
    const char* lf = buf + base + static_cast<size_t>(__builtin_ctzll(bare));
    w = putSpan(w, p, static_cast<size_t>(lf - p));
    memcpy(w, "\r\n", 2);
    w += 2;
    p = lf + 1;
  }
  return putSpan(w, p, static_cast<size_t>(buf + to + 1 - p));
}

// The same into a sink that may be short of room, in pieces as they come.
void appendLines(Sink& out, const char* buf, size_t from, size_t to, size_t base, uint64_t bare) {
  const char* p = buf + from;
  for (; bare; bare &= bare - 1) {
    const char* lf = buf + base + static_cast<size_t>(__builtin_ctzll(bare));
    appendBytes(out, p, static_cast<size_t>(lf - p));
    putLineEnd(out);
    p = lf + 1;
  }
  appendBytes(out, p, static_cast<size_t>(buf + to + 1 - p));
}

// The bits of x that are set.
template <Vectors kTwin>
VORKA_ALWAYS_INLINE unsigned bitCount(uint64_t x) {
  // The AVX2 build's processor counts them in one instruction.
  if (kTwin == Vectors::Avx2) return static_cast<unsigned>(__builtin_popcountll(x));
  x -= (x >> 1) & 0x5555555555555555ull;
  x = (x & 0x3333333333333333ull) + ((x >> 2) & 0x3333333333333333ull);
  x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Full;
  return static_cast<unsigned>((x * 0x0101010101010101ull) >> 56);
}

// The bits from bit k on, and those below it (k under 64).
inline uint64_t fromBit(unsigned k) {
  return ~uint64_t{0} << k;
}

// Takes the reader's lines from its position through the whole 64-byte
// blocks it holds, classed a batch of blocks at a time (text/line_blocks.h).
// The lines with no mark go out as they are, all those between two marked
// lines at once; a marked line is taken as any line is (a label, a
// directive, or neither after all), and one with a stray carriage return
// or a ^Z stops the stretch, for the reader's slow path. The stretch stops
// too at the first line that does not end in the blocks. False when a
// write failed.
template <Vectors kTwin>
VORKA_ALWAYS_INLINE bool takeBlocksWith(Run& run, LineCount& count, Vectors twin) {
  constexpr size_t kBlocksAtOnce = 16;
  LineReader& r = run.reader;
  Sink& out = run.outputFile;
  BlockMasks masks[kBlocksAtOnce];
  BlockCarry carry;
  char* const buf = r.buf;
  size_t base = r.pos;  // the block's first byte
  size_t from = r.pos;  // the first byte not yet taken: a line's start
  bool marked = false;  // the line at `from` has a mark before base
  bool odd = false;     // ... which is odd
  // In locals, which a store through the output's cursor cannot change.
  LineCount n = count;
  char* w = out.bytes + out.size;
  char* full = out.bytes + out.capacity;
  // Puts the lines buf[from, to] out (to: a line feed; `bare`: the bits of
  // the block's line feeds among them that have no CR before them), making
  // room first when it is short, and counts them.
  auto put = [&](size_t to, uint64_t lineFeeds, uint64_t bare) VORKA_ALWAYS_INLINE_LAMBDA {
    // At most one byte more for each bare line feed, of which there are at
    // most 64 in the block.
    size_t most = to + 1 - from + 64;
    if (VORKA_UNLIKELY(most > static_cast<size_t>(full - w))) {
      out.size = static_cast<size_t>(w - out.bytes);
      if (makeRoom(out, most)) {
        w = putLines(out.bytes + out.size, buf, from, to, base, bare);
      } else {
        appendLines(out, buf, from, to, base, bare);
        w = out.bytes + out.size;
      }
      full = out.bytes + out.capacity;
    } else {
      w = putLines(w, buf, from, to, base, bare);
    }
    from = to + 1;
    countLines(run, n, bitCount<kTwin>(lineFeeds));
  };
  auto lastOf = [&](uint64_t bits) VORKA_ALWAYS_INLINE_LAMBDA {
    return base + 63 - static_cast<size_t>(__builtin_clzll(bits));
  };
  bool stopped = false;
  while (!stopped && !out.failed) {
    size_t blocks = (r.end - base) / 64;
    if (blocks == 0) break;
    if (blocks > kBlocksAtOnce) blocks = kBlocksAtOnce;
    classifyBlocks(twin, buf + base, blocks, base + 64 * blocks < r.end, masks, carry);
    for (size_t b = 0; b < blocks; ++b, base += 64) {
      const BlockMasks m = masks[b];
      if (!marked && m.marks == 0) {
        if (m.lineFeeds != 0) put(lastOf(m.lineFeeds), m.lineFeeds, m.bareLineFeeds);
        continue;
      }
      // The bits of the lines not yet taken: from `from` on.
      uint64_t live = from > base ? fromBit(static_cast<unsigned>(from - base)) : ~uint64_t{0};
      uint64_t lineFeeds = m.lineFeeds & live;
      uint64_t marks = m.marks & live;
      for (;;) {
        // The first marked line: the one at `from`, or the one with the
        // first mark in it.
        unsigned k = 0;
        if (!marked) {
          if (marks == 0) break;
          k = static_cast<unsigned>(__builtin_ctzll(marks));
          uint64_t before = lineFeeds & ~fromBit(k);
          if (before) put(lastOf(before), before, m.bareLineFeeds & before);
        }
        uint64_t ends = lineFeeds & fromBit(k);
        uint64_t here = from > base ? fromBit(static_cast<unsigned>(from - base)) : ~uint64_t{0};
        if (ends == 0) {  // the marked line goes on into the next block
          marked = true;
          odd = odd || (m.odd & here) != 0;
          lineFeeds = 0;
          break;
        }
        unsigned e = static_cast<unsigned>(__builtin_ctzll(ends));
        uint64_t past = e == 63 ? 0 : fromBit(e + 1);
        bool lineOdd = odd || (m.odd & here & ~past) != 0;
        marked = odd = false;
        if (lineOdd) {
          stopped = true;
          break;
        }
        // A CR LF: its carriage return becomes the line's end, as the reader
        // makes it.
        size_t lineEnd = base + e;
        size_t last = lineEnd;
        if (!((m.bareLineFeeds >> e) & 1)) buf[--last] = '\n';
        std::string_view line(buf + from, last + 1 - from);
        countLines(run, n, 1);
        out.size = static_cast<size_t>(w - out.bytes);
        // A line all in the block whose first byte after a few blanks is a
        // dot goes straight to recognition, from the dot.
        uint64_t dot = from >= base ? m.dotsFirst & here & ~past : 0;
        size_t blanks = dot ? base + static_cast<size_t>(__builtin_ctzll(dot)) - from : 16;
        if (blanks < 16)
          expandLineAt(run.expansion, n.lines, line, blanks);
        else
          takeLine(run, n.lines, line, plainLabelEnd(line));
        w = out.bytes + out.size;
        full = out.bytes + out.capacity;
        from = lineEnd + 1;
        lineFeeds &= past;
        marks &= past;
        if (out.failed) break;
      }
      if (stopped || out.failed) break;
      if (lineFeeds) put(lastOf(lineFeeds), lineFeeds, m.bareLineFeeds & lineFeeds);
    }
  }
  out.size = static_cast<size_t>(w - out.bytes);
  count = n;
  r.pos = r.scanned = from;
  r.nextEnd = r.endCount = 0;
  return !out.failed;
}

#if defined(__x86_64__) || defined(__i386__)
// The processors with AVX2 count bits and find them in one instruction each.
__attribute__((target("avx2,popcnt,bmi,bmi2,lzcnt"))) bool takeBlocksAvx2(Run& run,
                                                                          LineCount& count) {
  return takeBlocksWith<Vectors::Avx2>(run, count, Vectors::Avx2);
}
#endif

bool takeBlocks(Run& run, LineCount& count) {
#if defined(__x86_64__) || defined(__i386__)
  if (run.vectors == Vectors::Avx2) return takeBlocksAvx2(run, count);
#endif
  return takeBlocksWith<Vectors::Plain>(run, count, run.vectors);
}

}  // namespace

Run::Run() {
  resetSink(outputFile);
  resetSink(standardOutput);
  resetSink(errorStream);
  standardOutput.partner = &errorStream;
  errorStream.partner = &standardOutput;
  expansion.output = &outputFile;
  expansion.errors = &errorStream;
  expansion.report = &standardOutput;
}

Run::~Run() {
  // Past the read and output buffers of an ordinary run.
  constexpr size_t kLarge = size_t{4} << 20;
  bool large = reader.capacity > kLarge || outputFile.capacity > kLarge ||
               standardOutput.capacity > kLarge || errorStream.capacity > kLarge ||
               wholeLine.capacity() > kLarge || expansion.stack.room > 10000;
  releaseReader(reader);
  releaseSink(outputFile);
  releaseSink(standardOutput);
  releaseSink(errorStream);
  std::string().swap(wholeLine);
#if defined(__GLIBC__)
  // The buffers of a large run were grown by doubling; the allocator keeps
  // what it freed in its heap, where later small allocations pin it. A
  // program that runs many sources in one process would carry the largest
  // run's memory to the end: hand it back now. (Walking the heap costs a
  // small run more than the rest of its end.)
  if (large) malloc_trim(0);
#else
  (void)large;
#endif
}

void countLinesSlowly(Run& run, LineCount& count, int64_t n) {
  while (n >= count.untilProgress) {
    n -= count.untilProgress;
    count.lines += count.untilProgress;
    count.untilProgress = 20;
    showProgress(run, count.lines);
  }
  count.lines += n;
  count.untilProgress -= static_cast<int>(n);
}

LineTaken takeReaderLine(Run& run, LineCount& count, bool slowly) {
  LineReader& reader = run.reader;
  std::string_view line = slowly ? readLineSlowly(reader) : readLine(reader);
  if (!line.data()) return reader.failed ? LineTaken::ReadFailed : LineTaken::InputEnded;
  countLine(run, count.lines, count.untilProgress);
  if (reader.lineGoesOn) {
    if (!takeLongLine(run, count.lines, line)) {
      if (reader.failed) return LineTaken::ReadFailed;
      return run.outputFile.failed ? LineTaken::WriteFailed : LineTaken::InputEnded;
    }
  } else {
    takeLine(run, count.lines, line, plainLabelEnd(line));
  }
  return run.outputFile.failed ? LineTaken::WriteFailed : LineTaken::Line;
}

LoopEnd takeReaderLines(Run& run, LineCount& count) {
  // Every line analysed is taken on its own; otherwise the lines go by in
  // blocks, and only those the blocks stop at are read the reader's slow
  // way (a stray carriage return, a ^Z, the end of what has been read).
  bool inBlocks = !run.analyseEveryLine;
  for (;;) {
    if (!takeFoundLines(run, count)) return LoopEnd::WriteFailed;
    if (inBlocks && !takeBlocks(run, count)) return LoopEnd::WriteFailed;
    LineTaken taken = takeReaderLine(run, count, inBlocks);
    if (taken != LineTaken::Line) return loopEndAfter(taken);
  }
}

LoopEnd endOfLines(Run& run, const LineCount& count) {
  LineReader& reader = run.reader;
  int64_t lineNumber = count.lines;
  run.expansion.lineNumber = lineNumber;
  if (reader.textAfterEndMark && run.expansion.options.warnings) {
    // Said at the line the mark stands on.
    run.expansion.lineNumber = lineNumber + 1;
    reportWarning(run.expansion,
                  "text after the ^Z end mark is not read; remove the ^Z (byte 26) to keep it");
    run.expansion.lineNumber = lineNumber;
  }
  return reader.failed ? LoopEnd::ReadFailed : LoopEnd::Done;
}

LoopEnd runLines(Run& run) {
  LineCount count;
  LoopEnd end = takeReaderLines(run, count);
  if (end == LoopEnd::WriteFailed) return end;
  return endOfLines(run, count);
}

void reportEndOfInput(Run& run) {
  Progress& p = run.progress;
  if (p.show && p.throttled && p.due > p.shown) writeFormatted<kProgress>(run.errorStream, p.due);
  bool leftOpen = run.expansion.stack.level > 0;
  reportOpenStructures(run.expansion);
  if (run.expansion.options.messages == MessageStyle::Gnu) return;  // each message ends its line
  if (run.quiet) {
    // Only what there was to report, its last line ended.
    if (run.expansion.errorCount + run.expansion.warningCount > 0) writeText(run.errorStream, "\n");
    if (leftOpen) writeFormatted<kLineEnd>(*run.expansion.report);
    return;
  }
  writeFormatted<kLineEnd>(*run.expansion.report);
  writeText(run.errorStream, "\r             \r");
}
