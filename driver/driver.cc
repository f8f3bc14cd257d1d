#include "driver/driver.h"

#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "driver/console.h"
#include "driver/emergency.h"
#include "driver/job.h"
#include "driver/map_messages_run.h"
#include "driver/open_flags.h"
#include "driver/options.h"
#include "driver/output_file.h"
#include "driver/run.h"
#include "text/write_behind.h"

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
// file. Parking /dev/null on every closed one keeps the files off them; the
// closed ones are returned (bit n: descriptor n), as standard input or
// output that is the run's source or output is then missing, not empty.
int keepStandardDescriptorsTaken() {
  int closed = 0;
#if defined(_WIN32)
  // Bytes are bytes: no stream may turn a line feed into CR LF on its own.
  for (int fd = 0; fd <= 2; ++fd) _setmode(fd, _O_BINARY);
#else
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1) continue;
    closed |= 1 << fd;
    int spare = open("/dev/null", O_RDWR);
    if (spare >= 0 && spare != fd) {
      dup2(spare, fd);
      close(spare);
    }
  }
#endif
  return closed;
}

// Before a failure is said, the line count shown is blanked, as it is at
// the end of a complete run. The counts held back are not written: how far
// the run had gone when the failure was noticed depends on how the output
// was cut into buffers and on the writer thread, and what is said must not.
int failed(Run& run, int (*say)(Sink&, std::string_view), std::string_view name) {
  dropHeldCounts(run);
  if (run.progress.show && run.progress.shown > 0) writeText(run.errorStream, "\r             \r");
  return finish(run, say(run.errorStream, name));
}

// "x.ASM" for "x": the name was given with the output's suffix.
bool namesTheOutput(const std::string& base) {
  if (base.size() <= 4) return false;
  std::string end = base.substr(base.size() - 4);
  for (char& c : end) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  return end == ".ASM";
}

// One name, expanded as if it were the only one. closedAtStart: the
// standard descriptors the process was started without.
int runJob(const CommandLine& command, const Job& job, int closedAtStart) {
  Run run;
  bool toStandardOutput = job.outputName == "-";
  useConsole(run.standardOutput, STDOUT_FILENO);
  useConsole(run.errorStream, STDERR_FILENO);
  armEmergencies(&run.standardOutput, &run.errorStream, &run.progress.shown);
  Expansion& expansion = run.expansion;
  TextOptions textOptions = textOptionsFor(command, job);
  expansion.options = textOptions.expansion;
  expansion.sourceName = textOptions.sourceName;
  if (!textOptions.labelPrefix.empty()) setLabelPrefix(expansion, textOptions.labelPrefix);
  // Standard output carries the output: what would be said there goes to the
  // error stream, so the output stays clean.
  if (toStandardOutput) expansion.report = &run.errorStream;
  run.quiet = command.quiet;
  run.progress.show = !command.quiet && expansion.options.messages == MessageStyle::Classic;
  run.progress.throttled = run.errorStream.live;
  run.analyzeEveryLine = expansion.options.lineMarkers || expansion.options.warnings;

  const std::string shownSource = job.sourceName == "-" ? "standard input" : job.sourceName;
  const std::string shownOutput = toStandardOutput ? "standard output" : job.outputName;
  int in = STDIN_FILENO;
  struct stat sourceStat;
  if (job.sourceName != "-") {
    in = open(job.sourceName.c_str(), O_RDONLY | O_CLOEXEC | O_BINARY);
    if (in < 0 || fstat(in, &sourceStat) != 0 || S_ISDIR(sourceStat.st_mode)) {
      if (in >= 0) close(in);
      cantOpen(run.errorStream, shownSource);
      if (namesTheOutput(job.base) && job.base == job.sourceName.substr(0, job.base.size()))
        hintNameWithoutSuffix(run.errorStream, job.base.substr(0, job.base.size() - 4));
      return finish(run, 1);
    }
  } else if (closedAtStart & 1 << STDIN_FILENO) {
    return finish(run, cantRead(run.errorStream, shownSource));
  } else if (fstat(in, &sourceStat) != 0) {
    return finish(run, cantOpen(run.errorStream, shownSource));
  }
  if (toStandardOutput && closedAtStart & 1 << STDOUT_FILENO)
    return finish(run, cantWrite(run.errorStream, shownOutput));
  OutputFile output;
  if (toStandardOutput) {
    attachSink(run.outputFile, STDOUT_FILENO, kOutputBufferSize, false);
  } else {
    if (!openOutput(job.outputName, sourceStat, in, &output)) {
      if (in != STDIN_FILENO) close(in);
      return finish(run, cantOpen(run.errorStream, shownOutput));
    }
    attachSink(run.outputFile, output.fd, kOutputBufferSize, false);
    output.fd = -1;  // the sink closes it
  }

  // A large output is written on a thread of its own while the next buffer
  // fills; one that fits a buffer never starts it.
  useWriteBehind(run.outputFile);
  openReader(run.reader, in);
  LoopEnd end = runLines(run);
  if (in != STDIN_FILENO) close(in);
  // The output is complete, and in place, before the closing report, so
  // that a failure to write it is the last thing said.
  bool written = toStandardOutput ? flushSink(run.outputFile) && !run.outputFile.failed
                                  : closeFile(run.outputFile);
  written = written && end == LoopEnd::Done;
  if (written && !toStandardOutput) written = commitOutput(output);
  if (!written) {
    discardOutput(output);
    if (end == LoopEnd::ReadFailed) return failed(run, cantRead, shownSource);
    return failed(run, cantWrite, shownOutput);
  }
  reportEndOfInput(run);
  return finish(run, exitStatus(run.expansion));
}

// A source held in memory, given to the reader as a TextFeed says.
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

int runCommandLine(int argc, char** argv) {
  // Before anything is allocated.
  armOutOfMemory();
  int closedAtStart = keepStandardDescriptorsTaken();
  CommandLine command = parseCommandLine(argc, argv);
  if (command.action != CommandLine::Action::Expand) {
    Run run;
    useConsole(run.standardOutput, STDOUT_FILENO);
    useConsole(run.errorStream, STDERR_FILENO);
    switch (command.action) {
      case CommandLine::Action::Usage:
        showUsage(run.errorStream);
        return finish(run, 0);
      case CommandLine::Action::Help:
        showHelp(run.standardOutput);
        return finish(run, 0);
      case CommandLine::Action::Version:
        showVersion(run.standardOutput);
        return finish(run, 0);
      default:
        showWrongUsage(run.errorStream, command.wrong);
        return finish(run, 2);
    }
  }
  if (command.mapMessages)
    return runMapMessages(command, jobFor(command.names[0], command.outputName));
  int status = 0;
  for (const std::string& name : command.names) {
    int one = runJob(command, jobFor(name, command.outputName), closedAtStart);
    if (one > status) status = one;
  }
  return status;
}

MemoryRun runOnText(std::string_view source, const TextFeed& feed) {
  Run run;
  FeedState state{source, &feed.reads};
  if (feed.blockSize == 0)
    openReaderOnText(run.reader, source);
  else
    openReaderOnSource(run.reader, feedSome, &state, feed.blockSize);
  run.reader.vectors = feed.vectors;
  runLines(run);
  reportEndOfInput(run);
  MemoryRun result;
  result.output = sinkText(run.outputFile);
  result.standardOutput = sinkText(run.standardOutput);
  result.errorStream = sinkText(run.errorStream);
  result.status = exitStatus(run.expansion);
  return result;
}
