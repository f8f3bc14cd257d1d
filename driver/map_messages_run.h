// --map-messages: an assembler's messages on standard input copied to
// standard output with every location in NAME.ASM made the NAME.A line it
// came from (map_messages.h). The map is made again from NAME.A with the
// command's options, when the first such location comes, and is used only
// while it makes exactly NAME.ASM's bytes.
#ifndef VORKA_DRIVER_MAP_MESSAGES_RUN_H_
#define VORKA_DRIVER_MAP_MESSAGES_RUN_H_

#include "driver/job.h"
#include "driver/options.h"

// Returns the exit status: 0 when every location in NAME.ASM was mapped;
// 1 when one was left as it was (said once on the error stream for each
// reason), or standard input could not be read or standard output written.
int runMapMessages(const CommandLine& command, const Job& job);

#endif  // VORKA_DRIVER_MAP_MESSAGES_RUN_H_
