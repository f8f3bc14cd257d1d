#include "expand/expand_text.h"

#include <algorithm>

#include "text/line_reader.h"
#include "text/sink.h"

TextExpansion expandText(std::string_view source, const TextOptions& options) {
  Sink output, errors, report;
  resetSink(output);
  resetSink(errors);
  resetSink(report);
  errors.partner = &report;
  report.partner = &errors;
  Expansion x;
  x.output = &output;
  x.errors = &errors;
  x.report = &report;
  x.options = options.expansion;
  x.sourceName = options.sourceName;
  if (!options.labelPrefix.empty()) setLabelPrefix(x, options.labelPrefix);
  TextExpansion result;
  x.diagnostics = &result.diagnostics;

  // The whole source lies in the reader's buffer, so no line comes in pieces.
  LineReader reader;
  openReaderOnText(reader, source);
  int64_t lineNumber = 0;
  for (;;) {
    std::string_view line = readLine(reader);
    if (!line.data()) break;
    result.lineStarts.push_back(output.size);
    expandLine(x, ++lineNumber, line);
  }
  result.lineStarts.push_back(output.size);
  if (x.options.warnings) warnAtEndOfInput(x, reader, lineNumber);
  x.lineNumber = lineNumber;
  reportOpenStructures(x);
  releaseReader(reader);

  result.output.assign(output.bytes, output.size);
  result.errors.assign(errors.bytes, errors.size);
  result.report.assign(report.bytes, report.size);
  result.status = exitStatus(x);
  releaseSink(output);
  releaseSink(errors);
  releaseSink(report);
  return result;
}

int64_t sourceLineAt(const TextExpansion& e, size_t offset) {
  if (offset >= e.output.size()) return 0;
  // The last line start at or before offset; a line that made nothing
  // shares its start with the next one, which made the bytes.
  auto after = std::upper_bound(e.lineStarts.begin(), e.lineStarts.end(), offset);
  return after - e.lineStarts.begin();
}
