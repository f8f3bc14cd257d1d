#include "driver/diagnostics.h"
#include "driver/writer.h"
#include "expand/expand.h"
#include "expand/handlers.h"

namespace {

// The lines these directives write; \t is a TAB.
constexpr Template kSwitchComment = ";%sswitch arguement = %s\n";
constexpr Template kFalseLabel = "%s_f%d:\n";
constexpr Template kCaseCompare = "%scmp\t%s, %s\n";
constexpr Template kCaseJump = "%sjne\t_f%d\n";
constexpr Template kEndLabel = "%s_e%d:\n";

}  // namespace

void expandSwitchFamily(DirectiveCode code) {
  const LineFields& f = lineFields;
  if (code == kSwitch) {
    openStructure(NestSwitch);
    writeFormatted<kSwitchComment>(outputFile, f.indent, f.instruction);
    NestEntry& top = topEntry();
    top.switchOperand.assign(f.instruction);
    top.caseIsLast = false;
    return;
  }
  if (!innermostIs(NestSwitch)) {
    reportError(code == kCase      ? ".CASE w/o .SWITCH"
                : code == kDefault ? ".DEFAULT w/o .SWITCH"
                                   : ".SWEND w/o opening .SWITCH");
    return;
  }
  NestEntry& top = topEntry();
  switch (code) {
    case kCase:
      writeFormatted<kFalseLabel>(outputFile, f.indent, top.falseLabel);
      top.falseLabel = drawLabelNumber();
      writeFormatted<kCaseCompare>(outputFile, f.indent, top.switchOperand, f.instruction);
      writeFormatted<kCaseJump>(outputFile, f.indent, top.falseLabel);
      top.caseIsLast = true;
      return;
    case kDefault: {
      int64_t m = drawLabelNumber();
      writeFormatted<kFalseLabel>(outputFile, f.indent, top.falseLabel);
      top.falseLabel = m;
      top.caseIsLast = false;
      return;
    }
    case kSwitchEnd:
      // The last .CASE's jne needs its target even when no .DEFAULT follows.
      if (top.caseIsLast) writeFormatted<kFalseLabel>(outputFile, f.indent, top.falseLabel);
      writeFormatted<kEndLabel>(outputFile, f.indent, top.structureLabel);
      closeStructure();
      return;
    default:
      return;
  }
}
