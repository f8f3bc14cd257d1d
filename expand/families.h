// The expansions of the three directive families, called by processLine
// after it has written a directive's echo line. Each reads x.fields, writes
// through a DirectiveOut, and returns the problem to report, or null.
#ifndef VORKA_EXPAND_FAMILIES_H_
#define VORKA_EXPAND_FAMILIES_H_

#include "expand/expand.h"
#include "text/format.h"

// Where a directive's lines go. processLine makes room in the output's
// buffer, once, for the most any directive writes, and the lines are filled
// in through the cursor with no check of their own (a check, a load and a
// store of the sink's size for every template cost more than the filling).
// A directive line too long for that, or a sink that cannot make the room,
// has each template appended to the sink as it comes.
struct DirectiveOut {
  char* w = nullptr;  // the cursor in the sink's buffer; null: append
  Sink* sink = nullptr;
};

template <const Template& T, typename... Args>
VORKA_ALWAYS_INLINE void put(DirectiveOut& out, const Args&... args) {
  if (__builtin_expect(out.w != nullptr, 1))
    out.w = putFormatted<T>(out.w, args...);
  else
    appendFormatted<T>(*out.sink, args...);
}

const char* expandIfFamily(Expansion& x, DirectiveCode code, DirectiveOut& out);
const char* expandLoopFamily(Expansion& x, DirectiveCode code, DirectiveOut& out);
const char* expandSwitchFamily(Expansion& x, DirectiveCode code, DirectiveOut& out);

// "%s%s\n" with the indent and the instruction, when there is an instruction.
void writeInstruction(const LineFields& f, DirectiveOut& out);

#endif  // VORKA_EXPAND_FAMILIES_H_
