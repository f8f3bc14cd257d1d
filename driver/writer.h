// Text output: every stream vorka writes goes through a Sink, and every text
// reaches a Sink with a carriage return put before each line feed.
#ifndef VORKA_DRIVER_WRITER_H_
#define VORKA_DRIVER_WRITER_H_

#include <string.h>

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

struct Sink {
  char* bytes = nullptr;  // bytes not yet handed to fd; all of them for a memory sink
  size_t size = 0;
  size_t capacity = 0;
  int fd = -1;              // -1: a memory sink, which grows and is never flushed
  bool live = false;        // hand every write to fd at once (a terminal)
  bool failed = false;      // a write to fd failed; later bytes are dropped
  Sink* partner = nullptr;  // flushed before this sink takes bytes, to keep
                            // standard output and the error stream in order
};

// The three output streams of a run.
extern Sink outputFile;
extern Sink standardOutput;
extern Sink errorStream;

// Empties a sink and makes it a memory sink again; its buffer is kept.
void resetSink(Sink& sink);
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

// One argument of writeFormatted: a text for "%s" or a number for "%d".
struct FormatArg {
  FormatArg(std::string_view t) : text(t) {}
  FormatArg(const char* t) : text(t) {}
  FormatArg(const std::string& t) : text(t) {}
  FormatArg(int n) : number(n), isNumber(true) {}
  FormatArg(long n) : number(n), isNumber(true) {}
  FormatArg(long long n) : number(n), isNumber(true) {}
  std::string_view text;
  int64_t number = 0;
  bool isNumber = false;
};

// Writes text with a carriage return before every line feed; nothing else changes.
void writeText(Sink& sink, std::string_view text);

// writeText for a line as the reader gives it, whose only line feed, if any,
// is its last byte: one copy, no search.
inline void writeLine(Sink& sink, std::string_view line) {
  size_t n = line.size();
  if (n == 0 || line[n - 1] != '\n') return appendBytes(sink, line.data(), n);
  if (n + 1 > sink.capacity - sink.size) {
    appendBytes(sink, line.data(), n - 1);
    return appendBytes(sink, "\r\n", 2);
  }
  // The line feed comes along in the copy and becomes the carriage return.
  char* w = sink.bytes + sink.size;
  memcpy(w, line.data(), n);
  w[n - 1] = '\r';
  w[n] = '\n';
  sink.size += n + 1;
}

// Fills a template's "%s" and "%d" from args, in order, and writes the result as
// writeText would. Only the template is read for conversions: inserted texts are
// copied as they are, "%" signs included.
void writeFormatted(Sink& sink, std::string_view tmpl, std::initializer_list<FormatArg> args);

// Hands pending bytes to the sink's fd. False when the sink has failed.
bool flushSink(Sink& sink);

// Flushes and closes the sink's fd. False when any write or the close failed.
bool closeFile(Sink& sink);

#endif  // VORKA_DRIVER_WRITER_H_
