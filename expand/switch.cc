/*
 * Writes the assembly text of the switch directives in two steps: decideSwitch checks the
 * directive against the nest stack and fills in the label numbers, then writeSwitch puts the lines
 * through fixed templates. A problem text returned by the first step ends the call before anything
 * is written.
 */
#include "expand/decide.h"
#include "expand/expand.h"
#include "expand/families.h"
#include "text/format.h"

namespace {

// The lines these directives write; \t is a TAB.
constexpr Template kSwitchComment = ";%sswitch arguement = %s\n";
constexpr Template kFalseLabel = "%s%s_f%d:\n";
constexpr Template kCaseCompare = "%scmp\t%s, %s\n";
constexpr Template kCaseJump = "%sjne\t%s_f%d\n";
constexpr Template kEndLabel = "%s%s_e%d:\n";

VORKA_ALWAYS_INLINE void writeSwitch(DirectiveCode code, const Decimal* numbers,
                                     const LineFields& f, LineField caseOperand,
                                     DirectiveOut& out) {
  switch (code) {
    case kSwitch:
      put<kSwitchComment>(out, f.indent, f.instruction);
      return;
    case kCase:
      // With numbers 3 and 4 and the operand al, .CASE 13 writes the label _f3, then cmp al, 13,
      // then jne to _f4, the label a failed compare goes to.
      put<kFalseLabel>(out, f.indent, labelPrefix(out), numbers[0]);
      put<kCaseCompare>(out, f.indent, caseOperand, f.instruction);
      put<kCaseJump>(out, f.indent, labelPrefix(out), numbers[1]);
      return;
    case kDefault:
      put<kFalseLabel>(out, f.indent, labelPrefix(out), numbers[0]);
      return;
    case kSwitchEnd:
      // A zero word means there is no false label to place; the end label is written either way.
      if (numbers[0].word != 0) put<kFalseLabel>(out, f.indent, labelPrefix(out), numbers[0]);
      put<kEndLabel>(out, f.indent, labelPrefix(out), numbers[1]);
      return;
    default:
      return;
  }
}

}  // namespace

void writeSwitchFamily(DirectiveCode code, const Decimal* numbers, const LineFields& f,
                       LineField caseOperand, DirectiveOut& out) {
  writeSwitch(code, numbers, f, caseOperand, out);
}

const char* expandSwitchFamily(Expansion& x, DirectiveCode code, DirectiveOut& out) {
  Decimal numbers[kMostDirectiveNumbers];
  const char* problem = decideSwitch(x.stack, code, x.fields.instruction, numbers);
  if (problem) return problem;
  LineField caseOperand;
  // writeSwitch reads this operand for a .CASE alone.
  if (code == kCase) caseOperand = innermostSwitchOperand(x.stack);
  writeSwitch(code, numbers, x.fields, caseOperand, out);
  return nullptr;
}
