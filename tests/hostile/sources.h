// Sources the process-level trials build by repetition.
#ifndef VORKA_TESTS_HOSTILE_SOURCES_H_
#define VORKA_TESTS_HOSTILE_SOURCES_H_

#include <string>

#include "tests/support/test_support.h"

// Seventeen lines with a label, every family of directives and plain lines
// between them, repeated for large sources.
inline std::string block() {
  return lines({"start:  mov ax,1", ".IF ax,Z", "  mov bx,2", ".ELSEIF <cmp ax,3>,E", "  nop",
                ".ELSE", "  inc cx", ".ENDIF", ".WHILE <cmp cx,10>,L", "  inc cx", ".WEND",
                ".SWITCH al", ".CASE 1", "  nop", ".DEFAULT", "  nop", ".SWEND"});
}

inline std::string repeated(const std::string& text, int times) {
  std::string all;
  all.reserve(text.size() * static_cast<size_t>(times));
  for (int i = 0; i < times; ++i) all += text;
  return all;
}

#endif  // VORKA_TESTS_HOSTILE_SOURCES_H_
