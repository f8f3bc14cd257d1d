#include "driver/output_file.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include "driver/emergency.h"

#if defined(_WIN32)
#include <io.h>
#include <windows.h>
#endif

namespace {

#if !defined(O_CLOEXEC)
#define O_CLOEXEC 0
#endif
#if !defined(O_BINARY)
#define O_BINARY 0
#endif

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

std::string fileNameOf(const std::string& path) {
  size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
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

// A new file beside path, with path's permissions (and owner, where the
// system lets us) when it exists, or those a new file would get.
int openTemporary(const std::string& path, const struct stat* existing, std::string* tempPath) {
  std::string pattern = directoryOf(path) + "/." + fileNameOf(path) + ".XXXXXX";
#if defined(_WIN32)
  if (_mktemp_s(pattern.data(), pattern.size() + 1) != 0) return -1;
  int fd = open(pattern.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_BINARY, 0666);
  if (fd < 0) return -1;
  (void)existing;
#else
  int fd = mkstemp(pattern.data());
  if (fd < 0) return -1;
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
  *tempPath = pattern;
  return fd;
}

}  // namespace

bool openOutput(const std::string& name, const struct stat& sourceStat, int sourceFd,
                OutputFile* out) {
  out->name = name;
  out->tempPath.clear();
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
  out->fd = openTemporary(out->finalPath, exists ? &existing : nullptr, &out->tempPath);
  if (out->fd >= 0) {
    registerTemporary(out->tempPath.c_str());
    return true;
  }
  // No room for a temporary beside it (a directory we may not write to):
  // the file itself, written in place.
  out->tempPath.clear();
  out->fd = openInPlace(out->finalPath);
  return out->fd >= 0;
}

bool commitOutput(OutputFile& out) {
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
  if (out.fd >= 0) close(out.fd);
  out.fd = -1;
  if (!out.tempPath.empty()) unlink(out.tempPath.c_str());
  registerTemporary(nullptr);
  out.tempPath.clear();
}
