#include "driver/driver.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "driver/diagnostics.h"
#include "driver/line_reader.h"
#include "driver/options.h"
#include "driver/writer.h"
#include "expand/expand.h"
#include "scan/scan.h"

namespace {

constexpr Template kProgress = "\r%d";

constexpr size_t kOutputBufferSize = 1 << 20;
// Console text waits in memory unless the stream is a terminal, where the
// progress count must show live.
constexpr size_t kConsoleBufferSize = 1 << 16;

enum class LoopEnd { Done, ReadFailed, WriteFailed };

void resetRun() {
  lineNumber = 0;
  errorCount = 0;
  resetNestStack();
  lineFields = LineFields();
  resetSink(outputFile);
  resetSink(standardOutput);
  resetSink(errorStream);
  standardOutput.partner = &errorStream;
  errorStream.partner = &standardOutput;
}

void useConsole(Sink& sink, int fd) {
  attachSink(sink, fd, kConsoleBufferSize, isatty(fd));
}

// Flushes standard output and the error stream, then hands back the status.
int finish(int status) {
  flushSink(standardOutput);
  flushSink(errorStream);
  return status;
}

// A line longer than the reader's buffer, of which `piece` is the first
// piece, with plainLabelEnd of it. One that needs no analysis goes through a
// piece at a time; any other is gathered whole, with the padding the scans
// need after it, and then analysed like any line. False when the input ended
// inside the line.
bool takeLongLine(LineReader& reader, std::string_view piece, size_t labelEnd) {
  if (labelEnd != kNeedsAnalysis) {
    writeLine(outputFile, piece, labelEnd);
    while (reader.lineGoesOn) {
      piece = readLine(reader);
      if (!piece.data()) return false;
      writeLine(outputFile, piece);
    }
    return true;
  }
  static std::string whole;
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
  processLine(splitLabel(std::string_view(whole.data(), size)));
  return inputGoesOn;
}

// Counts a line, and shows the count on the error stream every 20 lines.
void countLine(int64_t& count, int& untilProgress) {
  ++count;
  if (--untilProgress == 0) {
    untilProgress = 20;
    writeFormatted<kProgress>(errorStream, count);
  }
}

// A line that is not simply copied, given plainLabelEnd of it: a label moved
// to a line of its own, or a line for analysis.
void takeLine(std::string_view line, size_t labelEnd) {
  if (labelEnd == kNeedsAnalysis)
    processLine(splitLabel(line));
  else
    writeLine(outputFile, line, labelEnd);
}

// The lines found ahead. The cursors of the reader and of the output are held
// in locals, so that the loop keeps them in registers: most lines are copied
// right there, and only the others go the long way, through the output
// file's sink. False when a write failed.
bool takeFoundLines(LineReader& reader, int& untilProgress) {
  FoundLines lines = foundLines(reader);
  char* w = outputFile.bytes + outputFile.size;
  char* full = outputFile.bytes + outputFile.capacity;
  int64_t count = lineNumber;
  std::string_view line;
  while (nextFoundLine(lines, line)) {
    countLine(count, untilProgress);
    size_t labelEnd = plainLabelEnd(line);
    if (labelEnd == 0 && line.size() + 2 <= static_cast<size_t>(full - w)) {
      w = putLine(w, line);
      continue;
    }
    outputFile.size = static_cast<size_t>(w - outputFile.bytes);
    lineNumber = count;
    takeLine(line, labelEnd);
    w = outputFile.bytes + outputFile.size;
    full = outputFile.bytes + outputFile.capacity;
    if (outputFile.failed) break;
  }
  putBack(reader, lines);
  outputFile.size = static_cast<size_t>(w - outputFile.bytes);
  lineNumber = count;
  return !outputFile.failed;
}

LoopEnd runLines(LineReader& reader) {
  int untilProgress = 20;
  for (;;) {
    if (!takeFoundLines(reader, untilProgress)) return LoopEnd::WriteFailed;
    // None is left found ahead: this finds more, or takes a line the slow way.
    std::string_view line = readLine(reader);
    if (!line.data()) break;
    countLine(lineNumber, untilProgress);
    size_t labelEnd = plainLabelEnd(line);
    if (reader.lineGoesOn) {
      if (!takeLongLine(reader, line, labelEnd)) break;
    } else {
      takeLine(line, labelEnd);
    }
    if (outputFile.failed) return LoopEnd::WriteFailed;
  }
  return reader.failed ? LoopEnd::ReadFailed : LoopEnd::Done;
}

void reportEndOfInput() {
  reportOpenStructures();
  writeFormatted(standardOutput, "\n", {});
  writeText(errorStream, "\r             \r");
}

// A process started with a standard descriptor closed would have the source
// or the output file opened on it, and console text would then go into the
// file. Parking /dev/null on every closed one keeps the files off them.
void keepStandardDescriptorsTaken() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1) continue;
    int spare = open("/dev/null", O_RDWR);
    if (spare >= 0 && spare != fd) {
      dup2(spare, fd);
      close(spare);
    }
  }
}

bool isSameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

int runCommandLine(int argc, char** argv) {
  keepStandardDescriptorsTaken();
  resetRun();
  useConsole(standardOutput, STDOUT_FILENO);
  useConsole(errorStream, STDERR_FILENO);
  if (argc < 2) {
    showUsage();
    return finish(0);
  }
  if (showOptionText(argv[1])) return finish(0);
  std::string base = argv[1];
  std::string sourceName = base + ".A";
  std::string outputName = base + ".ASM";

  int in = open(sourceName.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat sourceStat;
  if (in < 0 || fstat(in, &sourceStat) != 0 || S_ISDIR(sourceStat.st_mode))
    return finish(cantOpen(sourceName));
  // Creating the output empties it: never let that be the source itself.
  struct stat outputStat;
  if (stat(outputName.c_str(), &outputStat) == 0 && isSameFile(sourceStat, outputStat))
    return finish(cantOpen(outputName));
  int out = open(outputName.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (out < 0) return finish(cantOpen(outputName));
  attachSink(outputFile, out, kOutputBufferSize, false);

  static LineReader reader;
  openReader(reader, in);
  LoopEnd end = runLines(reader);
  if (end == LoopEnd::ReadFailed) return finish(cantRead(sourceName));
  if (end == LoopEnd::WriteFailed) return finish(cantWrite(outputName));
  // The output is complete before the closing report, so that a full disk
  // is the last thing said.
  close(in);
  if (!closeFile(outputFile)) return finish(cantWrite(outputName));
  reportEndOfInput();
  return finish(exitStatus());
}

MemoryRun runOnText(std::string_view source) {
  resetRun();
  static LineReader reader;
  openReaderOnText(reader, source);
  runLines(reader);
  reportEndOfInput();
  MemoryRun run;
  run.output = sinkText(outputFile);
  run.standardOutput = sinkText(standardOutput);
  run.errorStream = sinkText(errorStream);
  run.status = exitStatus();
  return run;
}
