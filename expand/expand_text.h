// A whole source held in memory, expanded line by line as a run of vorka
// expands it, with what the tools that show the expansion beside the source
// need as well: where each source line's output begins, and every problem
// and warning as a record.
#ifndef VORKA_EXPAND_EXPAND_TEXT_H_
#define VORKA_EXPAND_EXPAND_TEXT_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "expand/diagnostic.h"
#include "expand/expand.h"

struct TextExpansion {
  std::string output;  // what NAME.ASM holds
  // The problem reports and warnings, and standard output's report on
  // structures left open, as a run says them (no progress count, no
  // closing line ends).
  std::string errors;
  std::string report;
  int status = 0;
  // Source line n (from 1) made output[lineStarts[n - 1], lineStarts[n]);
  // lineStarts has one entry more than the source has lines, the last being
  // output.size().
  std::vector<size_t> lineStarts;
  std::vector<Diagnostic> diagnostics;
};

struct TextOptions {
  ExpansionOptions expansion;
  std::string sourceName = "-";  // as messages and markers name it
  std::string labelPrefix;       // put before every generated label
};

TextExpansion expandText(std::string_view source, const TextOptions& options);

// The source line (from 1) that made the output line starting at byte
// `offset` of e.output; 0 when offset is past the output.
int64_t sourceLineAt(const TextExpansion& e, size_t offset);

#endif  // VORKA_EXPAND_EXPAND_TEXT_H_
