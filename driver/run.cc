#include "driver/run.h"

#include <chrono>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "driver/found_lines.h"
#include "scan/scan.h"
#include "text/format.h"

namespace {

constexpr Template kProgress = "\r%d";
constexpr Template kLineEnd = "\n";

int64_t nowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The count is due every 20 lines. To a file or a pipe each is held back
// until the output is complete or something else is said (writeHeldCounts);
// on a terminal each write costs a system call and a redraw, which would make
// a run there several times slower, so no more than twenty a second are
// written (and the last one at the end).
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
}

// The counts due and not yet written, each of them, into the error stream:
// what it owes before anything more is written to it or to standard output.
void writeHeldCounts(void* context) {
  Run& run = *static_cast<Run*>(context);
  Progress& p = run.progress;
  if (!p.show || p.throttled) return;
  for (int64_t count = p.shown + 20; count <= p.due; count += 20) {
    appendFormatted<kProgress>(run.errorStream, count);
    p.shown = count;
  }
}

// Counts a line, and shows the count on the error stream every 20 lines.
inline void countLine(Run& run, int64_t& count, int& untilProgress) {
  ++count;
  if (--untilProgress == 0) {
    untilProgress = 20;
    showProgress(run, count);
  }
}

// Where the loop stands: the lines counted, and how many more until the
// progress count is due again.
struct LineCount {
  int64_t lines = 0;
  int untilProgress = 20;
};

// Counts n lines that went by, showing the progress count where it falls due.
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

// countLinesSlowly for the lines at a batch's end, thousands of them when
// the batch's last lines were plain. Unless a terminal shows the counts,
// only the last one due matters (the others are written with it, when held
// back), and it is worked out at once.
void countManyLines(Run& run, LineCount& count, int64_t n) {
  if (run.progress.throttled || n < count.untilProgress) return countLinesSlowly(run, count, n);
  int64_t past = (n - count.untilProgress) % 20;  // lines past the last count due
  count.lines += n;
  count.untilProgress = static_cast<int>(20 - past);
  showProgress(run, count.lines - past);
}

// Takes line number lineNumber, a whole line that is not simply copied, given
// its plainLabelEnd: a label moved to a line of its own, or the full analysis.
VORKA_ALWAYS_INLINE void expandOrCopyLine(Run& run, int64_t lineNumber, std::string_view line,
                                          size_t labelEnd) {
  if (needsAnalysis(labelEnd) && labelEnd != kNeedsAnalysis) {
    size_t blanks = labelEnd - kDotAfterBlanks;
    if (run.plainDirectives) return expandPlainLineAt(run.expansion, lineNumber, line, blanks);
    return expandLineAt(run.expansion, lineNumber, line, blanks);
  }
  if (labelEnd == kNeedsAnalysis || run.analyzeEveryLine) {
    if (run.plainDirectives) return expandPlainLine(run.expansion, lineNumber, line);
    return expandLine(run.expansion, lineNumber, line);
  }
  writeLabelledLine(*run.expansion.output, line, labelEnd);
}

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
    expandOrCopyLine(run, lineNumber, line, plainLabelEnd(line));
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

// A line found ahead that the loop leaves to the long way, line number
// `number`: one that needs the full analysis, one whose long start is no
// indent, and every line when each is analysed. Out of line, so that the
// loop that copies the others keeps its cursors in registers.
__attribute__((noinline)) void takeFoundLineSlowly(Run& run, int64_t number,
                                                   std::string_view line) {
  size_t labelEnd = run.analyzeEveryLine ? plainLabelEnd(line) : labelEndAfterQuickTest(line);
  if (run.analyzeEveryLine || needsAnalysis(labelEnd))
    return expandOrCopyLine(run, number, line, labelEnd);
  writeLabelledLine(run.outputFile, line, labelEnd);
}

// dotAfterLongIndent, in the loop built for AVX2 its twin.
template <bool Avx2>
VORKA_ALWAYS_INLINE size_t dotAfterLongIndentFor(std::string_view line) {
#if defined(VORKA_HAVE_AVX2)
  if constexpr (Avx2) return dotAfterLongIndentAvx2(line);
#endif
  return dotAfterLongIndent(line);
}

