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

VORKA_ALWAYS_INLINE const char* decideSwitch(NestStack& stack, DirectiveCode code,
                                             LineField operand, Decimal* numbers) {
  if (code == kSwitch) {
    openSwitch(stack, operand);
    numbers[0] = Decimal{0};  // none written
    return nullptr;
  }
  if (!innermostIs(stack, NestSwitch)) {
    numbers[0].word = kMisplacedWord;
    return code == kCase      ? ".CASE w/o .SWITCH"
           : code == kDefault ? ".DEFAULT w/o .SWITCH"
                              : ".SWEND w/o opening .SWITCH";
  }
  NestEntry& top = topEntry(stack);
  switch (code) {
    case kCase:
      numbers[0] = top.falseLabel;
      top.falseLabel = drawLabelNumber(stack);
      numbers[1] = top.falseLabel;
      innermostCaseIsLast(stack) = true;
      return nullptr;
    case kDefault: {
      Decimal m = drawLabelNumber(stack);
      numbers[0] = top.falseLabel;
      top.falseLabel = m;
      innermostCaseIsLast(stack) = false;
      return nullptr;
    }
    case kSwitchEnd:
      // The last .CASE's jne needs its target even when no .DEFAULT follows.
      numbers[0] = innermostCaseIsLast(stack) ? top.falseLabel : Decimal{0};
      numbers[1] = top.structureLabel;
      closeStructure(stack);
      return nullptr;
    default:
      return nullptr;
  }
}

VORKA_ALWAYS_INLINE void writeSwitch(DirectiveCode code, const Decimal* numbers,
                                     const LineFields& f, LineField caseOperand,
                                     DirectiveOut& out) {
  switch (code) {
    case kSwitch:
      put<kSwitchComment>(out, f.indent, f.instruction);
      return;
    case kCase:
      put<kFalseLabel>(out, f.indent, labelPrefix(out), numbers[0]);
      put<kCaseCompare>(out, f.indent, caseOperand, f.instruction);
      put<kCaseJump>(out, f.indent, labelPrefix(out), numbers[1]);
      return;
    case kDefault:
      put<kFalseLabel>(out, f.indent, labelPrefix(out), numbers[0]);
      return;
    case kSwitchEnd:
      if (numbers[0].word != 0) put<kFalseLabel>(out, f.indent, labelPrefix(out), numbers[0]);
      put<kEndLabel>(out, f.indent, labelPrefix(out), numbers[1]);
      return;
    default:
      return;
  }
}

}  // namespace

const char* decideSwitchFamily(NestStack& stack, DirectiveCode code, LineField operand,
                               Decimal* numbers) {
  return decideSwitch(stack, code, operand, numbers);
}

void writeSwitchFamily(DirectiveCode code, const Decimal* numbers, const LineFields& f,
                       LineField caseOperand, DirectiveOut& out) {
  writeSwitch(code, numbers, f, caseOperand, out);
}

const char* expandSwitchFamily(Expansion& x, DirectiveCode code, DirectiveOut& out) {
  Decimal numbers[kMostDirectiveNumbers];
  const char* problem = decideSwitch(x.stack, code, x.fields.instruction, numbers);
  if (problem) return problem;
  LineField caseOperand;
  if (code == kCase) caseOperand = innermostSwitchOperand(x.stack);
  writeSwitch(code, numbers, x.fields, caseOperand, out);
  return nullptr;
}
