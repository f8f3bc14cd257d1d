// A source expanded line by line at the expansion layer alone, for the
// tests of expand/: each line the reader gives goes to expandLine, and the
// structures left open are reported at the end. No quick test of a line's
// start, no console text but what the expansion writes
// (the driver's whole runs are tested in tests/).
#ifndef VORKA_TESTS_SUPPORT_EXPAND_TEXT_H_
#define VORKA_TESTS_SUPPORT_EXPAND_TEXT_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "expand/expand.h"

struct ExpandedText {
  std::string output;  // what name.ASM would hold
  std::string errors;  // problem reports and warnings
  std::string report;  // standard output: the sentences on structures left open
  int status = 0;
};

ExpandedText expandText(std::string_view source, const ExpansionOptions& options = {},
                        const std::string& sourceName = "x.A");

// How expandTextBy takes the lines.
struct TextRoute {
  // The quick test of each line's start, as the line loop of a plain
  // expansion (plainExpansion) has it: a directive line whose dot the test
  // found goes to expandPlainLineAt, one the test cannot tell to
  // expandPlainLine, every other line to expandLine.
  bool quickTest = false;
  std::string labelPrefix;  // set when not empty
  int64_t lastLabel = 0;    // the label number taken to be handed out last, below 10^8
};
ExpandedText expandTextBy(std::string_view source, const TextRoute& route);

#endif  // VORKA_TESTS_SUPPORT_EXPAND_TEXT_H_
