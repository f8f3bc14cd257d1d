// Where the output goes: never over a good earlier output until the new one
// is complete.
//
// A regular file (or a name that does not exist yet) is written to a
// temporary beside it, `.vorka-XXXXXX` (a name of fixed length, which fits
// wherever the output's own name does), and renamed into place when the run
// completes; a failed or killed run leaves the earlier file as it was. A
// symbolic link has the file it points to replaced, not the link.
//
// Where no temporary can be made beside it (a directory the user may not
// write to, a file system out of inodes), and for a file with more than one
// hard link (which a rename would split from its other names), the output
// is gathered elsewhere — in the temporary beside it where there is one,
// else in one under $TMPDIR (or /tmp), removed from its directory as soon
// as it is made — and copied over the file, which keeps its other names,
// owner and permissions, only once the run has completed. A failure during
// that copy is the one moment the earlier file can be lost; it is reported
// as a failed write.
//
// What is not a regular file (a FIFO, a device) is written in place, as a
// temporary cannot stand in for it.
#ifndef VORKA_DRIVER_OUTPUT_FILE_H_
#define VORKA_DRIVER_OUTPUT_FILE_H_

#include <sys/stat.h>

#include <string>

struct OutputFile {
  std::string name;       // as the user gave it, for messages
  std::string finalPath;  // the file that is replaced: name, or what its link points to
  std::string tempPath;   // the temporary beside it; empty when there is none
  int fd = -1;            // where the run writes
  // Copied at the end: the output itself, opened (not emptied) at the start,
  // and a second descriptor of what the run writes, to read it back.
  int finalFd = -1;
  int gatheredFd = -1;
  bool createdFinal = false;  // the copy's target did not exist before the run
};

// Opens the output for writing, refusing the source itself (sourceStat, and
// its open descriptor sourceFd). False when it cannot be opened; nothing is
// changed then.
bool openOutput(const std::string& name, const struct stat& sourceStat, int sourceFd,
                OutputFile* out);

// Puts the completed output in place; fd must already be closed. False when
// that fails (the temporary is removed; the earlier file is kept, but for a
// copy that failed part of the way).
bool commitOutput(OutputFile& out);

// Gives up: closes what is still open and removes the temporary, if any.
void discardOutput(OutputFile& out);

#endif  // VORKA_DRIVER_OUTPUT_FILE_H_
