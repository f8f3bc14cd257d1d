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

void expandSwitchFamily(Expansion& x, DirectiveCode code) {
  const LineFields& f = x.fields;
  Sink& out = *x.output;
  if (code == kSwitch) {
    openStructure(x.stack, NestSwitch);
    writeFormatted<kSwitchComment>(out, f.indent, f.instruction);
    NestEntry& top = topEntry(x.stack);
    top.switchOperand.assign(f.instruction);
    top.caseIsLast = false;
    return;
  }
  if (!innermostIs(x.stack, NestSwitch)) {
    reportError(x, code == kCase      ? ".CASE w/o .SWITCH"
                   : code == kDefault ? ".DEFAULT w/o .SWITCH"
                                      : ".SWEND w/o opening .SWITCH");
    return;
  }
  NestEntry& top = topEntry(x.stack);
  switch (code) {
    case kCase:
      writeFormatted<kFalseLabel>(out, f.indent, labelPrefix(x), top.falseLabel);
      top.falseLabel = drawLabelNumber(x.stack);
      writeFormatted<kCaseCompare>(out, f.indent, std::string_view(top.switchOperand),
                                   f.instruction);
      writeFormatted<kCaseJump>(out, f.indent, labelPrefix(x), top.falseLabel);
      top.caseIsLast = true;
      return;
    case kDefault: {
      int64_t m = drawLabelNumber(x.stack);
      writeFormatted<kFalseLabel>(out, f.indent, labelPrefix(x), top.falseLabel);
      top.falseLabel = m;
      top.caseIsLast = false;
      return;
    }
    case kSwitchEnd:
      // The last .CASE's jne needs its target even when no .DEFAULT follows.
      if (top.caseIsLast)
        writeFormatted<kFalseLabel>(out, f.indent, labelPrefix(x), top.falseLabel);
      writeFormatted<kEndLabel>(out, f.indent, labelPrefix(x), top.structureLabel);
      closeStructure(x.stack);
      return;
    default:
      return;
  }
}
