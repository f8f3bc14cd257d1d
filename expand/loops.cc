#include "driver/diagnostics.h"
#include "driver/writer.h"
#include "expand/expand.h"
#include "expand/handlers.h"

namespace {

// The lines these directives write; \t is a TAB.
constexpr Template kBeginLabel = "%s_b%d:\n";
constexpr Template kJumpToEnd = "%s%s\t_e%d\n";
constexpr Template kJumpToBegin = "%s%s\t_b%d\n";
constexpr Template kEndLabel = "%s_e%d:\n";

// The jump for the line's condition, or jmp when it has none, to label n.
void writeJump(std::string_view (*jumpFor)(std::string_view), const Template& labelTemplate,
               int64_t n) {
  const LineFields& f = lineFields;
  std::string_view jump = f.condition.empty() ? "jmp" : jumpFor(f.condition);
  writeFormatted(outputFile, labelTemplate, {f.indent, jump, n});
}

}  // namespace

void expandLoopFamily(DirectiveCode code) {
  const LineFields& f = lineFields;
  switch (code) {
    case kLoopOpen: {
      openLoop();
      int64_t n = topEntry().structureLabel;
      writeFormatted(outputFile, kBeginLabel, {f.indent, n});
      writeInstruction();
      if (!f.condition.empty())
        writeFormatted(outputFile, kJumpToEnd, {f.indent, inverseJump(f.condition), n});
      return;
    }
    case kBreak: {
      int64_t target = innermostBreakable();
      if (target < 0) {
        reportError(".BREAK not within a .SWITCH/.LOOP structure");
        return;
      }
      writeInstruction();
      writeJump(directJump, kJumpToEnd,
                nestStack.entries[static_cast<size_t>(target)].structureLabel);
      return;
    }
    case kContinue: {
      int64_t target = innermostLoop();
      if (target < 0) {
        reportError(".CNTNU w/ no .LOOP open");
        return;
      }
      writeInstruction();
      writeJump(directJump, kJumpToBegin,
                nestStack.entries[static_cast<size_t>(target)].structureLabel);
      return;
    }
    case kLoopClose: {
      if (!innermostIs(NestLoop)) {
        reportError(".LEND w/ no .LOOP open");
        return;
      }
      int64_t n = topEntry().structureLabel;
      writeInstruction();
      writeJump(inverseJump, kJumpToBegin, n);
      writeFormatted(outputFile, kEndLabel, {f.indent, n});
      closeStructure();
      return;
    }
    default:
      return;
  }
}
