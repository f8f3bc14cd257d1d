// The driver: the command line, the two files and the line loop.
#ifndef VORKA_DRIVER_DRIVER_H_
#define VORKA_DRIVER_DRIVER_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "driver/ahead.h"
#include "driver/options.h"

// `vorka name`: reads name.A, writes name.ASM. Returns the exit status.
int runCommandLine(int argc, char** argv);

// The files of one name on the command line.
struct Job {
  std::string sourceName;  // "-": standard input
  std::string outputName;  // "-": standard output
  std::string base;        // the name less its .A, for a derived label prefix
};

// The files a name reads and writes: NAME.A and NAME.ASM, or NAME itself
// when it ends in .A and no NAME.A exists; outputName (-o), when given,
// replaces NAME.ASM.
Job jobFor(const std::string& name, const std::string& outputName);

// The prefix put before every generated label of the job: none without
// --nasm-labels, "..@" and --label-prefix's, or made of the file's own name.
std::string labelPrefixFor(const CommandLine& command, const Job& job);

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
// With helpers, the source is read in chunks of chunkSize bytes, by that
// many helper threads and the run's own (driver/ahead.h), and the feed's
// other fields are not used.
struct TextFeed {
  size_t blockSize = 0;
  std::vector<size_t> reads;
  unsigned helpers = 0;
  size_t chunkSize = 0;
  size_t mostNotes = 0;  // AheadPlan's
  DecideAhead decide = DecideAhead::WherePays;
};

MemoryRun runOnText(std::string_view source, const TextFeed& feed = {});

#endif  // VORKA_DRIVER_DRIVER_H_
