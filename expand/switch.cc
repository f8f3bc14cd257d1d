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

}  // namespace

const char* expandSwitchFamily(Expansion& x, DirectiveCode code, DirectiveOut& out) {
  const LineFields& f = x.fields;
  if (code == kSwitch) {
    openSwitch(x.stack, f.instruction);
    put<kSwitchComment>(out, f.indent, f.instruction);
    topEntry(x.stack).caseIsLast = false;
    return nullptr;
  }
  if (!innermostIs(x.stack, NestSwitch)) {
    return code == kCase      ? ".CASE w/o .SWITCH"
           : code == kDefault ? ".DEFAULT w/o .SWITCH"
                              : ".SWEND w/o opening .SWITCH";
  }
  NestEntry& top = topEntry(x.stack);
  switch (code) {
    case kCase:
      put<kFalseLabel>(out, f.indent, labelPrefix(x), top.falseLabel);
      top.falseLabel = drawLabelNumber(x.stack);
      put<kCaseCompare>(out, f.indent, innermostSwitchOperand(x.stack), f.instruction);
      put<kCaseJump>(out, f.indent, labelPrefix(x), top.falseLabel);
      top.caseIsLast = true;
      return nullptr;
    case kDefault: {
      Decimal m = drawLabelNumber(x.stack);
      put<kFalseLabel>(out, f.indent, labelPrefix(x), top.falseLabel);
      top.falseLabel = m;
      top.caseIsLast = false;
      return nullptr;
    }
    case kSwitchEnd:
      // The last .CASE's jne needs its target even when no .DEFAULT follows.
      if (top.caseIsLast) put<kFalseLabel>(out, f.indent, labelPrefix(x), top.falseLabel);
      put<kEndLabel>(out, f.indent, labelPrefix(x), top.structureLabel);
      closeStructure(x.stack);
      return nullptr;
    default:
      return nullptr;
  }
}
