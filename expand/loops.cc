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

constexpr char kJumpAlways[16] = "jmp";  // padded, as the other jumps are

// The jump for the line's condition, or jmp when it has none, to label n.
template <const Template& T>
void writeJump(PaddedText (*jumpFor)(std::string_view), int64_t n) {
  const LineFields& f = lineFields;
  PaddedText jump =
      f.condition.empty() ? PaddedText(std::string_view(kJumpAlways, 3)) : jumpFor(f.condition);
  writeFormatted<T>(outputFile, f.indent, jump, n);
}

}  // namespace

void expandLoopFamily(DirectiveCode code) {
  const LineFields& f = lineFields;
  switch (code) {
    case kLoopOpen: {
      openLoop();
      int64_t n = topEntry().structureLabel;
      writeFormatted<kBeginLabel>(outputFile, f.indent, n);
      writeInstruction();
      if (!f.condition.empty())
        writeFormatted<kJumpToEnd>(outputFile, f.indent, inverseJump(f.condition), n);
      return;
    }
    case kBreak: {
      int64_t target = innermostBreakable();
      if (target < 0) {
        reportError(".BREAK not within a .SWITCH/.LOOP structure");
        return;
      }
      writeInstruction();
      writeJump<kJumpToEnd>(directJump,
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
      writeJump<kJumpToBegin>(directJump,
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
      writeJump<kJumpToBegin>(inverseJump, n);
      writeFormatted<kEndLabel>(outputFile, f.indent, n);
      closeStructure();
      return;
    }
    default:
      return;
  }
}
