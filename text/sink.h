// Text output: every stream vorka writes goes through a Sink, and every text
// reaches a Sink with a carriage return put before each line feed.
#ifndef VORKA_TEXT_SINK_H_
#define VORKA_TEXT_SINK_H_

#include <string.h>

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "text/compiler.h"
#include "text/padding.h"

struct Sink;

// What takes a file sink's full buffers off its hands, so that the run fills
// the next one while they are written (text/write_behind.h makes one that
// writes on a thread). The sink knows it only through these calls and the
// state it keeps for it.
struct SinkWriter {
  // Takes the sink's bytes and gives it an empty buffer. False when a
  // write failed, which the sink then is.
  bool (*handOver)(Sink& sink);
  // Waits until everything handed over is written. False when a write failed.
  bool (*drain)(Sink& sink);
  // Stops the writer and gives back what it holds.
  void (*stop)(Sink& sink);
};

struct Sink {
  char* bytes = nullptr;  // bytes not yet handed to fd; all of them for a memory sink
  size_t size = 0;
  size_t capacity = 0;                 // kSinkSlack more bytes are writable after these
  int fd = -1;                         // -1: a memory sink, which grows and is never flushed
  bool live = false;                   // hand every write to fd at once (a terminal)
  bool failed = false;                 // a write to fd failed; later bytes are dropped
  Sink* partner = nullptr;             // flushed before this sink takes bytes, to keep
                                       // standard output and the error stream in order
  const SinkWriter* writer = nullptr;  // takes the full buffers, when there is one
  void* writerState = nullptr;         // the writer's own, once it has started
  // Text owed to this sink, put in before whatever is written to it or to
  // its partner next (beginWrite): the line counts a run holds back.
  void (*owed)(void* context) = nullptr;
  void* owedContext = nullptr;
};

// Empties a sink and makes it a memory sink again; its buffer is kept.
void resetSink(Sink& sink);
// Gives the buffer back and makes the sink an empty memory sink.
void releaseSink(Sink& sink);
// Sends the sink to fd through a buffer of `capacity` bytes.
void attachSink(Sink& sink, int fd, size_t capacity, bool live);
// What a memory sink holds (or what a file sink has not yet flushed).
inline std::string_view sinkText(const Sink& sink) {
  return {sink.bytes, sink.size};
}

void appendSlow(Sink& sink, const char* p, size_t n);

// Appends bytes as they are.
inline void appendBytes(Sink& sink, const char* p, size_t n) {
  if (n == 0) return;  // an empty view may have no bytes at all to copy from
  if (n > sink.capacity - sink.size) return appendSlow(sink, p, n);
  memcpy(sink.bytes + sink.size, p, n);
  sink.size += n;
}

// Makes room for n more bytes before the capacity, as appending them would:
// a memory sink grows, a file sink hands on what it holds. False when a file
// sink's buffer cannot hold n bytes, or the sink has failed: the bytes are
// then appended in pieces, as they come.
bool makeRoomSlowly(Sink& sink, size_t n);
inline bool makeRoom(Sink& sink, size_t n) {
  if (n <= sink.capacity - sink.size) return !sink.failed;
  return makeRoomSlowly(sink, n);
}

// The line end of every line vorka writes.
inline void putLineEnd(Sink& sink) {
  appendBytes(sink, "\r\n", 2);
}

// Appends text with a carriage return before every line feed; nothing else
// changes.
void appendText(Sink& sink, std::string_view text);

// appendText, with the console's ordering: what is owed to the partner and
// its pending bytes go out first, then what is owed to the sink, and a live
// sink hands the text on at once.
void writeText(Sink& sink, std::string_view text);
void beginWrite(Sink& sink);
void endWrite(Sink& sink);

// One 16-byte move. Spelt as a vector load and store: a plain memcpy of 64
// bytes is made into a string instruction, which is slow to start.
VORKA_ALWAYS_INLINE void copy16(char* w, const char* p) {
  typedef char Bytes16 __attribute__((vector_size(16), aligned(1)));
  Bytes16 v;
  memcpy(&v, p, 16);
  memcpy(w, &v, 16);
}

// Writes a line that ends in its line feed at w with CR LF for the line
// feed; returns the end. The line comes from the reader (kLinePadding
// readable bytes after it); there must be room for the line and one byte
// more before the sink's capacity. Lines of up to 64 bytes, nearly all of
// them, are fixed moves, with no branch on their lengths, which vary too
// much to be predicted.
VORKA_ALWAYS_INLINE char* putLine(char* w, std::string_view line) {
  static_assert(readStaysInPadding(kFixedLineCopy), "the fixed copy reads 64 bytes of any line");
  static_assert(writeStaysInSlack(kFixedLineCopy), "and writes 64 bytes at the sink's end");
  const char* p = line.data();
  size_t n = line.size();
  copy16(w, p);
  copy16(w + 16, p + 16);
  copy16(w + 32, p + 32);
  copy16(w + 48, p + 48);
  if (__builtin_expect(n > 64, 0))
    for (size_t i = 64; i < n; i += 16) copy16(w + i, p + i);
  // The line feed came along in the copy and becomes the carriage return.
  // Four bytes, which is one store of an immediate: the two past the line
  // end fall in the slack, or under the next line.
  static_assert(writeStaysInSlack(4), "the line end is written as four bytes");
  memcpy(w + n - 1, "\r\n\0", 4);
  return w + n + 1;
}

// appendText for a line as the reader gives it, whose only line feed, if
// any, is its last byte, with a line end put after its first `cut` bytes when
// cut is not 0 (a label with its colons; cut is at most 16). One copy, no
// search and, when the buffer has room, no branch on the line.
VORKA_ALWAYS_INLINE void writeLine(Sink& sink, std::string_view line, size_t cut = 0) {
  size_t n = line.size();
  if (n == 0 || line[n - 1] != '\n' || n + 3 > sink.capacity - sink.size) {
    if (cut > 0) {
      appendBytes(sink, line.data(), cut);
      putLineEnd(sink);
      line.remove_prefix(cut);
      n -= cut;
    }
    if (n == 0 || line[n - 1] != '\n') return appendBytes(sink, line.data(), n);
    appendBytes(sink, line.data(), n - 1);
    return putLineEnd(sink);
  }
  char* w = sink.bytes + sink.size;
  const char* p = line.data();
  // The label and a line end; with no label, the rest goes over them.
  static_assert(readStaysInPadding(kVectorBytes), "the label is copied as one 16-byte move");
  copy16(w, p);
  memcpy(w + cut, "\r\n", 2);
  w += cut + (static_cast<size_t>(cut != 0) << 1);
  line.remove_prefix(cut);
  sink.size = static_cast<size_t>(putLine(w, line) - sink.bytes);
}

// Hands pending bytes to the sink's fd. False when the sink has failed.
bool flushSink(Sink& sink);

// Appends n bytes that are already in a buffer of their own: a file sink
// writes them straight from there, once what it holds is written, with no
// copy into its buffer; a memory sink appends them. False when the sink has
// failed.
bool writeThrough(Sink& sink, const char* p, size_t n);

// Flushes and closes the sink's fd. False when any write or the close failed.
bool closeFile(Sink& sink);

#endif  // VORKA_TEXT_SINK_H_
