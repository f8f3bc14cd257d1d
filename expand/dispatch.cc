#include "driver/diagnostics.h"
#include "driver/writer.h"
#include "expand/expand.h"
#include "expand/handlers.h"

namespace {

// The lines these directives write; \t is a TAB.
constexpr Template kInstructionLine = "%s%s\n";
constexpr Template kJumpToFalse = "%s%s\t_f%d\n";
constexpr Template kEndIfLabels = "%s_f%d:\n%s_e%d:\n";
constexpr Template kNextBranch = "%sjmp\t_e%d\n_f%d:\n";

}  // namespace

void writeInstruction() {
  const LineFields& f = lineFields;
  if (!f.instruction.empty()) writeFormatted<kInstructionLine>(outputFile, f.indent, f.instruction);
}

void processLine(std::string_view line) {
  DirectiveCode code = recognizeDirective(line);
  if (code == kOrdinaryLine) return writeLine(outputFile, line);
  // The echo line. A directive on a last line without a line end still gets a
  // line of its own, so that nothing generated after it joins the comment.
  appendBytes(outputFile, ";", 1);
  writeLine(outputFile, line);
  if (line.back() != '\n') appendBytes(outputFile, "\r\n", 2);
  switch (code) {
    case kIf:
    case kElseIf:
    case kElse:
    case kEndIf:
      expandIfFamily(code);
      break;
    case kLoopOpen:
    case kBreak:
    case kContinue:
    case kLoopClose:
      expandLoopFamily(code);
      break;
    case kSwitch:
    case kCase:
    case kSwitchEnd:
    case kDefault:
      expandSwitchFamily(code);
      break;
    case kOrdinaryLine:
      break;
  }
}

void expandIfFamily(DirectiveCode code) {
  const LineFields& f = lineFields;
  if (code == kIf) {
    openStructure(NestIf);
    writeInstruction();
    if (!f.condition.empty())
      writeFormatted<kJumpToFalse>(outputFile, f.indent, inverseJump(f.condition),
                                   topEntry().structureLabel);
    return;
  }
  if (!innermostIs(NestIf)) {
    reportError(code == kElseIf ? ".ELSEIF w/o .IF"
                : code == kElse ? ".ELSE w/o .IF"
                                : ".ENDIF w/o .IF");
    return;
  }
  NestEntry& top = topEntry();
  if (code == kEndIf) {
    writeFormatted<kEndIfLabels>(outputFile, f.indent, top.falseLabel, f.indent,
                                 top.structureLabel);
    closeStructure();
    return;
  }
  // .ELSEIF and .ELSE end the branch before them and start a new one.
  writeFormatted<kNextBranch>(outputFile, f.indent, top.structureLabel, top.falseLabel);
  top.falseLabel = drawLabelNumber();
  if (code == kElse) return;
  writeInstruction();
  if (!f.condition.empty())
    writeFormatted<kJumpToFalse>(outputFile, f.indent, inverseJump(f.condition), top.falseLabel);
}
