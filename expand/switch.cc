#include "driver/diagnostics.h"
#include "driver/writer.h"
#include "expand/expand.h"
#include "expand/handlers.h"

void expandSwitchFamily(DirectiveCode code) {
  const LineFields& f = lineFields;
  if (code == kSwitch) {
    openStructure(NestSwitch);
    writeFormatted(outputFile, ";%sswitch arguement = %s\n", {f.indent, f.instruction});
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
      writeFormatted(outputFile, "%s_f%d:\n", {f.indent, top.falseLabel});
      top.falseLabel = drawLabelNumber();
      writeFormatted(outputFile, "%scmp\t%s, %s\n", {f.indent, top.switchOperand, f.instruction});
      writeFormatted(outputFile, "%sjne\t_f%d\n", {f.indent, top.falseLabel});
      top.caseIsLast = true;
      return;
    case kDefault: {
      int64_t m = drawLabelNumber();
      writeFormatted(outputFile, "%s_f%d:\n", {f.indent, top.falseLabel});
      top.falseLabel = m;
      top.caseIsLast = false;
      return;
    }
    case kSwitchEnd:
      // The last .CASE's jne needs its target even when no .DEFAULT follows.
      if (top.caseIsLast) writeFormatted(outputFile, "%s_f%d:\n", {f.indent, top.falseLabel});
      writeFormatted(outputFile, "%s_e%d:\n", {f.indent, top.structureLabel});
      closeStructure();
      return;
    default:
      return;
  }
}
