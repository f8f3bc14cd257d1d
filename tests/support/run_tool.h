// Runs another program a test needs (an assembler) as a bounded child: a
// minute of time, 1 GiB of address space, 64 MiB per file it writes.
#ifndef VORKA_TESTS_SUPPORT_RUN_TOOL_H_
#define VORKA_TESTS_SUPPORT_RUN_TOOL_H_

#include <string>
#include <vector>

struct ToolRun {
  bool ran = false;      // it started and exited on its own within the limits
  int status = -1;       // its exit status, when it ran
  std::string messages;  // standard output and the error stream, as one stream (2>&1)
};

// Runs words[0] (found on PATH) with the other words as arguments in dir,
// with no input; both its streams go to the file dir/messagesFile.
ToolRun runTool(const std::string& dir, const std::vector<std::string>& words,
                const std::string& messagesFile = ".messages");

// Whether the program can be found on PATH.
bool toolOnPath(const std::string& name);

#endif  // VORKA_TESTS_SUPPORT_RUN_TOOL_H_
