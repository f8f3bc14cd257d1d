#include "driver/writer.h"

#include <errno.h>
#include <string.h>
#include <unistd.h>

Sink outputFile;
Sink standardOutput;
Sink errorStream;

namespace {

// The first line feed in [p, end), or nullptr. Most texts here are short
// pieces of a template or a field, where a plain loop beats a call to memchr.
const char* findLineFeed(const char* p, const char* end) {
  if (end - p > 32) return static_cast<const char*>(memchr(p, '\n', end - p));
  for (; p < end; ++p) {
    if (*p == '\n') return p;
  }
  return nullptr;
}

// Hands bytes to the sink's fd at once, behind what is pending.
void writeThrough(Sink& sink, const char* p, size_t n) {
  flushSink(sink);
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
}

// A piece at least this long skips the buffer of a file sink, so that one
// huge line costs its own size in memory once (in the reader), not twice.
constexpr size_t kWriteThrough = 1 << 20;

void appendText(Sink& sink, std::string_view text) {
  const char* p = text.data();
  const char* end = p + text.size();
  while (p < end) {
    const char* lf = findLineFeed(p, end);
    const char* stop = lf ? lf : end;
    if (sink.fd >= 0 && sink.flushAt > 0 && static_cast<size_t>(stop - p) >= kWriteThrough) {
      writeThrough(sink, p, static_cast<size_t>(stop - p));
      if (!lf) return;
      sink.data.append("\r\n", 2);
      p = lf + 1;
      continue;
    }
    if (!lf) {
      sink.data.append(p, end - p);
      return;
    }
    // One copy per line: the line feed comes along and turns into the
    // carriage return, and a new line feed follows it.
    sink.data.append(p, lf + 1 - p);
    sink.data.back() = '\r';
    sink.data.push_back('\n');
    p = lf + 1;
  }
}

void beginWrite(Sink& sink) {
  if (sink.partner && !sink.partner->data.empty() && sink.partner->fd >= 0)
    flushSink(*sink.partner);
}

void endWrite(Sink& sink) {
  if (sink.fd >= 0 && sink.data.size() >= sink.flushAt) flushSink(sink);
}

// A formatted text is built in a small buffer and reaches the sink in one
// append: directive expansions are many short pieces, and one std::string
// append per piece cost more than the bytes themselves.
struct Scratch {
  char bytes[1024];
  size_t used = 0;
};

// Pieces longer than this go straight to the sink, so any text fits.
constexpr size_t kLongPiece = 256;

void flushScratch(Sink& sink, Scratch& s) {
  sink.data.append(s.bytes, s.used);
  s.used = 0;
}

void putText(Sink& sink, Scratch& s, std::string_view text) {
  if (text.size() > kLongPiece) {
    flushScratch(sink, s);
    appendText(sink, text);
    return;
  }
  if (s.used + 2 * text.size() > sizeof s.bytes) flushScratch(sink, s);
  char* w = s.bytes + s.used;
  for (char c : text) {
    if (c == '\n') *w++ = '\r';
    *w++ = c;
  }
  s.used = static_cast<size_t>(w - s.bytes);
}

void putNumber(Sink& sink, Scratch& s, int64_t n) {
  char digits[24];
  char* p = digits + sizeof digits;
  uint64_t u = n < 0 ? 0 - static_cast<uint64_t>(n) : static_cast<uint64_t>(n);
  do {
    *--p = static_cast<char>('0' + u % 10);
    u /= 10;
  } while (u);
  if (n < 0) *--p = '-';
  putText(sink, s, std::string_view(p, static_cast<size_t>(digits + sizeof digits - p)));
}

}  // namespace

void writeText(Sink& sink, std::string_view text) {
  beginWrite(sink);
  appendText(sink, text);
  endWrite(sink);
}

void writeFormatted(Sink& sink, std::string_view tmpl, std::initializer_list<FormatArg> args) {
  beginWrite(sink);
  Scratch s;
  const FormatArg* arg = args.begin();
  size_t literal = 0;
  for (size_t i = 0; i < tmpl.size(); ++i) {
    const void* percent = memchr(tmpl.data() + i, '%', tmpl.size() - i);
    if (!percent) break;
    i = static_cast<size_t>(static_cast<const char*>(percent) - tmpl.data());
    if (i + 1 == tmpl.size()) break;
    char conversion = tmpl[i + 1];
    if (conversion != 's' && conversion != 'd') continue;
    putText(sink, s, tmpl.substr(literal, i - literal));
    if (arg != args.end()) {
      if (arg->isNumber)
        putNumber(sink, s, arg->number);
      else
        putText(sink, s, arg->text);
      ++arg;
    }
    ++i;
    literal = i + 1;
  }
  putText(sink, s, tmpl.substr(literal));
  flushScratch(sink, s);
  endWrite(sink);
}

bool flushSink(Sink& sink) {
  if (sink.fd < 0) return !sink.failed;
  const char* p = sink.data.data();
  size_t left = sink.failed ? 0 : sink.data.size();
  while (left > 0) {
    ssize_t n = write(sink.fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      sink.failed = true;
      break;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  sink.data.clear();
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
