#include "driver/output_file.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include "driver/emergency.h"
#include "driver/open_flags.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace {

#if defined(_WIN32)
// Windows gives no inode numbers through stat: the volume and the file
// index of an open handle tell one file from another.
bool sameWindowsFile(int sourceFd, const std::string& path) {
  HANDLE source = reinterpret_cast<HANDLE>(_get_osfhandle(sourceFd));
  HANDLE other =
      CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (source == INVALID_HANDLE_VALUE || other == INVALID_HANDLE_VALUE) {
    if (other != INVALID_HANDLE_VALUE) CloseHandle(other);
    return false;
  }
  BY_HANDLE_FILE_INFORMATION a, b;
  bool same = GetFileInformationByHandle(source, &a) && GetFileInformationByHandle(other, &b) &&
              a.dwVolumeSerialNumber == b.dwVolumeSerialNumber &&
              a.nFileIndexHigh == b.nFileIndexHigh && a.nFileIndexLow == b.nFileIndexLow;
  CloseHandle(other);
  return same;
}
#endif

#if !defined(_WIN32)
bool isSameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}
#endif

std::string directoryOf(const std::string& path) {
  size_t slash = path.find_last_of("/\\");
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// The file the name stands for: a link's final target when it has one.
// False for a link that leads nowhere, which is written through, in place.
bool finalPathOf(const std::string& name, std::string* path) {
  *path = name;
#if !defined(_WIN32)
  struct stat link;
  if (lstat(name.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return true;
  char resolved[PATH_MAX];
  if (!realpath(name.c_str(), resolved)) return false;
  *path = resolved;
#endif
  return true;
}

int openInPlace(const std::string& path) {
  return open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_BINARY, 0666);
}

// The permissions (and owner, where the system lets us) of `existing`, or
// those a new file would get, for a temporary that replaces it.
void takeOverModes(int fd, const struct stat* existing) {
#if defined(_WIN32)
  (void)fd, (void)existing;
#else
  fcntl(fd, F_SETFD, FD_CLOEXEC);
  mode_t mode;
  if (existing) {
    mode = existing->st_mode & 07777;
    bool ownersDiffer = existing->st_uid != geteuid() || existing->st_gid != getegid();
    if (ownersDiffer && fchown(fd, existing->st_uid, existing->st_gid) != 0) {
      // Only the owner's choice of group, or root, can keep them: a
      // replaced file then belongs to whoever ran vorka, as a new one would.
    }
  } else {
    mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }
  fchmod(fd, mode);
#endif
}

// A new file made from `pattern` (ending in XXXXXX), or -1.
int makeTemporary(std::string& pattern) {
#if defined(_WIN32)
  if (_mktemp_s(pattern.data(), pattern.size() + 1) != 0) return -1;
  return open(pattern.c_str(), O_RDWR | O_CREAT | O_EXCL | O_BINARY, 0666);
#else
  return mkstemp(pattern.data());
#endif
}

// A temporary beside path, registered to be removed in an emergency: the
// cleanup signals wait from its making to its registering.
int openTemporaryBeside(const std::string& path, std::string* tempPath) {
  std::string pattern = directoryOf(path) + "/.vorka-XXXXXX";
  holdSignals();
  int fd = makeTemporary(pattern);
  if (fd >= 0) {
    *tempPath = pattern;
    registerTemporary(tempPath->c_str());
  }
  releaseSignals();
  return fd;
}

#if !defined(_WIN32)
// A file under $TMPDIR (or /tmp) that no name leads to: nothing is left of
// it whatever ends the run.
int openNamelessTemporary() {
  const char* dir = getenv("TMPDIR");
  std::string pattern = std::string(dir && *dir ? dir : "/tmp") + "/vorka-XXXXXX";
  holdSignals();
  int fd = mkstemp(pattern.data());
  if (fd >= 0) unlink(pattern.c_str());
  releaseSignals();
  if (fd >= 0) fcntl(fd, F_SETFD, FD_CLOEXEC);
  return fd;
}

// The output copied over at the end: the file opened now, unchanged (or
// made, empty, and removed again should the run fail), and the run's text
// gathered in the temporary beside it when there is one, else in a nameless
// one.
bool openForCopy(OutputFile* out, bool exists, int beside) {
  int flags = O_WRONLY | O_CLOEXEC | O_BINARY;
  // A file made here is registered at once, to be removed should the run
  // fail or be stopped: the cleanup signals wait in between.
  holdSignals();
  out->finalFd = open(out->finalPath.c_str(), exists ? flags : flags | O_CREAT | O_EXCL, 0666);
  out->createdFinal = out->finalFd >= 0 && !exists;
  if (out->createdFinal) registerTemporary(out->finalPath.c_str());
  releaseSignals();
  if (out->finalFd < 0) {
    if (beside >= 0) close(beside);
    discardOutput(*out);
    return false;
  }
  int gathered = beside >= 0 ? beside : openNamelessTemporary();
  if (gathered >= 0) {
    fcntl(gathered, F_SETFD, FD_CLOEXEC);
    out->gatheredFd = dup(gathered);
  }
  if (gathered < 0 || out->gatheredFd < 0) {
    if (gathered >= 0) close(gathered);
    discardOutput(*out);
    return false;
  }
  fcntl(out->gatheredFd, F_SETFD, FD_CLOEXEC);
  out->fd = gathered;
  return true;
}

// Copies what the run gathered over the output, from its start, and cuts
// the output to that size. Where the system can, the room for it is taken
// first, so that a disk too full for it fails the copy before anything of
// the earlier file is overwritten.
bool copyGathered(OutputFile& out) {
#if defined(__linux__)
  struct stat gathered;
  if (fstat(out.gatheredFd, &gathered) != 0) return false;
  if (gathered.st_size > 0 &&
      fallocate(out.finalFd, FALLOC_FL_KEEP_SIZE, 0, gathered.st_size) != 0 &&
      (errno == ENOSPC || errno == EDQUOT || errno == EFBIG))
    return false;
#endif
  char block[1 << 16];
  off_t at = 0;
  for (;;) {
    ssize_t n = pread(out.gatheredFd, block, sizeof block, at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    for (ssize_t done = 0; done < n;) {
      ssize_t w = pwrite(out.finalFd, block + done, static_cast<size_t>(n - done), at + done);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) return false;
      done += w;
    }
    at += n;
  }
  return ftruncate(out.finalFd, at) == 0;
}
#endif

}  // namespace

bool openOutput(const std::string& name, const struct stat& sourceStat, int sourceFd,
                OutputFile* out) {
  *out = OutputFile();
  out->name = name;
  bool resolved = finalPathOf(name, &out->finalPath);
  struct stat existing;
  bool exists = stat(out->finalPath.c_str(), &existing) == 0;
  // Writing the output would destroy the source.
#if defined(_WIN32)
  if (exists && sourceFd >= 0 && sameWindowsFile(sourceFd, out->finalPath)) return false;
  (void)sourceStat;
#else
  if (exists && isSameFile(sourceStat, existing)) return false;
  (void)sourceFd;
#endif
  if (!resolved) {
    out->fd = openInPlace(out->finalPath);
    return out->fd >= 0;
  }
  if (exists && !S_ISREG(existing.st_mode)) {
    // A directory cannot be written at all; a FIFO or a device only in place.
    if (S_ISDIR(existing.st_mode)) return false;
    out->fd = openInPlace(out->finalPath);
    return out->fd >= 0;
  }
  // A file that may not be written is not replaced behind its back.
  if (exists && access(out->finalPath.c_str(), W_OK) != 0) return false;
  int beside = openTemporaryBeside(out->finalPath, &out->tempPath);
#if defined(_WIN32)
  // No file without a name here: where no temporary can be made, the file
  // itself is written in place.
  if (beside < 0) {
    out->fd = openInPlace(out->finalPath);
    return out->fd >= 0;
  }
  takeOverModes(beside, exists ? &existing : nullptr);
  out->fd = beside;
  return true;
#else
  bool linkedElsewhere = exists && existing.st_nlink > 1;
  if (beside >= 0 && !linkedElsewhere) {
    takeOverModes(beside, exists ? &existing : nullptr);
    out->fd = beside;
    return true;
  }
  return openForCopy(out, exists, beside);
#endif
}

bool commitOutput(OutputFile& out) {
#if !defined(_WIN32)
  if (out.finalFd >= 0) {
    bool copied = copyGathered(out);
    copied = close(out.finalFd) == 0 && copied;
    out.finalFd = -1;
    if (copied) out.createdFinal = false;  // it is the output now
    discardOutput(out);
    return copied;
  }
#endif
  if (out.tempPath.empty()) return true;
#if defined(_WIN32)
  bool moved =
      MoveFileExA(out.tempPath.c_str(), out.finalPath.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
#else
  bool moved = rename(out.tempPath.c_str(), out.finalPath.c_str()) == 0;
#endif
  if (!moved) {
    discardOutput(out);
    return false;
  }
  registerTemporary(nullptr);
  out.tempPath.clear();
  return true;
}

void discardOutput(OutputFile& out) {
  for (int* fd : {&out.fd, &out.finalFd, &out.gatheredFd}) {
    if (*fd >= 0) close(*fd);
    *fd = -1;
  }
  if (!out.tempPath.empty()) unlink(out.tempPath.c_str());
  if (out.createdFinal) unlink(out.finalPath.c_str());
  out.createdFinal = false;
  registerTemporary(nullptr);
  out.tempPath.clear();
}
