// One run of vorka over one source: everything a run reads and changes,
// created for the run and passed down, and given back when it ends.
#ifndef VORKA_DRIVER_RUN_H_
#define VORKA_DRIVER_RUN_H_

#include <string>

#include "expand/expand.h"
#include "text/line_reader.h"
#include "text/sink.h"

// The live line count on the error stream. On a terminal it is written as
// it falls due, at most one every 50 ms. Elsewhere every count is written,
// but only once the output is complete, or when something else is said on
// the console (the counts due go first, so that the order stays): a failed
// write is noticed at a point that depends on how the output was cut into
// buffers and on the writer thread, and the counts of a run that fails
// would differ with them.
struct Progress {
  bool show = true;        // off with --quiet and --messages=gnu
  bool throttled = false;  // on a terminal: at most one count every 50 ms
  int64_t shown = 0;       // the count last written
  int64_t due = 0;         // the count last due, written or not
  int64_t nextShowNs = 0;  // when throttled: the time the next may be written
  int64_t dueAtLine = 0;   // the line loop's: the line whose count is due next
};

struct Run {
  LineReader reader;
  Sink outputFile;
  Sink standardOutput;
  Sink errorStream;
  Expansion expansion;    // writes to the three sinks above
  std::string wholeLine;  // a line longer than the reader's buffer, gathered
  Progress progress;
  bool quiet = false;  // nothing on the console when there is nothing to report
  // Every line goes through the label split and recognition: line markers
  // and warnings look at each, so none may be copied on the quick path.
  bool analyzeEveryLine = false;
  // The expansion is plain (plainExpansion), as the line loop found when it
  // last took the lines found ahead: directive lines the quick test found
  // go to expandPlainLineAt, and those it cannot tell to expandPlainLine.
  bool plainDirectives = false;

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

// What ends every complete run: the counts not yet written, the report on
// structures left open, a line end on standard output, and the progress
// count blanked.
void reportEndOfInput(Run& run);

// A run that failed says so with none of the counts it held back: the blank
// before the message then covers only what was written.
inline void dropHeldCounts(Run& run) {
  run.errorStream.owed = nullptr;
}

#endif  // VORKA_DRIVER_RUN_H_
