#include "driver/emergency.h"

#include <signal.h>
#include <string.h>
#include <unistd.h>

#include <new>

namespace {

// Read by the handlers, so plain data that needs no allocation: the path is
// copied into a fixed buffer, and only a flag says whether it is valid.
struct Emergency {
  Sink* standardOutput = nullptr;
  Sink* errorStream = nullptr;
  char tempPath[4096] = {};
  volatile sig_atomic_t haveTemp = 0;
};
Emergency emergency;

void removeTemporary() {
  if (emergency.haveTemp) unlink(emergency.tempPath);
  emergency.haveTemp = 0;
}

void onFatalSignal(int signalNumber) {
  removeTemporary();
  signal(signalNumber, SIG_DFL);
  raise(signalNumber);
}

// The new handler: called by operator new, and by the byte layer's own
// allocations, when memory cannot be had.
void onOutOfMemory() {
  // What was said before comes first; flushing allocates nothing.
  if (emergency.standardOutput) flushSink(*emergency.standardOutput);
  if (emergency.errorStream) flushSink(*emergency.errorStream);
  static const char kMessage[] = "Out of memory";
  if (write(STDERR_FILENO, kMessage, sizeof kMessage - 1) < 0) {
    // Nothing more can be said.
  }
  removeTemporary();
  _exit(1);
}

}  // namespace

void armEmergencies(Sink* standardOutput, Sink* errorStream) {
  emergency.standardOutput = standardOutput;
  emergency.errorStream = errorStream;
  std::set_new_handler(onOutOfMemory);
#if !defined(_WIN32)
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);
  for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) signal(s, onFatalSignal);
#else
  for (int s : {SIGINT, SIGTERM}) signal(s, onFatalSignal);
#endif
}

void registerTemporary(const char* path) {
  emergency.haveTemp = 0;
  if (!path) return;
  size_t n = strlen(path);
  if (n >= sizeof emergency.tempPath) return;
  memcpy(emergency.tempPath, path, n + 1);
  emergency.haveTemp = 1;
}