// The lines found ahead, most of them copied right there; the others go the
// long way, through the output file's sink. The lines are counted a batch
// at a time, and before each line that goes the long way, as a problem it
// reports comes after the counts due. False when a write failed. Avx2: the
// loop is built for AVX2, and long indents are stepped over 32 bytes at once.
// kMarked: the batch may have marked line ends (see takePlainFoundLines).
template <bool Avx2, bool kMarked>
VORKA_ALWAYS_INLINE bool takeFoundLinesWith(Run& run, int64_t& lineNumber, int& untilProgress) {
  Sink& out = run.outputFile;
  FoundLines lines = foundLines(run.reader);
  const int64_t before = lineNumber;
  // The lines counted, and the line whose count is due next: lines before
  // it need no counting one by one.
  LineCount count{lineNumber, untilProgress};
  // With no count shown, none is due before the end of the batch: the
  // counts are worked out once, there. Held in the run, which the loop has
  // in a register anyway: a local would be reached through the closures.
  int64_t& dueAt = run.progress.dueAtLine;
  dueAt = run.progress.show ? lineNumber + untilProgress : INT64_MAX;
  auto countTo = [&](int64_t number) {
    if (number < run.progress.dueAtLine) return;
    countLinesSlowly(run, count, number - count.lines);
    dueAt = count.lines + count.untilProgress;
  };
  run.plainDirectives = plainExpansion(run.expansion);
  // The directive lines' routine for the batch, chosen once.
  void (*const expandAt)(Expansion&, int64_t, std::string_view, size_t) =
      run.plainDirectives ? expandPlainLineAt : expandLineAt;
  // And for those whose indent is past what the quick test sees.
  void (*const expandLongAt)(Expansion&, int64_t, std::string_view, size_t) =
      run.plainDirectives ? expandPlainLongIndentAt : expandLineAt;
  // The constant bytes of the quick test and the label test, made once and
  // held in memory, where the vector instructions read them at no cost.
  simd::FastBytes::Constants k = simd::FastBytes::constants();
  simd::FastBytes::hold(k);
  int64_t end = before;
  if (run.analyzeEveryLine) {
    std::string_view line;
    while (nextFoundLine(lines, line)) {
      countTo(++end);
      takeFoundLineSlowly(run, end, line);
      if (out.failed) break;
    }
  } else {
    end = takePlainFoundLines<kMarked>(
        lines, out, before, k,
        [&](std::string_view line, int64_t number, QuickTest test) __attribute__((always_inline)) {
          countTo(number);
          // One way out, where the loop tests for a failed write.
          size_t blanks = 0;
          bool directive;
          if (test.look != kLongStart) {
            directive = indentBeforeDot(line, test.look, &blanks);
            if (!directive) {
              // A label on a line of its own, mostly.
              if (labelAlone(line, test.look, k)) {
                writeLabelAlone(out, line);
              } else {
                size_t labelEnd = labelEndAfterQuickTest(line);
                if (needsAnalysis(labelEnd))
                  takeFoundLineSlowly(run, number, line);
                else
                  writeLabelledLine(out, line, labelEnd);
              }
            }
          } else {
            // No dot within the sixteen bytes: the indent may be long.
            blanks = dotAfterLongIndentFor<Avx2>(line);
            if (blanks == kNeedsAnalysis)
              takeFoundLineSlowly(run, number, line);
            else if (blanks == 0)
              writeLine(out, line);
            else
              expandLongAt(run.expansion, number, line, blanks);
            directive = false;
          }
          if (directive) expandAt(run.expansion, number, line, blanks);
          return !out.failed;
        });
  }
  countManyLines(run, count, end - count.lines);
  putBack(run.reader, lines);
  lineNumber = end;
  untilProgress = count.untilProgress;
  return !out.failed;
}

