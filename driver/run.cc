#include "driver/run.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "scan/scan.h"
#include "text/format.h"

namespace {

constexpr Template kProgress = "\r%d";
constexpr Template kLineEnd = "\n";

// Counts a line, and shows the count on the error stream every 20 lines.
void countLine(Sink& errorStream, int64_t& count, int& untilProgress) {
  ++count;
  if (--untilProgress == 0) {
    untilProgress = 20;
    writeFormatted<kProgress>(errorStream, count);
  }
}

// A line that is not simply copied, given plainLabelEnd of it: a label moved
// to a line of its own, or a line for analysis.
void takeLine(Run& run, int64_t lineNumber, std::string_view line, size_t labelEnd) {
  if (labelEnd == kNeedsAnalysis)
    expandLine(run.expansion, lineNumber, line);
  else
    writeLine(run.outputFile, line, labelEnd);
}

// A line longer than the reader's buffer, of which `piece` is the first
// piece, with plainLabelEnd of it. One that needs no analysis goes through a
// piece at a time; any other is gathered whole, with the padding the scans
// need after it, and then analysed like any line. False when the input ended
// inside the line.
bool takeLongLine(Run& run, int64_t lineNumber, std::string_view piece, size_t labelEnd) {
  LineReader& reader = run.reader;
  if (labelEnd != kNeedsAnalysis) {
    writeLine(run.outputFile, piece, labelEnd);
    while (reader.lineGoesOn) {
      piece = readLine(reader);
      if (!piece.data()) return false;
      writeLine(run.outputFile, piece);
    }
    return true;
  }
  std::string& whole = run.wholeLine;
  whole.assign(piece);
  bool inputGoesOn = true;
  while (reader.lineGoesOn) {
    piece = readLine(reader);
    if (!piece.data()) {
      inputGoesOn = false;
      break;
    }
    whole.append(piece);
  }
  size_t size = whole.size();
  whole.append(kLinePadding, '\0');
  expandLine(run.expansion, lineNumber, std::string_view(whole.data(), size));
  return inputGoesOn;
}

// The lines found ahead. The cursors of the reader and of the output are held
// in locals, so that the loop keeps them in registers: most lines are copied
// right there, and only the others go the long way, through the output
// file's sink. False when a write failed.
bool takeFoundLines(Run& run, int64_t& lineNumber, int& untilProgress) {
  Sink& out = run.outputFile;
  FoundLines lines = foundLines(run.reader);
  char* w = out.bytes + out.size;
  char* full = out.bytes + out.capacity;
  int64_t count = lineNumber;
  std::string_view line;
  while (nextFoundLine(lines, line)) {
    countLine(run.errorStream, count, untilProgress);
    size_t labelEnd = plainLabelEnd(line);
    if (labelEnd == 0 && line.size() + 2 <= static_cast<size_t>(full - w)) {
      w = putLine(w, line);
      continue;
    }
    out.size = static_cast<size_t>(w - out.bytes);
    takeLine(run, count, line, labelEnd);
    w = out.bytes + out.size;
    full = out.bytes + out.capacity;
    if (out.failed) break;
  }
  putBack(run.reader, lines);
  out.size = static_cast<size_t>(w - out.bytes);
  lineNumber = count;
  return !out.failed;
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
  releaseReader(reader);
  releaseSink(outputFile);
  releaseSink(standardOutput);
  releaseSink(errorStream);
  std::string().swap(wholeLine);
#if defined(__GLIBC__)
  // The buffers of a large run were grown by doubling; the allocator keeps
  // what it freed in its heap, where later small allocations pin it. A
  // program that runs many sources in one process would carry the largest
  // run's memory to the end: hand it back now.
  malloc_trim(0);
#endif
}

LoopEnd runLines(Run& run) {
  LineReader& reader = run.reader;
  int64_t lineNumber = 0;
  int untilProgress = 20;
  for (;;) {
    if (!takeFoundLines(run, lineNumber, untilProgress)) return LoopEnd::WriteFailed;
    // None is left found ahead: this finds more, or takes a line the slow way.
    std::string_view line = readLine(reader);
    if (!line.data()) break;
    countLine(run.errorStream, lineNumber, untilProgress);
    size_t labelEnd = plainLabelEnd(line);
    if (reader.lineGoesOn) {
      if (!takeLongLine(run, lineNumber, line, labelEnd)) break;
    } else {
      takeLine(run, lineNumber, line, labelEnd);
    }
    if (run.outputFile.failed) return LoopEnd::WriteFailed;
  }
  run.expansion.lineNumber = lineNumber;
  return reader.failed ? LoopEnd::ReadFailed : LoopEnd::Done;
}

void reportEndOfInput(Run& run) {
  reportOpenStructures(run.expansion);
  writeFormatted<kLineEnd>(run.standardOutput);
  writeText(run.errorStream, "\r             \r");
}
