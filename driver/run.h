// One run of vorka over one source: everything a run reads and changes,
// created for the run and passed down, and given back when it ends.
#ifndef VORKA_DRIVER_RUN_H_
#define VORKA_DRIVER_RUN_H_

#include <string>

#include "expand/expand.h"
#include "text/line_reader.h"
#include "text/sink.h"

struct Run {
  LineReader reader;
  Sink outputFile;
  Sink standardOutput;
  Sink errorStream;
  Expansion expansion;    // writes to the three sinks above
  std::string wholeLine;  // a line longer than the reader's buffer, gathered

  // Three empty memory sinks, standard output and the error stream paired so
  // that their texts keep the order they were written in.
  Run();
  // Gives every buffer back.
  ~Run();
  Run(const Run&) = delete;
  Run& operator=(const Run&) = delete;
};

enum class LoopEnd { Done, ReadFailed, WriteFailed };

// Reads the source through run.reader until it ends, copying and expanding
// each line into run.outputFile.
LoopEnd runLines(Run& run);

// What ends every complete run: the report on structures left open, a line
// end on standard output, and the progress count blanked.
void reportEndOfInput(Run& run);

#endif  // VORKA_DRIVER_RUN_H_
