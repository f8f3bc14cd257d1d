#include "driver/driver.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "driver/console.h"
#include "driver/options.h"
#include "driver/run.h"

namespace {

constexpr size_t kOutputBufferSize = 1 << 20;
// Console text waits in memory unless the stream is a terminal, where the
// progress count must show live.
constexpr size_t kConsoleBufferSize = 1 << 16;

void useConsole(Sink& sink, int fd) {
  attachSink(sink, fd, kConsoleBufferSize, isatty(fd));
}

// Flushes standard output and the error stream, then hands back the status.
int finish(Run& run, int status) {
  flushSink(run.standardOutput);
  flushSink(run.errorStream);
  return status;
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
  Run run;
  useConsole(run.standardOutput, STDOUT_FILENO);
  useConsole(run.errorStream, STDERR_FILENO);
  if (argc < 2) {
    showUsage(run.errorStream);
    return finish(run, 0);
  }
  if (showOptionText(run.standardOutput, argv[1])) return finish(run, 0);
  std::string base = argv[1];
  std::string sourceName = base + ".A";
  std::string outputName = base + ".ASM";

  int in = open(sourceName.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat sourceStat;
  if (in < 0 || fstat(in, &sourceStat) != 0 || S_ISDIR(sourceStat.st_mode))
    return finish(run, cantOpen(run.errorStream, sourceName));
  // Creating the output empties it: never let that be the source itself.
  struct stat outputStat;
  if (stat(outputName.c_str(), &outputStat) == 0 && isSameFile(sourceStat, outputStat))
    return finish(run, cantOpen(run.errorStream, outputName));
  int out = open(outputName.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (out < 0) return finish(run, cantOpen(run.errorStream, outputName));
  attachSink(run.outputFile, out, kOutputBufferSize, false);

  openReader(run.reader, in);
  LoopEnd end = runLines(run);
  if (end == LoopEnd::ReadFailed) return finish(run, cantRead(run.errorStream, sourceName));
  if (end == LoopEnd::WriteFailed) return finish(run, cantWrite(run.errorStream, outputName));
  // The output is complete before the closing report, so that a full disk
  // is the last thing said.
  close(in);
  if (!closeFile(run.outputFile)) return finish(run, cantWrite(run.errorStream, outputName));
  reportEndOfInput(run);
  return finish(run, exitStatus(run.expansion));
}

MemoryRun runOnText(std::string_view source) {
  Run run;
  openReaderOnText(run.reader, source);
  runLines(run);
  reportEndOfInput(run);
  MemoryRun result;
  result.output = sinkText(run.outputFile);
  result.standardOutput = sinkText(run.standardOutput);
  result.errorStream = sinkText(run.errorStream);
  result.status = exitStatus(run.expansion);
  return result;
}
