// The driver: the command line, the two files and the line loop.
#ifndef VORKA_DRIVER_DRIVER_H_
#define VORKA_DRIVER_DRIVER_H_

#include <string>
#include <string_view>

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
MemoryRun runOnText(std::string_view source);

#endif  // VORKA_DRIVER_DRIVER_H_
