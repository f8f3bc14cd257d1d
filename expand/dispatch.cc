#include "expand/expand.h"
#include "expand/families.h"
#include "text/format.h"

namespace {

// The lines these directives write; \t is a TAB.
constexpr Template kInstructionLine = "%s%s\n";
constexpr Template kJumpToFalse = "%s%s\t_f%d\n";
constexpr Template kEndIfLabels = "%s_f%d:\n%s_e%d:\n";
constexpr Template kNextBranch = "%sjmp\t_e%d\n_f%d:\n";

}  // namespace

void expandLine(Expansion& x, int64_t lineNumber, std::string_view line) {
  x.lineNumber = lineNumber;
  LabelSplit label = splitLabel(line);
  if (label.restBegin > 0) {
    appendBytes(*x.output, line.data(), label.restBegin);
    if (label.ownLine()) putLineEnd(*x.output);
  }
  processLine(x, line.substr(label.restBegin));
}

void writeInstruction(Expansion& x) {
  const LineFields& f = x.fields;
  if (!f.instruction.empty()) writeFormatted<kInstructionLine>(*x.output, f.indent, f.instruction);
}

void processLine(Expansion& x, std::string_view line) {
  Directive d = recognizeDirective(line);
  if (d.code == kOrdinaryLine) return writeLine(*x.output, line);
  x.fields = d.fields;
  // The echo line. A directive on a last line without a line end still gets a
  // line of its own, so that nothing generated after it joins the comment.
  appendBytes(*x.output, ";", 1);
  writeLine(*x.output, line);
  if (line.back() != '\n') putLineEnd(*x.output);
  switch (d.code) {
    case kIf:
    case kElseIf:
    case kElse:
    case kEndIf:
      expandIfFamily(x, d.code);
      break;
    case kLoopOpen:
    case kBreak:
    case kContinue:
    case kLoopClose:
      expandLoopFamily(x, d.code);
      break;
    case kSwitch:
    case kCase:
    case kSwitchEnd:
    case kDefault:
      expandSwitchFamily(x, d.code);
      break;
    case kOrdinaryLine:
      break;
  }
}

void expandIfFamily(Expansion& x, DirectiveCode code) {
  const LineFields& f = x.fields;
  Sink& out = *x.output;
  if (code == kIf) {
    openStructure(x.stack, NestIf);
    writeInstruction(x);
    if (!f.condition.empty())
      writeFormatted<kJumpToFalse>(out, f.indent, inverseJump(x.inverseStore, f.condition),
                                   topEntry(x.stack).structureLabel);
    return;
  }
  if (!innermostIs(x.stack, NestIf)) {
    reportError(x, code == kElseIf ? ".ELSEIF w/o .IF"
                   : code == kElse ? ".ELSE w/o .IF"
                                   : ".ENDIF w/o .IF");
    return;
  }
  NestEntry& top = topEntry(x.stack);
  if (code == kEndIf) {
    writeFormatted<kEndIfLabels>(out, f.indent, top.falseLabel, f.indent, top.structureLabel);
    closeStructure(x.stack);
    return;
  }
  // .ELSEIF and .ELSE end the branch before them and start a new one.
  writeFormatted<kNextBranch>(out, f.indent, top.structureLabel, top.falseLabel);
  top.falseLabel = drawLabelNumber(x.stack);
  if (code == kElse) return;
  writeInstruction(x);
  if (!f.condition.empty())
    writeFormatted<kJumpToFalse>(out, f.indent, inverseJump(x.inverseStore, f.condition),
                                 top.falseLabel);
}
