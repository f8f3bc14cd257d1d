// The one piece of process-wide state: what must be cleaned up and said
// when the run cannot go on and control cannot return through the caller —
// a signal that ends the process, or memory that cannot be had. Handlers
// take no arguments, so the run registers here what they need.
#ifndef VORKA_DRIVER_EMERGENCY_H_
#define VORKA_DRIVER_EMERGENCY_H_

#include "text/sink.h"

// From now on: SIGINT, SIGTERM, SIGHUP and SIGQUIT remove the registered
// temporary before they end the process; SIGPIPE and SIGXFSZ are ignored,
// so that a failed write is reported as such; a failed allocation flushes
// the console, says "Out of memory", removes the temporary and exits with
// status 1.
void armEmergencies(Sink* standardOutput, Sink* errorStream);

// The temporary output to remove in an emergency (a copy is kept; nullptr:
// none). Not meant to be called from a signal handler.
void registerTemporary(const char* path);

#endif  // VORKA_DRIVER_EMERGENCY_H_
