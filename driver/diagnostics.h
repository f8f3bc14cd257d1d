// What vorka tells its user outside the output file: problem reports, the
// usage text, file failures and the report on structures left open.
#ifndef VORKA_DRIVER_DIAGNOSTICS_H_
#define VORKA_DRIVER_DIAGNOSTICS_H_

#include <cstdint>
#include <string_view>

// Lines read so far, and problems reported so far. 64-bit: they never wrap.
extern int64_t lineNumber;
extern int64_t errorCount;

// Writes "\n\r<line>: <message>" to the error stream and counts the problem.
void reportError(std::string_view message);

// The usage text, for a command line without a file name.
void showUsage();

// File failures: each writes its message and the file name with no line end
// after it, and returns the exit status 1.
int cantOpen(std::string_view name);
int cantRead(std::string_view name);
int cantWrite(std::string_view name);

// At end of input: one problem report and one sentence on standard output for
// every structure still open, innermost first. Leaves the stack empty.
void reportOpenStructures();

// The status of a complete run: the problem count, held at 255 so that a run
// with problems never ends with status 0.
int exitStatus();

#endif  // VORKA_DRIVER_DIAGNOSTICS_H_
