#include "tests/support/expand_text.h"

#include "text/line_reader.h"

ExpandedText expandText(std::string_view source, const ExpansionOptions& options,
                        const std::string& sourceName) {
  Sink output, errors, report;
  resetSink(output);
  resetSink(errors);
  resetSink(report);
  Expansion x;
  x.output = &output;
  x.errors = &errors;
  x.report = &report;
  x.options = options;
  x.sourceName = sourceName;
  LineReader reader;
  openReaderOnText(reader, source);
  int64_t lineNumber = 0;
  for (std::string_view line = readLine(reader); line.data(); line = readLine(reader))
    expandLine(x, ++lineNumber, line);
  x.lineNumber = lineNumber;
  reportOpenStructures(x);
  ExpandedText result;
  result.output = std::string(sinkText(output));
  result.errors = std::string(sinkText(errors));
  result.report = std::string(sinkText(report));
  result.status = exitStatus(x);
  releaseReader(reader);
  releaseSink(output);
  releaseSink(errors);
  releaseSink(report);
  return result;
}
