// The engine's entries for WebAssembly, called from web/api/vorka.ts.
//
// vorka_run runs the program itself, runCommandLine, on the in-memory file
// system of the module: the source is written where each name on the
// command line reads it and is standard input as well, the three standard
// descriptors are files, and what the first name wrote is left in one file
// for the caller. vorka_map expands the source held in memory
// (expandText) with the options of the same command line, for the page's
// line map and problem marks.
#include <emscripten/emscripten.h>
#include <fcntl.h>
#include <stdint.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <string_view>
#include <vector>

#include "driver/driver.h"
#include "driver/job.h"
#include "driver/options.h"
#include "expand/expand_text.h"

namespace {

// The files the caller reads and clears around a run.
constexpr const char* kInput = "/io/stdin";
constexpr const char* kStandardOutput = "/io/stdout";
constexpr const char* kErrorStream = "/io/stderr";
constexpr const char* kOutput = "/io/output";
// The directory a run starts in; the caller empties it after each run.
constexpr const char* kWorkDirectory = "/run";

// The command line as the program gets it: its name, then the arguments,
// each ended by a NUL in `block`.
std::vector<char*> argumentsOf(char* block, int count) {
  static char programName[] = "vorka";
  std::vector<char*> argv{programName};
  for (int i = 0; i < count; ++i) {
    argv.push_back(block);
    while (*block) ++block;
    ++block;
  }
  argv.push_back(nullptr);
  return argv;
}

bool writeWhole(const std::string& path, const char* bytes, size_t size) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (fd < 0) return false;
  while (size > 0) {
    ssize_t n = write(fd, bytes, size);
    if (n <= 0) break;
    bytes += n;
    size -= static_cast<size_t>(n);
  }
  close(fd);
  return size == 0;
}

// The directories above path, made where missing, so that a name such as
// src/prog finds its source.
void makeParents(const std::string& path) {
  for (size_t slash = path.find('/', 1); slash != std::string::npos;
       slash = path.find('/', slash + 1))
    mkdir(path.substr(0, slash).c_str(), 0777);
}

// Standard descriptor `fd` made the file at path.
void putOn(int fd, const char* path, int flags) {
  int opened = open(path, flags, 0666);
  if (opened < 0) return;
  if (opened != fd) {
    dup2(opened, fd);
    close(opened);
  }
}

bool isRegularFile(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// What vorka_map hands back: the expansion and, in `view`, where the caller
// finds its parts (byte offsets into the module's memory, and counts).
struct MapResult {
  TextExpansion expansion;
  std::vector<uint32_t> lineStarts;
  // Per diagnostic: severity, line, begin, end, related line, and the
  // offset and size in `strings` of its message, its related message and
  // its fix's text; whether it has a fix, and the fix's begin and end.
  std::vector<uint32_t> records;
  std::string strings;
  uint32_t view[16] = {};
};

constexpr size_t kRecordWords = 14;

uint32_t word(uint64_t n) {
  return n > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(n);
}

uint32_t address(const void* p) {
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p));
}

void addString(MapResult& r, const std::string& s) {
  r.records.push_back(word(r.strings.size()));
  r.records.push_back(word(s.size()));
  r.strings += s;
}

}  // namespace

