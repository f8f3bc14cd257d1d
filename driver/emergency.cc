#include "driver/emergency.h"

#include <signal.h>
#include <string.h>
#include <unistd.h>

#include <new>

#if !defined(_WIN32)
#include <pthread.h>
#endif

namespace {

// Read by the handlers, so plain data that needs no allocation: the path is
// copied into a fixed buffer, and only a flag says whether it is valid.
struct Emergency {
  Sink* standardOutput = nullptr;
  Sink* errorStream = nullptr;
  const int64_t* countShown = nullptr;
  char tempPath[4096] = {};
  volatile sig_atomic_t haveTemp = 0;
#if !defined(_WIN32)
  sigset_t held;  // what holdSignals blocked before
#endif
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

void say(const char* text, size_t size) {
  if (write(STDERR_FILENO, text, size) < 0) {
    // Nothing more can be said.
  }
}

// The new handler: called by operator new, and by the byte layer's own
// allocations, when memory cannot be had.
void onOutOfMemory() {
  // What was said before comes first; flushing allocates nothing.
  if (emergency.standardOutput) flushSink(*emergency.standardOutput);
  if (emergency.errorStream) flushSink(*emergency.errorStream);
  static const char kBlank[] = "\r             \r";
  if (emergency.countShown && *emergency.countShown > 0) say(kBlank, sizeof kBlank - 1);
  static const char kMessage[] = "Out of memory";
  say(kMessage, sizeof kMessage - 1);
  removeTemporary();
  _exit(1);
}

#if !defined(_WIN32)
constexpr int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// A signal the process was started with ignored (nohup, a background job's
// SIGINT) stays ignored: the caller asked for that.
void catchUnlessIgnored(int signalNumber) {
  struct sigaction now;
  if (sigaction(signalNumber, nullptr, &now) != 0 || now.sa_handler == SIG_IGN) return;
  signal(signalNumber, onFatalSignal);
}
#endif

}  // namespace

void armOutOfMemory() {
  std::set_new_handler(onOutOfMemory);
}

void armEmergencies(Sink* standardOutput, Sink* errorStream, const int64_t* countShown) {
  emergency.standardOutput = standardOutput;
  emergency.errorStream = errorStream;
  emergency.countShown = countShown;
  std::set_new_handler(onOutOfMemory);
#if !defined(_WIN32)
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);
  for (int s : kCleanupSignals) catchUnlessIgnored(s);
#else
  for (int s : {SIGINT, SIGTERM})
    if (signal(s, onFatalSignal) == SIG_IGN) signal(s, SIG_IGN);
#endif
}

void holdSignals() {
#if !defined(_WIN32)
  sigset_t cleanup;
  sigemptyset(&cleanup);
  for (int s : kCleanupSignals) sigaddset(&cleanup, s);
  pthread_sigmask(SIG_BLOCK, &cleanup, &emergency.held);
#endif
}

void releaseSignals() {
#if !defined(_WIN32)
  pthread_sigmask(SIG_SETMASK, &emergency.held, nullptr);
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
