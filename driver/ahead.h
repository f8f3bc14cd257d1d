// Copying a large source's plain lines ahead, on helper threads.
//
// Most lines of a source go out as they are, and what they become depends on
// nothing before them; only directives (and the lines that need the full
// analysis) depend on the structures open. So the source is cut into chunks
// at fixed offsets, and helpers each read a chunk of their own (at its
// offset, not in turn), find its lines, copy the ones that go out as they are
// (or with their label on a line of its own) into the chunk's own text, and
// note the others with the place they go. The run's thread takes the chunks
// in order: it appends each stretch of copied text, counts its lines (the
// progress count falls where it would), and takes each noted line itself,
// so that everything that has state, and everything said on the console,
// happens on one thread in the order of the source.
//
// A helper leaves to the run's thread whatever its plain path cannot take
// whole: a line that reaches past the end of what the helper read, a line
// cut by a ^Z, a last line without a line feed. The run's thread reads that
// stretch with the ordinary reader, up to where the next chunk's first line
// begins, so that the bytes on every stream are those of the one-thread loop.
#ifndef VORKA_DRIVER_AHEAD_H_
#define VORKA_DRIVER_AHEAD_H_

#include <cstddef>
#include <cstdint>

#include "driver/run.h"

// Reads up to `room` bytes at `offset` of the source into `into`, as pread(2)
// does: the count, 0 at the end, -1 on failure.
using ReadAt = long (*)(void* context, char* into, size_t room, uint64_t offset);

struct AheadSource {
  ReadAt readAt = nullptr;
  void* context = nullptr;
  uint64_t size = 0;  // its size when the run began; a source that grows is read to its end
};

// Which chunks the run's thread only decides, leaving the making of their
// lines to the helpers: those where that pays (by how many of their lines
// are directives), or, for the tests, all that can be or none.
enum class DecideAhead { WherePays, Always, Never };

// The usual chunk size.
constexpr size_t kChunkSize = size_t{256} << 10;

// Helpers chunks are copied on, how large a chunk is, how many directive
// lines a chunk may note before the run's thread reads the rest of it itself
// (0: as many as a chunk can hold, so that this never happens), and which
// chunks the helpers write.
struct AheadPlan {
  unsigned helpers = 0;
  size_t chunkSize = kChunkSize;
  size_t mostNotes = 0;
  DecideAhead decide = DecideAhead::WherePays;
};

// The chunk size for a source, from its first kChunkSample bytes: half the
// usual where they hold a line that starts with a dot (as a directive's
// does) in every kDenseSourceBytes or fewer. Such a source is nearly all
// directives, whose lines the helpers then make within the same memory.
constexpr size_t kChunkSample = size_t{16} << 10;
constexpr size_t kDenseSourceBytes = 24;
constexpr size_t kDenseChunkSize = kChunkSize / 2;
size_t chunkSizeFor(const AheadSource& source);

// The helpers to start for a source of `size` bytes, given what was asked
// (-1: as the cores allow, 0: none): none for a source of a few chunks, or
// where the helpers would only take cores from the run's thread and the
// writer, and none on Windows.
unsigned helpersFor(uint64_t size, int asked, size_t chunkSize);

// runLines for a source read through `source` (run.reader is opened on it
// for the stretches the run's thread reads itself). With no helpers, or on a
// platform without threads, it is runLines over the whole source.
LoopEnd runLinesAhead(Run& run, const AheadSource& source, const AheadPlan& plan);

// pread on a file, for AheadSource (context: a pointer to the descriptor).
long readFileAt(void* context, char* into, size_t room, uint64_t offset);

#endif  // VORKA_DRIVER_AHEAD_H_
