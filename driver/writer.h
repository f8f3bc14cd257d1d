// Text output: every stream vorka writes goes through a Sink, and every text
// reaches a Sink through writeText, which puts a carriage return before each
// line feed.
#ifndef VORKA_DRIVER_WRITER_H_
#define VORKA_DRIVER_WRITER_H_

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

struct Sink {
  std::string data;         // bytes not yet handed to fd; all of them for a memory sink
  int fd = -1;              // -1: a memory sink, never flushed
  size_t flushAt = 0;       // hand the bytes to fd once this many are pending
  bool failed = false;      // a write to fd failed; later bytes are dropped
  Sink* partner = nullptr;  // flushed before this sink takes bytes, to keep
                            // standard output and the error stream in order
};

// The three output streams of a run.
extern Sink outputFile;
extern Sink standardOutput;
extern Sink errorStream;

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

// Fills a template's "%s" and "%d" from args, in order, and writes the result as
// writeText would. Only the template is read for conversions: inserted texts are
// copied as they are, "%" signs included.
void writeFormatted(Sink& sink, std::string_view tmpl, std::initializer_list<FormatArg> args);

// Hands pending bytes to the sink's fd. False when the sink has failed.
bool flushSink(Sink& sink);

// Flushes and closes the sink's fd. False when any write or the close failed.
bool closeFile(Sink& sink);

#endif  // VORKA_DRIVER_WRITER_H_
