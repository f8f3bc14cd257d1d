#include "driver/writer.h"

#include <errno.h>
#include <string.h>
#include <unistd.h>

Sink outputFile;
Sink standardOutput;
Sink errorStream;

namespace {

void appendText(Sink& sink, std::string_view text) {
  const char* p = text.data();
  const char* end = p + text.size();
  while (p < end) {
    const char* lf = static_cast<const char*>(memchr(p, '\n', end - p));
    if (!lf) {
      sink.data.append(p, end - p);
      return;
    }
    sink.data.append(p, lf - p);
    sink.data.append("\r\n", 2);
    p = lf + 1;
  }
}

void appendNumber(Sink& sink, int64_t n) {
  char digits[24];
  char* p = digits + sizeof digits;
  uint64_t u = n < 0 ? 0 - static_cast<uint64_t>(n) : static_cast<uint64_t>(n);
  do {
    *--p = static_cast<char>('0' + u % 10);
    u /= 10;
  } while (u);
  if (n < 0) *--p = '-';
  sink.data.append(p, digits + sizeof digits - p);
}

void beginWrite(Sink& sink) {
  if (sink.partner && !sink.partner->data.empty() && sink.partner->fd >= 0)
    flushSink(*sink.partner);
}

void endWrite(Sink& sink) {
  if (sink.fd >= 0 && sink.data.size() >= sink.flushAt) flushSink(sink);
}

}  // namespace

void writeText(Sink& sink, std::string_view text) {
  beginWrite(sink);
  appendText(sink, text);
  endWrite(sink);
}

void writeFormatted(Sink& sink, std::string_view tmpl, std::initializer_list<FormatArg> args) {
  beginWrite(sink);
  const FormatArg* arg = args.begin();
  size_t literal = 0;
  for (size_t i = 0; i < tmpl.size(); ++i) {
    if (tmpl[i] != '%' || i + 1 == tmpl.size()) continue;
    char conversion = tmpl[i + 1];
    if (conversion != 's' && conversion != 'd') continue;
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
