#include "driver/map_messages_run.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "driver/map_messages.h"
#include "driver/open_flags.h"
#include "expand/expand_text.h"
#include "text/sink.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace {

constexpr size_t kBlock = 1 << 16;
constexpr size_t kLongLine = 1 << 20;

// What tells one file from another: the device and inode; on Windows, whose
// stat has no inode numbers, the volume and the file index.
struct FileIdentity {
  uint64_t volume = 0;
  uint64_t index = 0;
  bool operator==(const FileIdentity& o) const { return volume == o.volume && index == o.index; }
};

// False when path names no file (or, on Windows, none that can be opened).
bool identityOf(const std::string& path, FileIdentity* id) {
#if defined(_WIN32)
  HANDLE h = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info;
  bool ok = GetFileInformationByHandle(h, &info);
  CloseHandle(h);
  if (!ok) return false;
  id->volume = info.dwVolumeSerialNumber;
  id->index = (uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
  return true;
#else
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return false;
  id->volume = static_cast<uint64_t>(st.st_dev);
  id->index = static_cast<uint64_t>(st.st_ino);
  return true;
#endif
}

bool readWhole(const std::string& path, std::string* bytes) {
  int fd = open(path.c_str(), O_RDONLY | O_BINARY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    close(fd);
    return false;
  }
  bytes->clear();
  if (S_ISREG(st.st_mode)) bytes->reserve(static_cast<size_t>(st.st_size));
  char block[kBlock];
  for (;;) {
    long n = read(fd, block, sizeof block);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      close(fd);
      return false;
    }
    if (n == 0) break;
    bytes->append(block, static_cast<size_t>(n));
  }
  close(fd);
  return true;
}

std::string lastComponent(const std::string& path) {
  size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string directoryPart(const std::string& path) {
  size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

struct MapRun {
  const CommandLine* command = nullptr;
  Job job;
  Sink out;
  Sink errors;
  int status = 0;

  bool outputKnown = false;  // NAME.ASM's identity has been looked for
  bool outputExists = false;
  FileIdentity output;
  std::map<std::string, FileVerdict, std::less<>> verdicts;  // by spelling

  std::string source;  // NAME.A's bytes, read before the first message
  bool mapTried = false;
  bool mapUsable = false;
  std::vector<int64_t> sourceOf;  // NAME.ASM's line k + 1 came from NAME.A's sourceOf[k]
  bool saidPastEnd = false;
};

// A notice on the error stream, after the messages written so far.
void say(MapRun& run, const std::string& text) {
  flushSink(run.out);
  appendBytes(run.errors, text.data(), text.size());
  flushSink(run.errors);
  run.status = 1;
}

FileVerdict judgeUncached(MapRun& run, std::string path) {
  if (path == run.job.outputName) return FileVerdict::Ours;
  if (!run.outputKnown) {
    run.outputKnown = true;
    run.outputExists = identityOf(run.job.outputName, &run.output);
  }
  // As spelled; then, for a name from Windows, with its backslashes made
  // slashes.
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (attempt == 1) {
      if (path.find('\\') == std::string::npos) break;
      for (char& c : path)
        if (c == '\\') c = '/';
      if (path == run.job.outputName) return FileVerdict::Ours;
    }
    FileIdentity id;
    if (identityOf(path, &id))
      return run.outputExists && id == run.output ? FileVerdict::Ours : FileVerdict::Other;
  }
  return FileVerdict::Absent;
}

FileVerdict judge(void* context, std::string_view path) {
  MapRun& run = *static_cast<MapRun*>(context);
  auto found = run.verdicts.find(path);
  if (found != run.verdicts.end()) return found->second;
  FileVerdict v = judgeUncached(run, std::string(path));
  if (run.verdicts.size() < 4096) run.verdicts.emplace(std::string(path), v);
  return v;
}

// Whether file a was changed after file b.
bool isNewer(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  if (stat(a.c_str(), &sa) != 0 || stat(b.c_str(), &sb) != 0) return false;
  if (sa.st_mtime != sb.st_mtime) return sa.st_mtime > sb.st_mtime;
#if defined(__linux__)
  return sa.st_mtim.tv_nsec > sb.st_mtim.tv_nsec;
#else
  return false;
#endif
}

// True when NAME.ASM holds exactly `output`.
bool fileHolds(const std::string& path, const std::string& output, bool* readable) {
  std::string bytes;
  *readable = readWhole(path, &bytes);
  return *readable && bytes == output;
}

void makeMap(MapRun& run) {
  run.mapTried = true;
  const Job& job = run.job;
  const std::string leftAlone =
      ", so the locations in " + job.outputName + " are left as they are\n";
  TextExpansion e = expandText(run.source, textOptionsFor(*run.command, job));
  run.source = std::string();
  bool readable = false;
  if (!fileHolds(job.outputName, e.output, &readable)) {
    if (!readable)
      return say(
          run, "vorka: can't read " + job.outputName + ", so its locations are left as they are\n");
    if (isNewer(job.sourceName, job.outputName))
      return say(run, "vorka: " + job.sourceName + " is newer than " + job.outputName +
                          " and makes other lines (expand it again)" + leftAlone);
    return say(run, "vorka: " + job.outputName + " is not what " + job.sourceName +
                        " makes with these options (was it made with others?)" + leftAlone);
  }
  // Each output line's source line: the number of source lines whose output
  // starts at or before it. A line the expansion adds (a jump, a label, a
  // marker) thus belongs to the source line whose output it is part of.
  size_t made = 0;  // lineStarts entries at or before the line's start
  for (size_t at = 0; at < e.output.size();) {
    while (made < e.lineStarts.size() && e.lineStarts[made] <= at) ++made;
    run.sourceOf.push_back(static_cast<int64_t>(made));
    size_t end = e.output.find('\n', at);
    at = end == std::string::npos ? e.output.size() : end + 1;
  }
  run.mapUsable = true;
}

int64_t sourceLine(void* context, uint64_t line, std::string_view spelled) {
  MapRun& run = *static_cast<MapRun*>(context);
  if (!run.mapTried) makeMap(run);
  if (!run.mapUsable) return 0;
  if (line == 0 || line > run.sourceOf.size()) {
    if (!run.saidPastEnd) {
      run.saidPastEnd = true;
      say(run, "vorka: " + run.job.outputName + " has no line " + std::string(spelled) +
                   " (it has " + std::to_string(run.sourceOf.size()) +
                   "), so such locations are left as they are\n");
    }
    run.status = 1;
    return 0;
  }
  return run.sourceOf[line - 1];
}

}  // namespace

