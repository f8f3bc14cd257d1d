#include "tests/support/expand_text.h"

#include "text/line_reader.h"

ExpandedText expandText(std::string_view source, const ExpansionOptions& options,
                        const std::string& sourceName) {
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
  LineReader reader;
  openReaderOnText(reader, source);
  int64_t lineNumber = 0;
  for (std::string_view line = readLine(reader); line.data(); line = readLine(reader))
    expandLine(expansion, ++lineNumber, line);
  expansion.lineNumber = lineNumber;
  reportOpenStructures(expansion);
  ExpandedText result;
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
