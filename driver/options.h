// The informational options: --help, -h and --version.
#ifndef VORKA_DRIVER_OPTIONS_H_
#define VORKA_DRIVER_OPTIONS_H_

#include <string_view>

#include "text/sink.h"

// When argument is exactly "--help", "-h" or "--version", writes the help or
// the version text to standard output and returns true. Any other word is a
// file name base and gives false.
bool showOptionText(Sink& standardOutput, std::string_view argument);

#endif  // VORKA_DRIVER_OPTIONS_H_
