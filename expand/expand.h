// Structure expansion: each line the label split leaves is written to the
// output, an ordinary line unchanged, a directive as its echo line and the
// labels and jumps that carry it out; misplaced directives are reported.
#ifndef VORKA_EXPAND_EXPAND_H_
#define VORKA_EXPAND_EXPAND_H_

#include <cstdint>
#include <string_view>

#include "expand/jumps.h"
#include "expand/nest_stack.h"
#include "scan/scan.h"
#include "text/sink.h"

// What the expansion of one source reads and changes from line to line.
struct Expansion {
  Sink* output = nullptr;  // name.ASM
  Sink* errors = nullptr;  // the error stream: problem reports
  Sink* report = nullptr;  // standard output: the report on structures left open
  int64_t lineNumber = 0;  // of the line being expanded
  int64_t errorCount = 0;  // problems reported; 64-bit, so neither ever wraps
  NestStack stack;
  LineFields fields;  // of the directive line being expanded
  JumpStore directStore, inverseStore;
};

// Line number lineNumber of the source, as the reader gave it (kLinePadding
// readable bytes after it): a leading label goes to a line of its own, and
// the rest is expanded.
void expandLine(Expansion& x, int64_t lineNumber, std::string_view line);

// Writes the line to the output: an ordinary line unchanged, a directive as
// its echo line and the labels and jumps that carry it out.
void processLine(Expansion& x, std::string_view line);

// Writes "\n\r<line>: <message>" to the error stream and counts the problem.
void reportError(Expansion& x, std::string_view message);

// At end of input: one problem report and one sentence on standard output for
// every structure still open, innermost first. Leaves the stack empty.
void reportOpenStructures(Expansion& x);

// The status of a complete run: the problem count, held at 255 so that a run
// with problems never ends with status 0.
int exitStatus(const Expansion& x);

#endif  // VORKA_EXPAND_EXPAND_H_
