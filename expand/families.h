// The three directive families, each in two halves: deciding a directive
// against the open structures (which changes them, in the order of the
// source; inline, in expand/decide.h), and writing the lines that carry it
// out after its echo line, which needs only what deciding gave. Between the
// two halves there are only the label numbers, so the writing may happen
// elsewhere.
#ifndef VORKA_EXPAND_FAMILIES_H_
#define VORKA_EXPAND_FAMILIES_H_

#include "expand/expand.h"
#include "text/format.h"

// Where a directive's lines go. The echo line's writer makes room in the
// output's buffer, once, for the most any directive writes, and the lines
// are filled in through the cursor with no check of their own (a check, a
// load and a store of the sink's size for every template cost more than the
// filling). A directive line too long for that, or a sink that cannot make
// the room, has each template appended to the sink as it comes.
struct DirectiveOut {
  char* w = nullptr;  // the cursor in the sink's buffer; null: append
  Sink* sink = nullptr;
  DirectiveTexts* texts = nullptr;  // its stores change
};

template <const Template& T, typename... Args>
VORKA_ALWAYS_INLINE void put(DirectiveOut& out, const Args&... args) {
  if (__builtin_expect(out.w != nullptr, 1))
    out.w = putFormatted<T>(out.w, args...);
  else
    appendFormatted<T>(*out.sink, args...);
}

// Each writes the lines of a directive of its family that was decided with
// no problem; the operand is the .SWITCH's, for a .CASE.
void writeIfFamily(DirectiveCode code, const Decimal* numbers, const LineFields& f,
                   DirectiveOut& out);
void writeLoopFamily(DirectiveCode code, const Decimal* numbers, const LineFields& f,
                     DirectiveOut& out);
void writeSwitchFamily(DirectiveCode code, const Decimal* numbers, const LineFields& f,
                       LineField caseOperand, DirectiveOut& out);

// Each decides and writes a directive of its family at once, as one run's
// thread does: the two halves above, inlined into one.
const char* expandIfFamily(Expansion& x, DirectiveCode code, DirectiveOut& out);
const char* expandLoopFamily(Expansion& x, DirectiveCode code, DirectiveOut& out);
const char* expandSwitchFamily(Expansion& x, DirectiveCode code, DirectiveOut& out);

// "%s%s\n" with the indent and the instruction, when there is an instruction.
void writeInstruction(const LineFields& f, DirectiveOut& out);

inline PaddedText labelPrefix(const DirectiveOut& out) {
  return labelPrefix(*out.texts);
}

#endif  // VORKA_EXPAND_FAMILIES_H_
