// Where the output goes: never over a good earlier output until the new one
// is complete. A regular file (or a name that does not exist yet) is written
// to a temporary beside it and renamed into place when the run completes; a
// failed or killed run leaves the earlier file as it was. A symbolic link
// has the file it points to replaced, not the link. What is not a regular
// file (a FIFO, a device) is written in place, as a temporary cannot stand
// in for it.
#ifndef VORKA_DRIVER_OUTPUT_FILE_H_
#define VORKA_DRIVER_OUTPUT_FILE_H_

#include <sys/stat.h>

#include <string>

struct OutputFile {
  std::string name;       // as the user gave it, for messages
  std::string finalPath;  // the file that is replaced: name, or what its link points to
  std::string tempPath;   // empty when written in place
  int fd = -1;
};

// Opens the output for writing, refusing the source itself (sourceStat, and
// its open descriptor sourceFd). False when it cannot be opened; nothing is
// changed then.
bool openOutput(const std::string& name, const struct stat& sourceStat, int sourceFd,
                OutputFile* out);

// Puts the completed output in place; fd must already be closed. False when
// that fails (the temporary is removed, the earlier file kept).
bool commitOutput(OutputFile& out);

// Gives up: closes fd if still open and removes the temporary, if any.
void discardOutput(OutputFile& out);

#endif  // VORKA_DRIVER_OUTPUT_FILE_H_
