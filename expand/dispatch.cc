#include <string.h>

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
VORKA_ALWAYS_INLINE void processLine(Expansion& x, std::string_view line, DirectiveCode code);

// -W: what the line's look says before it is expanded.
__attribute__((noinline)) void warnAbout(Expansion& x, std::string_view line, LabelSplit label,
                                         std::string_view rest, DirectiveCode code) {
  Directive d;
  d.code = code;
  if (code != kOrdinaryLine) d.fields = x.fields;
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

namespace {

// The line once its label is split off and its rest recognised.
VORKA_ALWAYS_INLINE void expandRecognized(Expansion& x, int64_t lineNumber, std::string_view line,
                                          LabelSplit label, DirectiveCode code) {
  std::string_view rest = line.substr(label.restBegin);
  if (x.options.warnings) warnAbout(x, line, label, rest, code);
  markLine(x, lineNumber, line, code == kOrdinaryLine && !label.ownLine());
  putLabel(*x.output, line, label);
  if (code == kOrdinaryLine) {
    writeLine(*x.output, rest);
    return noteLineWritten(x, !rest.empty() && rest.back() == '\n');
  }
  int64_t level = x.stack.level;
  processLine(x, rest, code);
  if (x.stack.level > level) topEntry(x.stack).openedAt = lineNumber;
  noteLineWritten(x, true);
}

}  // namespace

void expandLine(Expansion& x, int64_t lineNumber, std::string_view line) {
  x.lineNumber = lineNumber;
  LabelSplit label;
  DirectiveCode code = analyseLine(line, kNeedsAnalysis, &label, &x.fields);
  expandRecognized(x, lineNumber, line, label, code);
}

void expandLineAt(Expansion& x, int64_t lineNumber, std::string_view line, size_t blanks) {
  x.lineNumber = lineNumber;
  LabelSplit label;
  DirectiveCode code = analyseLine(line, kDotAfterBlanks + blanks, &label, &x.fields);
  expandRecognized(x, lineNumber, line, label, code);
}

void expandDirective(Expansion& x, int64_t lineNumber, std::string_view line, LabelSplit label,
                     DirectiveCode code, const LineFields& fields) {
  x.lineNumber = lineNumber;
  x.fields = fields;
  expandRecognized(x, lineNumber, line, label, code);
}

void writeInstruction(const LineFields& f, DirectiveOut& out) {
  if (!f.instruction.empty()) put<kInstructionLine>(out, f.indent, f.instruction);
}

namespace {

// The most bytes a directive line writes, line being its rest after any
// label: its echo line and at most three templates, each with parts of the
// line (the indent twice), the label prefix twice, a switch's operand,
// numbers and literal text, and room for a carriage return before every
// byte of text. Sixteen times the lengths and 512 bytes more cover it.
size_t mostDirectiveBytes(const Expansion& x, std::string_view line) {
  return 16 * (line.size() + x.labelPrefixSize + x.stack.longestOperand) + 512;
}

// Past this a directive's lines are appended template by template, so that
// a huge directive line does not also take many times its size in the
// output's buffer.
constexpr size_t kMostFilledAtOnce = size_t{1} << 18;

VORKA_ALWAYS_INLINE void processLine(Expansion& x, std::string_view line, DirectiveCode code) {
  Sink& sink = *x.output;
  bool ordered = sink.live || sink.partner;
  if (ordered) beginWrite(sink);
  size_t most = mostDirectiveBytes(x, line);
  DirectiveOut out;
  out.sink = &sink;
  if (most <= kMostFilledAtOnce && makeRoom(sink, most)) out.w = sink.bytes + sink.size;
  // The echo line. A directive on a last line without a line end still gets a
  // line of its own, so that nothing generated after it joins the comment.
  bool ended = line.back() == '\n';
  if (out.w) {
    static_assert(readStaysInPadding(kFixedLineCopy) && writeStaysInSlack(kFixedLineCopy),
                  "the echo line is copied as a line is");
    *out.w++ = ';';
    if (ended) {
      out.w = putLine(out.w, line);
    } else {
      memcpy(out.w, line.data(), line.size());
      memcpy(out.w + line.size(), "\r\n", 2);
      out.w += line.size() + 2;
    }
  } else {
    appendBytes(sink, ";", 1);
    writeLine(sink, line);
    if (!ended) putLineEnd(sink);
  }
  const char* problem = nullptr;
  switch (code) {
    case kIf:
    case kElseIf:
    case kElse:
    case kEndIf:
      problem = expandIfFamily(x, code, out);
      break;
    case kLoopOpen:
    case kBreak:
    case kContinue:
    case kLoopClose:
      problem = expandLoopFamily(x, code, out);
      break;
    case kSwitch:
    case kCase:
    case kSwitchEnd:
    case kDefault:
      problem = expandSwitchFamily(x, code, out);
      break;
    case kOrdinaryLine:
      break;
  }
  if (out.w) sink.size = static_cast<size_t>(out.w - sink.bytes);
  if (ordered) endWrite(sink);
  // After the directive's lines, which a report on the error stream flushes
  // first when the output is standard output.
  if (problem) reportError(x, problem);
}

}  // namespace

const char* expandIfFamily(Expansion& x, DirectiveCode code, DirectiveOut& out) {
  const LineFields& f = x.fields;
  if (code == kIf) {
    openStructure(x.stack, NestIf);
    writeInstruction(f, out);
    if (!f.condition.empty())
      put<kJumpToFalse>(out, f.indent, inverseJump(x.inverseStore, f.condition), labelPrefix(x),
                        topEntry(x.stack).structureLabel);
    return nullptr;
  }
  if (!innermostIs(x.stack, NestIf)) {
    return code == kElseIf ? ".ELSEIF w/o .IF" : code == kElse ? ".ELSE w/o .IF" : ".ENDIF w/o .IF";
  }
  NestEntry& top = topEntry(x.stack);
  if (code == kEndIf) {
    put<kEndIfLabels>(out, f.indent, labelPrefix(x), top.falseLabel, f.indent, labelPrefix(x),
                      top.structureLabel);
    closeStructure(x.stack);
    return nullptr;
  }
  // .ELSEIF and .ELSE end the branch before them and start a new one.
  put<kNextBranch>(out, f.indent, labelPrefix(x), top.structureLabel, labelPrefix(x),
                   top.falseLabel);
  top.falseLabel = drawLabelNumber(x.stack);
  if (code == kElse) return nullptr;
  writeInstruction(f, out);
  if (!f.condition.empty())
    put<kJumpToFalse>(out, f.indent, inverseJump(x.inverseStore, f.condition), labelPrefix(x),
                      top.falseLabel);
  return nullptr;
}