extern "C" {

// Runs `vorka ARGS...` on `source` (NAME.A of every name, and standard
// input) and returns its exit status. Afterwards /io/output holds what the
// first name wrote to its output file (absent when it wrote none, or wrote
// to standard output), /io/stdout and /io/stderr the two streams.
EMSCRIPTEN_KEEPALIVE int vorka_run(char* arguments, int count, const char* source, size_t size) {
  std::vector<char*> argv = argumentsOf(arguments, count);
  int argc = static_cast<int>(argv.size()) - 1;
  // The module starts with every permission masked (0777): a new file
  // would be made unreadable.
  umask(022);
  mkdir("/io", 0777);
  mkdir(kWorkDirectory, 0777);
  chdir(kWorkDirectory);
  CommandLine command = parseCommandLine(argc, argv.data());
  std::vector<Job> jobs;
  if (command.action == CommandLine::Action::Expand)
    for (const std::string& name : command.names) jobs.push_back(jobFor(name, command.outputName));
  std::vector<std::string> written;
  for (const Job& job : jobs) {
    if (job.sourceName == "-") continue;
    makeParents(job.sourceName);
    if (writeWhole(job.sourceName, source, size)) written.push_back(job.sourceName);
  }
  writeWhole(kInput, source, size);
  putOn(STDIN_FILENO, kInput, O_RDONLY);
  putOn(STDOUT_FILENO, kStandardOutput, O_WRONLY | O_CREAT | O_TRUNC);
  putOn(STDERR_FILENO, kErrorStream, O_WRONLY | O_CREAT | O_TRUNC);

  int status = runCommandLine(argc, argv.data());

  unlink(kOutput);
  if (!jobs.empty() && jobs[0].outputName != "-" && isRegularFile(jobs[0].outputName))
    rename(jobs[0].outputName.c_str(), kOutput);
  // Files written outside the work directory (absolute names) are cleared
  // here; the caller empties the directory.
  for (const std::string& path : written) unlink(path.c_str());
  for (const Job& job : jobs)
    if (job.outputName != "-") unlink(job.outputName.c_str());
  chdir("/");
  return status;
}

// Expands `source` in memory with the options of `vorka ARGS...`, named as
// its first name names its source. Returns the view of a MapResult (see
// there; released with vorka_release_map): output, its size, line starts,
// their count, records, their count, strings, their size, status, errors,
// their size, report, its size.
EMSCRIPTEN_KEEPALIVE uint32_t* vorka_map(char* arguments, int count, const char* source,
                                         size_t size) {
  std::vector<char*> argv = argumentsOf(arguments, count);
  CommandLine command = parseCommandLine(static_cast<int>(argv.size()) - 1, argv.data());
  TextOptions options;
  options.expansion = command.expansion;
  // The first name's file as a run names it, though none need exist.
  if (!command.names.empty())
    options = textOptionsFor(command, jobFor(command.names[0], command.outputName));
  MapResult* r = new MapResult;
  r->expansion = expandText(std::string_view(source, size), options);
  const TextExpansion& e = r->expansion;
  for (size_t start : e.lineStarts) r->lineStarts.push_back(word(start));
  for (const Diagnostic& d : e.diagnostics) {
    r->records.push_back(d.severity == Severity::Error ? 0 : 1);
    r->records.push_back(word(static_cast<uint64_t>(d.line)));
    r->records.push_back(word(d.begin));
    r->records.push_back(word(d.end));
    r->records.push_back(word(static_cast<uint64_t>(d.relatedLine)));
    addString(*r, d.message);
    addString(*r, d.relatedMessage);
    addString(*r, d.hasFix ? d.fix.text : std::string());
    r->records.push_back(d.hasFix ? 1 : 0);
    r->records.push_back(word(d.fix.begin));
    r->records.push_back(word(d.fix.end));
  }
  uint32_t* v = r->view;
  v[0] = address(e.output.data());
  v[1] = word(e.output.size());
  v[2] = address(r->lineStarts.data());
  v[3] = word(r->lineStarts.size());
  v[4] = address(r->records.data());
  v[5] = word(r->records.size() / kRecordWords);
  v[6] = address(r->strings.data());
  v[7] = word(r->strings.size());
  v[8] = static_cast<uint32_t>(e.status);
  v[9] = address(e.errors.data());
  v[10] = word(e.errors.size());
  v[11] = address(e.report.data());
  v[12] = word(e.report.size());
  v[15] = address(r);
  return v;
}

EMSCRIPTEN_KEEPALIVE void vorka_release_map(uint32_t* view) {
  delete reinterpret_cast<MapResult*>(static_cast<uintptr_t>(view[15]));
}

}  // extern "C"
