// What the driver itself tells its user: the usage text and file failures.
#ifndef VORKA_DRIVER_CONSOLE_H_
#define VORKA_DRIVER_CONSOLE_H_

#include <string_view>

#include "text/sink.h"

// The usage text, for a command line without a file name.
void showUsage(Sink& errorStream);

// File failures: each writes its message and the file name with no line end
// after it, and returns the exit status 1.
int cantOpen(Sink& errorStream, std::string_view name);
int cantRead(Sink& errorStream, std::string_view name);
int cantWrite(Sink& errorStream, std::string_view name);

// After "Can't open NAME.ASM.A": the line that says NAME is given without
// its suffixes, as `vorka base`.
void hintNameWithoutSuffix(Sink& errorStream, std::string_view base);

#endif  // VORKA_DRIVER_CONSOLE_H_