// The loop as the build's target has it, and built for AVX2 for the
// processors that have it (the reader's twin, text/vectors.h): the byte
// classes and copies stay sixteen bytes wide, but the three-operand forms
// of the vector instructions need fewer register moves among them, and the
// bit instructions that come with AVX2 (BMI: the lowest bit set, the count
// of trailing zeros) make the quick test's steps one instruction each.
// (Wider copies here cost the other paths more than they save.)
// Each is built twice, for a batch with marked line ends and for one with
// none: apart, each loop has the registers to itself.
__attribute__((noinline)) bool takeMarkedFoundLines(Run& run, int64_t& lineNumber,
                                                    int& untilProgress) {
  return takeFoundLinesWith<false, true>(run, lineNumber, untilProgress);
}
bool takeFoundLines(Run& run, int64_t& lineNumber, int& untilProgress) {
  if (run.reader.endsMarked) return takeMarkedFoundLines(run, lineNumber, untilProgress);
  return takeFoundLinesWith<false, false>(run, lineNumber, untilProgress);
}
#if defined(VORKA_HAVE_AVX2)
__attribute__((target("avx2,popcnt,bmi,bmi2"), noinline)) bool takeMarkedFoundLinesAvx2(
    Run& run, int64_t& lineNumber, int& untilProgress) {
  return takeFoundLinesWith<true, true>(run, lineNumber, untilProgress);
}
__attribute__((target("avx2,popcnt,bmi,bmi2"))) bool takeFoundLinesAvx2(Run& run,
                                                                        int64_t& lineNumber,
                                                                        int& untilProgress) {
  if (run.reader.endsMarked) return takeMarkedFoundLinesAvx2(run, lineNumber, untilProgress);
  return takeFoundLinesWith<true, false>(run, lineNumber, untilProgress);
}
#endif

}  // namespace

Run::Run() {
  resetSink(outputFile);
  resetSink(standardOutput);
  resetSink(errorStream);
  standardOutput.partner = &errorStream;
  errorStream.partner = &standardOutput;
  errorStream.owed = writeHeldCounts;
  errorStream.owedContext = this;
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

namespace {

enum class LineTaken { Line, InputEnded, ReadFailed, WriteFailed };

// Takes the next line of run.reader (a line longer than its buffer whole).
LineTaken takeReaderLine(Run& run, LineCount& count) {
  LineReader& reader = run.reader;
  std::string_view line = readLine(reader);
  if (!line.data()) return reader.failed ? LineTaken::ReadFailed : LineTaken::InputEnded;
  countLine(run, count.lines, count.untilProgress);
  if (reader.lineGoesOn) {
    if (!takeLongLine(run, count.lines, line)) {
      if (reader.failed) return LineTaken::ReadFailed;
      return run.outputFile.failed ? LineTaken::WriteFailed : LineTaken::InputEnded;
    }
  } else {
    expandOrCopyLine(run, count.lines, line, plainLabelEnd(line));
  }
  return run.outputFile.failed ? LineTaken::WriteFailed : LineTaken::Line;
}

}  // namespace

LoopEnd runLines(Run& run) {
  LineCount count;
  LineTaken taken;
  do {
#if defined(VORKA_HAVE_AVX2)
    bool written = run.reader.vectors == Vectors::Avx2
                       ? takeFoundLinesAvx2(run, count.lines, count.untilProgress)
                       : takeFoundLines(run, count.lines, count.untilProgress);
#else
    bool written = takeFoundLines(run, count.lines, count.untilProgress);
#endif
    if (!written) return LoopEnd::WriteFailed;
    // None is left found ahead: this finds more, or takes a line the slow way.
    taken = takeReaderLine(run, count);
  } while (taken == LineTaken::Line);
  if (taken == LineTaken::WriteFailed) return LoopEnd::WriteFailed;
  // The input has ended, or a read failed: the ^Z warning, and which.
  LineReader& reader = run.reader;
  run.expansion.lineNumber = count.lines;
  if (run.expansion.options.warnings) warnAtEndOfInput(run.expansion, reader, count.lines);
  return reader.failed ? LoopEnd::ReadFailed : LoopEnd::Done;
}

void reportEndOfInput(Run& run) {
  Progress& p = run.progress;
  if (run.errorStream.owed) run.errorStream.owed(run.errorStream.owedContext);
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