int runMapMessages(const CommandLine& command, const Job& job) {
  MapRun run;
  run.command = &command;
  run.job = job;
  attachSink(run.out, STDOUT_FILENO, kBlock, false);
  attachSink(run.errors, STDERR_FILENO, kBlock, false);
  MessageMap map;
  map.outputFile = lastComponent(job.outputName);
  map.sourceFile = lastComponent(job.sourceName);
  map.sourcePath = job.sourceName;
  map.sameDirectory = directoryPart(job.sourceName) == directoryPart(job.outputName);
  map.context = &run;
  map.judge = judge;
  map.sourceLine = sourceLine;
  // NAME.A is read first, so a name that names nothing is told at once,
  // whatever the messages hold; they are copied all the same.
  if (!readWhole(job.sourceName, &run.source)) {
    run.mapTried = true;
    say(run, "vorka: can't read " + job.sourceName + ", so the locations in " + job.outputName +
                 " are left as they are\n");
  }

  // Each line is translated whole, as it ends; what was read of the next
  // waits for its end. What each read brings goes out before the next read,
  // so the messages show as the assembler writes them.
  std::string pending, mapped;
  char block[kBlock];
  bool readFailed = false;
  for (;;) {
    long n = read(STDIN_FILENO, block, sizeof block);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) readFailed = true;
    if (n <= 0) break;
    std::string_view got(block, static_cast<size_t>(n));
    for (;;) {
      size_t end = got.find('\n');
      if (end == std::string_view::npos) break;
      std::string_view line = got.substr(0, end + 1);
      mapped.clear();
      if (pending.empty()) {
        mapMessageLine(map, line, mapped);
      } else {
        pending.append(line.data(), line.size());
        mapMessageLine(map, pending, mapped);
        pending.clear();
      }
      appendBytes(run.out, mapped.data(), mapped.size());
      got.remove_prefix(end + 1);
    }
    pending.append(got.data(), got.size());
    // A line without end would take memory without end: beyond kLongLine,
    // what there is of it is translated as a line of its own.
    if (pending.size() >= kLongLine) {
      mapped.clear();
      mapMessageLine(map, pending, mapped);
      appendBytes(run.out, mapped.data(), mapped.size());
      pending.clear();
    }
    flushSink(run.out);
  }
  if (!pending.empty()) {
    mapped.clear();
    mapMessageLine(map, pending, mapped);
    appendBytes(run.out, mapped.data(), mapped.size());
  }
  if (readFailed) say(run, "vorka: can't read standard input\n");
  if (!flushSink(run.out) || run.out.failed) say(run, "vorka: can't write standard output\n");
  flushSink(run.errors);
  releaseSink(run.out);
  releaseSink(run.errors);
  return run.status;
}
