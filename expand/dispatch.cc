#include "expand/expand.h"
#include "expand/families.h"
#include "text/format.h"

namespace {

// The lines these directives write; \t is a TAB. Each label is the prefix
// (empty unless asked for) and its number.
constexpr Template kInstructionLine = "%s%s\n";
constexpr Template kJumpToFalse = "%s%s\t%s_f%d\n";
constexpr Template kEndIfLabels = "%s%s_f%d:\n%s%s_e%d:\n";
constexpr Template kNextBranch = "%sjmp\t%s_e%d\n%s_f%d:\n";

// A directive line: its echo line, then what carries it out.
void processLine(Expansion& x, std::string_view line, const Directive& d);

// -W: what the line's look says before it is expanded.
__attribute__((noinline)) void warnAbout(Expansion& x, std::string_view line, LabelSplit label,
                                         std::string_view rest, const Directive& d) {
  std::vector<std::string> found;
  std::string_view leadingWord =
      label.ownLine() ? std::string_view() : line.substr(0, label.wordEnd);
  lineWarnings(x.warningState, rest, d, x.stack, found, leadingWord);
  for (const std::string& warning : found) reportWarning(x, warning);
}

}  // namespace

void setLabelPrefix(Expansion& x, std::string_view prefix) {
  x.labelPrefixStore.assign(prefix);
  x.labelPrefixSize = prefix.size();
  x.labelPrefixStore.append(16, '\0');
}

void expandLine(Expansion& x, int64_t lineNumber, std::string_view line) {
  x.lineNumber = lineNumber;
  LabelSplit label = splitLabel(line);
  if (label.ownLine() && restIsEqu(line.substr(label.restBegin))) label = LabelSplit();
  std::string_view rest = line.substr(label.restBegin);
  Directive d = recognizeDirective(rest);
  if (x.options.warnings) warnAbout(x, line, label, rest, d);
  markLine(x, lineNumber, line, d.code == kOrdinaryLine && !label.ownLine());
  if (label.restBegin > 0) {
    appendBytes(*x.output, line.data(), label.restBegin);
    if (label.ownLine()) putLineEnd(*x.output);
  }
  if (d.code == kOrdinaryLine) {
    writeLine(*x.output, rest);
    return noteLineWritten(x, !rest.empty() && rest.back() == '\n');
  }
  int64_t level = x.stack.level;
  processLine(x, rest, d);
  if (x.stack.level > level) topEntry(x.stack).openedAt = lineNumber;
  noteLineWritten(x, true);
}

void writeInstruction(Expansion& x) {
  const LineFields& f = x.fields;
  if (!f.instruction.empty()) writeFormatted<kInstructionLine>(*x.output, f.indent, f.instruction);
}

namespace {

void processLine(Expansion& x, std::string_view line, const Directive& d) {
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

}  // namespace

void expandIfFamily(Expansion& x, DirectiveCode code) {
  const LineFields& f = x.fields;
  Sink& out = *x.output;
  if (code == kIf) {
    openStructure(x.stack, NestIf);
    writeInstruction(x);
    if (!f.condition.empty())
      writeFormatted<kJumpToFalse>(out, f.indent, inverseJump(x.inverseStore, f.condition),
                                   labelPrefix(x), topEntry(x.stack).structureLabel);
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
    writeFormatted<kEndIfLabels>(out, f.indent, labelPrefix(x), top.falseLabel, f.indent,
                                 labelPrefix(x), top.structureLabel);
    closeStructure(x.stack);
    return;
  }
  // .ELSEIF and .ELSE end the branch before them and start a new one.
  writeFormatted<kNextBranch>(out, f.indent, labelPrefix(x), top.structureLabel, labelPrefix(x),
                              top.falseLabel);
  top.falseLabel = drawLabelNumber(x.stack);
  if (code == kElse) return;
  writeInstruction(x);
  if (!f.condition.empty())
    writeFormatted<kJumpToFalse>(out, f.indent, inverseJump(x.inverseStore, f.condition),
                                 labelPrefix(x), top.falseLabel);
}
