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
  char* grown = static_cast<char*>(realloc(sink.bytes, capacity));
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

// Writes n in decimal at w, a minus sign first when negative; returns the end.
// Two digits a step, from a table: label and line numbers are on most lines
// that vorka generates.
char* putNumber(char* w, int64_t n) {
  static constexpr char kPairs[] =
      "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
      "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
      "8081828384858687888990919293949596979899";
  uint64_t u = n < 0 ? 0 - static_cast<uint64_t>(n) : static_cast<uint64_t>(n);
  if (n < 0) *w++ = '-';
  size_t digits = 1;
  for (uint64_t rest = u; rest >= 10; rest /= 10) ++digits;
  char* end = w + digits;
  char* d = end;
  while (u >= 100) {
    const char* pair = kPairs + 2 * (u % 100);
    u /= 100;
    *--d = pair[1];
    *--d = pair[0];
  }
  if (u >= 10) {
    *--d = kPairs[2 * u + 1];
    *--d = kPairs[2 * u];
  } else {
    *--d = static_cast<char>('0' + u);
  }
  return end;
}

void appendNumber(Sink& sink, int64_t n) {
  char digits[24];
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
void appendFormatted(Sink& sink, std::string_view tmpl, std::initializer_list<FormatArg> args) {
  const FormatArg* arg = args.begin();
  size_t literal = 0;
  for (size_t i = 0; i + 1 < tmpl.size(); ++i) {
    if (tmpl[i] != '%' || (tmpl[i + 1] != 's' && tmpl[i + 1] != 'd')) continue;
    appendText(sink, tmpl.substr(literal, i - literal));
    if (arg != args.end()) {
      if (arg->isNumber)
        appendNumber(sink, arg->number);
      else
        appendText(sink, arg->text);
      ++arg;
    }
    ++i;
    literal = i + 1;
  }
  appendText(sink, tmpl.substr(literal));
}

// Copies text to w with a carriage return before each line feed, eight bytes
// a step while no line feed is among them.
inline char* putText(char* w, std::string_view text) {
  const char* p = text.data();
  size_t n = text.size();
  for (; n >= 8; n -= 8, p += 8, w += 8) {
    uint64_t chunk;
    memcpy(&chunk, p, 8);
    uint64_t x = chunk ^ 0x0a0a0a0a0a0a0a0aULL;  // a zero byte where a line feed was
    if ((x - 0x0101010101010101ULL) & ~x & 0x8080808080808080ULL) break;
    memcpy(w, &chunk, 8);
  }
  for (; n > 0; --n) {
    char c = *p++;
    if (c == '\n') *w++ = '\r';
    *w++ = c;
  }
  return w;
}

}  // namespace

// Directive lines are mostly short templates with short fields: the text is
// built straight into the sink's buffer, a byte at a time, in one pass.
void writeFormatted(Sink& sink, std::string_view tmpl, std::initializer_list<FormatArg> args) {
  beginWrite(sink);
  size_t most = 2 * tmpl.size();  // every byte could be a line feed
  for (const FormatArg& arg : args) most += arg.isNumber ? 20 : 2 * arg.text.size();
  if (most > sink.capacity - sink.size) {
    if (sink.fd >= 0)
      flushSink(sink);
    else
      reserveBytes(sink, 2 * (sink.size + most));
  }
  if (most > sink.capacity - sink.size) {
    appendFormatted(sink, tmpl, args);
    return endWrite(sink);
  }
  char* w = sink.bytes + sink.size;
  const FormatArg* arg = args.begin();
  for (size_t i = 0; i < tmpl.size(); ++i) {
    char c = tmpl[i];
    if (c == '%' && i + 1 < tmpl.size() && (tmpl[i + 1] == 's' || tmpl[i + 1] == 'd')) {
      ++i;
      if (arg == args.end()) continue;
      if (!arg->isNumber) {
        w = putText(w, arg->text);
      } else {
        w = putNumber(w, arg->number);
      }
      ++arg;
      continue;
    }
    if (c == '\n') *w++ = '\r';
    *w++ = c;
  }
  sink.size = static_cast<size_t>(w - sink.bytes);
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
