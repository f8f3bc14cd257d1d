// The one piece of process-wide state: what must be cleaned up and said
// when the run cannot go on and control cannot return through the caller —
// a signal that ends the process, or memory that cannot be had. Handlers
// take no arguments, so the run registers here what they need.
#ifndef VORKA_DRIVER_EMERGENCY_H_
#define VORKA_DRIVER_EMERGENCY_H_

#include <cstdint>

#include "text/sink.h"

// The first thing the program does, before it allocates anything: from now
// on a failed allocation says "Out of memory" on the error stream, removes
// the registered temporary and exits with status 1.
void armOutOfMemory();

// For each run: a failed allocation first flushes these two sinks (and,
// when *countShown is above 0, blanks the line count it left on the
// console); SIGINT, SIGTERM, SIGHUP and SIGQUIT remove the registered
// temporary before they end the process, unless the process was started
// with the signal ignored, which it then stays; SIGPIPE and SIGXFSZ are
// ignored, so that a failed write is reported as such.
void armEmergencies(Sink* standardOutput, Sink* errorStream, const int64_t* countShown);

// The cleanup signals wait while held (from a hold to its release), so that
// a file made in between is registered before any of them can end the
// process.
void holdSignals();
void releaseSignals();

// The temporary output to remove in an emergency (a copy is kept; nullptr:
// none). Not meant to be called from a signal handler.
void registerTemporary(const char* path);

#endif  // VORKA_DRIVER_EMERGENCY_H_
