#include "driver/driver.h"

#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "driver/console.h"
#include "driver/emergency.h"
#include "driver/options.h"
#include "driver/output_file.h"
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

}  // namespace

int runCommandLine(int argc, char** argv) {
  keepStandardDescriptorsTaken();
  Run run;
  useConsole(run.standardOutput, STDOUT_FILENO);
  useConsole(run.errorStream, STDERR_FILENO);
  armEmergencies(&run.standardOutput, &run.errorStream);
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
  OutputFile output;
  if (!openOutput(outputName, sourceStat, &output))
    return finish(run, cantOpen(run.errorStream, outputName));
  attachSink(run.outputFile, output.fd, kOutputBufferSize, false);
  output.fd = -1;  // the sink closes it

  openReader(run.reader, in);
  LoopEnd end = runLines(run);
  close(in);
  // The output is complete, and in place, before the closing report, so
  // that a failure to write it is the last thing said.
  bool written = closeFile(run.outputFile) && end == LoopEnd::Done;
  if (written) written = commitOutput(output);
  if (!written) {
    discardOutput(output);
    if (end == LoopEnd::ReadFailed) return finish(run, cantRead(run.errorStream, sourceName));
    return finish(run, cantWrite(run.errorStream, outputName));
  }
  reportEndOfInput(run);
  return finish(run, exitStatus(run.expansion));
}

namespace {

struct FeedState {
  std::string_view rest;
  const std::vector<size_t>* reads;
  size_t next = 0;
};

long feedSome(void* context, char* into, size_t room) {
  FeedState& feed = *static_cast<FeedState*>(context);
  size_t n = feed.rest.size() < room ? feed.rest.size() : room;
  if (!feed.reads->empty()) {
    size_t want = (*feed.reads)[feed.next++ % feed.reads->size()];
    if (want < n) n = want > 0 ? want : 1;
  }
  if (n > 0) memcpy(into, feed.rest.data(), n);
  feed.rest.remove_prefix(n);
  return static_cast<long>(n);
}

}  // namespace

MemoryRun runOnText(std::string_view source, const TextFeed& feed) {
  Run run;
  FeedState state{source, &feed.reads};
  if (feed.blockSize == 0)
    openReaderOnText(run.reader, source);
  else
    openReaderOnSource(run.reader, feedSome, &state, feed.blockSize);
  runLines(run);
  reportEndOfInput(run);
  MemoryRun result;
  result.output = sinkText(run.outputFile);
  result.standardOutput = sinkText(run.standardOutput);
  result.errorStream = sinkText(run.errorStream);
  result.status = exitStatus(run.expansion);
  return result;
}
