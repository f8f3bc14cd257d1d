/*
 * Expands a source held in memory and returns what the expansion wrote to its three sinks, with
 * its exit status. Both entry points share one loop, which picks an expansion call for each line
 * and reports the structures left open after the last.
 */
#include "tests/support/expand_text.h"

#include "text/line_reader.h"

namespace {

ExpandedText expandWith(std::string_view source, const ExpansionOptions& options,
                        const std::string& sourceName, bool quickly, std::string_view labelPrefix,
                        int64_t lastLabel = 0) {
  Sink output, errors, report;
  resetSink(output);
  resetSink(errors);
  resetSink(report);
  Expansion expansion;
  expansion.output = &output;
  expansion.errors = &errors;
  expansion.report = &report;
  expansion.options = options;
  expansion.sourceName = sourceName;
  if (!labelPrefix.empty()) setLabelPrefix(expansion, labelPrefix);
  if (lastLabel != 0) setLastLabel(expansion.stack, lastLabel);
  // Asked for once the options and labels are set, since it judges the expansion as configured;
  // when it says no, quickly has no effect.
  bool plain = quickly && plainExpansion(expansion);
  LineReader reader;
  openReaderOnText(reader, source);
  int64_t lineNumber = 0;
  // Null data ends the loop, not mere emptiness.
  for (std::string_view line = readLine(reader); line.data(); line = readLine(reader)) {
    size_t labelEnd = plain ? plainLabelEnd(line) : kNeedsAnalysis;
    // From kDotAfterBlanks up, the result carries an offset: kDotAfterBlanks + 2 passes on 2.
    // kNeedsAnalysis is ruled out so that it is never taken for one.
    if (labelEnd >= kDotAfterBlanks && labelEnd != kNeedsAnalysis)
      expandPlainLineAt(expansion, ++lineNumber, line, labelEnd - kDotAfterBlanks);
    else if (plain && labelEnd == kNeedsAnalysis)
      expandPlainLine(expansion, ++lineNumber, line);
    else
      expandLine(expansion, ++lineNumber, line);
  }
  expansion.lineNumber = lineNumber;
  reportOpenStructures(expansion);
  ExpandedText result;
  // The texts are copied before their sinks are released.
  result.output = std::string(sinkText(output));
  result.errors = std::string(sinkText(errors));
  result.report = std::string(sinkText(report));
  result.status = exitStatus(expansion);
  releaseReader(reader);
  releaseSink(output);
  releaseSink(errors);
  releaseSink(report);
  return result;
}

}  // namespace

ExpandedText expandText(std::string_view source, const ExpansionOptions& options,
                        const std::string& sourceName) {
  return expandWith(source, options, sourceName, false, "");
}

ExpandedText expandTextBy(std::string_view source, const TextRoute& route) {
  return expandWith(source, ExpansionOptions(), "x.A", route.quickTest, route.labelPrefix,
                    route.lastLabel);
}
