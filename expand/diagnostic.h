// What a run finds, kept as records beside the text it says: for the tools
// that mark the source rather than print (the language server, the
// playground). The console's texts do not change when records are kept.
#ifndef VORKA_EXPAND_DIAGNOSTIC_H_
#define VORKA_EXPAND_DIAGNOSTIC_H_

#include <cstddef>
#include <cstdint>
#include <string>

enum class Severity : uint8_t { Error, Warning };

// A rewrite of part of one source line: bytes [begin, end) become `text`.
struct LineEdit {
  size_t begin = 0;
  size_t end = 0;
  std::string text;
};

struct Diagnostic {
  Severity severity = Severity::Error;
  int64_t line = 0;  // the source line it is reported at, from 1
  // The part at fault: byte columns of that line as vorka reads it (carriage
  // returns dropped, the line feed not counted). begin == end: the line.
  size_t begin = 0;
  size_t end = 0;
  std::string message;  // as said, without the file name or line number
  // The structure involved (the .IF still open when a .WEND came), or 0.
  int64_t relatedLine = 0;
  std::string relatedMessage;
  // An exact rewrite that mends it, derived from the line itself.
  bool hasFix = false;
  LineEdit fix;
};

#endif  // VORKA_EXPAND_DIAGNOSTIC_H_
