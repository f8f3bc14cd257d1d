// The driver: the command line, the two files and the line loop.
#ifndef VORKA_DRIVER_DRIVER_H_
#define VORKA_DRIVER_DRIVER_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "text/vectors.h"

// `vorka name`: reads name.A, writes name.ASM. Returns the exit status.
int runCommandLine(int argc, char** argv);

// A whole run on a source held in memory, with the three streams caught in
// memory too.
struct MemoryRun {
  std::string output;  // what name.ASM would hold
  std::string standardOutput;
  std::string errorStream;
  int status = 0;
};

// How a source held in memory reaches the reader: whole (blockSize 0), or
// through a buffer of blockSize bytes filled by reads of the given sizes in
// turn (each at least 1, and at most what the buffer has room for; none
// given: as much as fits), so that tests reach every boundary of the reader.
struct TextFeed {
  size_t blockSize = 0;
  std::vector<size_t> reads;
  Vectors vectors = bestVectors();  // the twin the reader finds line ends with
};

MemoryRun runOnText(std::string_view source, const TextFeed& feed = {});

#endif  // VORKA_DRIVER_DRIVER_H_
