#include "text/sink.h"

#include <errno.h>
#include <stdlib.h>
#include <unistd.h>

#include "text/memory.h"

namespace {

void reserveBytes(Sink& sink, size_t capacity) {
  if (capacity <= sink.capacity) return;
  sink.bytes = static_cast<char*>(reallocOrFail(sink.bytes, capacity + kSinkSlack));
  sink.capacity = capacity;
}

// A memory sink made to hold n more bytes, by doubling at least.
void growFor(Sink& sink, size_t n) {
  size_t want = sink.size + n;
  reserveBytes(sink, want > 2 * sink.capacity ? want : 2 * sink.capacity + 4096);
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

// Short pieces of templates and fields are searched with a plain loop, which
// beats a call to memchr at these lengths.
const char* findLineFeed(const char* p, const char* end) {
  if (end - p > 32) return static_cast<const char*>(memchr(p, '\n', end - p));
  for (; p < end; ++p) {
    if (*p == '\n') return p;
  }
  return nullptr;
}

// Stops the sink's writer, if it has one.
void stopWriter(Sink& sink) {
  if (sink.writer) sink.writer->stop(sink);
}

}  // namespace

void beginWrite(Sink& sink) {
  if (Sink* partner = sink.partner) {
    if (partner->owed) partner->owed(partner->owedContext);
    if (partner->size > 0) flushSink(*partner);
  }
  if (sink.owed) sink.owed(sink.owedContext);
}

void endWrite(Sink& sink) {
  if (sink.live) flushSink(sink);
}

void appendText(Sink& sink, std::string_view text) {
  const char* p = text.data();
  const char* end = p + text.size();
  while (const char* lf = findLineFeed(p, end)) {
    appendBytes(sink, p, static_cast<size_t>(lf - p));
    putLineEnd(sink);
    p = lf + 1;
  }
  appendBytes(sink, p, static_cast<size_t>(end - p));
}

void resetSink(Sink& sink) {
  stopWriter(sink);  // what it holds is the old sink's
  char* bytes = sink.bytes;
  size_t capacity = sink.capacity;
  sink = Sink();
  sink.bytes = bytes;
  sink.capacity = capacity;
  reserveBytes(sink, 4096);
}

void releaseSink(Sink& sink) {
  stopWriter(sink);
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
    growFor(sink, n);
  } else if (sink.writer) {
    if (n >= sink.capacity) {
      // Straight to the file, after what was handed over and what is
      // pending: a piece of a huge line, written where it lies, as a sink
      // without a writer would.
      if (sink.writer->drain(sink) && (sink.size == 0 || writeAll(sink, sink.bytes, sink.size)))
        writeAll(sink, p, n);
      sink.size = 0;
      return;
    }
    sink.writer->handOver(sink);
    if (sink.failed) return;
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

bool makeRoomSlowly(Sink& sink, size_t n) {
  if (sink.fd < 0) {
    growFor(sink, n);
    return true;
  }
  if (n > sink.capacity) return false;
  if (sink.writer)
    sink.writer->handOver(sink);
  else
    flushSink(sink);
  return !sink.failed && n <= sink.capacity - sink.size;
}

void writeText(Sink& sink, std::string_view text) {
  beginWrite(sink);
  appendText(sink, text);
  endWrite(sink);
}

bool writeThrough(Sink& sink, const char* p, size_t n) {
  if (sink.fd < 0) {
    appendBytes(sink, p, n);
    return !sink.failed;
  }
  return flushSink(sink) && writeAll(sink, p, n);
}

bool flushSink(Sink& sink) {
  if (sink.fd < 0) return !sink.failed;
  // A writer that has started holds bytes of the sink's; one that has not
  // leaves the flush to the sink.
  if (sink.writer && sink.writerState) {
    sink.writer->handOver(sink);
    return sink.writer->drain(sink);
  }
  if (sink.size > 0) writeAll(sink, sink.bytes, sink.size);
  sink.size = 0;
  return !sink.failed;
}

bool closeFile(Sink& sink) {
  bool ok = flushSink(sink);
  stopWriter(sink);
  if (sink.fd >= 0) {
    if (close(sink.fd) != 0) ok = false;
    sink.fd = -1;
  }
  if (!ok) sink.failed = true;
  return ok;
}
