#include "driver/writer.h"

#include <errno.h>
#include <stdlib.h>
#include <unistd.h>

Sink outputFile;
Sink standardOutput;
Sink errorStream;

namespace {

void reserveBytes(Sink& sink, size_t capacity) {
  if (capacity <= sink.capacity) return;
  char* grown = static_cast<char*>(realloc(sink.bytes, capacity + kSinkSlack));
  if (!grown) abort();
  sink.bytes = grown;
  sink.capacity = capacity;
}

bool writeAll(Sink& sink, const char* p, size_t n) {
  while (n > 0 && !sink.failed) {
    ssize_t w = write(sink.fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      sink.failed = true;
      break;
    }
    p += w;
    n -= static_cast<size_t>(w);
  }
  return !sink.failed;
}

void beginWrite(Sink& sink) {
  if (sink.partner && sink.partner->size > 0) flushSink(*sink.partner);
}

void endWrite(Sink& sink) {
  if (sink.live) flushSink(sink);
}

// Short pieces of templates and fields are searched with a plain loop, which
// beats a call to memchr at these lengths.
const char* findLineFeed(const char* p, const char* end) {
  if (end - p > 32) return static_cast<const char*>(memchr(p, '\n', end - p));
  for (; p < end; ++p) {
    if (*p == '\n') return p;
  }
  return nullptr;
}

void appendText(Sink& sink, std::string_view text) {
  const char* p = text.data();
  const char* end = p + text.size();
  while (const char* lf = findLineFeed(p, end)) {
    appendBytes(sink, p, static_cast<size_t>(lf - p));
    appendBytes(sink, "\r\n", 2);
    p = lf + 1;
  }
  appendBytes(sink, p, static_cast<size_t>(end - p));
}

void appendNumber(Sink& sink, int64_t n) {
  char digits[24];  // room for the fixed-size move
  appendBytes(sink, digits, static_cast<size_t>(putNumber(digits, n) - digits));
}

}  // namespace

void resetSink(Sink& sink) {
  char* bytes = sink.bytes;
  size_t capacity = sink.capacity;
  sink = Sink();
  sink.bytes = bytes;
  sink.capacity = capacity;
  reserveBytes(sink, 4096);
}

void releaseSink(Sink& sink) {
  free(sink.bytes);
  sink = Sink();
}

void attachSink(Sink& sink, int fd, size_t capacity, bool live) {
  reserveBytes(sink, capacity);
  sink.fd = fd;
  sink.live = live;
}

// The buffer is full: a memory sink grows; a file sink is flushed, and a piece
// as large as the whole buffer goes straight to the file, so that one huge line
// costs its size in memory once (in the reader), not twice.
void appendSlow(Sink& sink, const char* p, size_t n) {
  if (sink.fd < 0) {
    size_t want = sink.size + n;
    reserveBytes(sink, want > 2 * sink.capacity ? want : 2 * sink.capacity + 4096);
  } else {
    flushSink(sink);
    if (n >= sink.capacity) {
      writeAll(sink, p, n);
      return;
    }
  }
  memcpy(sink.bytes + sink.size, p, n);
  sink.size += n;
}

void writeText(Sink& sink, std::string_view text) {
  beginWrite(sink);
  appendText(sink, text);
  endWrite(sink);
}

namespace {

// The template filled piece by piece, for texts too large for the buffer.
void appendFormatted(Sink& sink, const Template& tmpl, std::initializer_list<FormatArg> args) {
  const FormatArg* arg = args.begin();
  size_t from = 0;
  for (size_t i = 0; i <= tmpl.conversions; ++i) {
    appendBytes(sink, tmpl.literal + from, tmpl.runEnd[i] - from);
    from = tmpl.runEnd[i];
    if (i == tmpl.conversions || arg == args.end()) continue;
    if (arg->isNumber())
      appendNumber(sink, arg->number());
    else
      appendText(sink, arg->text());
    ++arg;
  }
}

// Fills the template at w, which has room for mostFormatted bytes.
char* fillTemplate(char* w, const Template& tmpl, std::initializer_list<FormatArg> args) {
  const FormatArg* arg = args.begin();
  size_t from = 0;
  for (size_t i = 0;; ++i) {
    size_t run = tmpl.runEnd[i] - from;
    memcpy(w, tmpl.literal + from, 16);  // most runs are short: one fixed copy
    if (run > 16) memcpy(w, tmpl.literal + from, run);
    w += run;
    from = tmpl.runEnd[i];
    if (i == tmpl.conversions) return w;
    if (arg == args.end()) continue;
    w = arg->isNumber() ? putNumber(w, arg->number()) : putText(w, arg->text());
    ++arg;
  }
}

}  // namespace

void writeFormatted(Sink& sink, const Template& tmpl, std::initializer_list<FormatArg> args) {
  beginWrite(sink);
  size_t most = mostFormatted(tmpl, args);
  if (most > sink.capacity - sink.size) {
    if (sink.fd >= 0)
      flushSink(sink);
    else
      reserveBytes(sink, 2 * (sink.size + most));
  }
  if (most > sink.capacity - sink.size)
    appendFormatted(sink, tmpl, args);
  else
    sink.size = static_cast<size_t>(fillTemplate(sink.bytes + sink.size, tmpl, args) - sink.bytes);
  endWrite(sink);
}

bool flushSink(Sink& sink) {
  if (sink.fd < 0) return !sink.failed;
  if (sink.size > 0) writeAll(sink, sink.bytes, sink.size);
  sink.size = 0;
  return !sink.failed;
}

bool closeFile(Sink& sink) {
  bool ok = flushSink(sink);
  if (sink.fd >= 0) {
    if (close(sink.fd) != 0) ok = false;
    sink.fd = -1;
  }
  if (!ok) sink.failed = true;
  return ok;
}
