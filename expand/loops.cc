#include "expand/expand.h"
#include "expand/families.h"
#include "text/format.h"

namespace {

// The lines these directives write; \t is a TAB.
constexpr Template kBeginLabel = "%s%s_b%d:\n";
constexpr Template kJumpToEnd = "%s%s\t%s_e%d\n";
constexpr Template kJumpToBegin = "%s%s\t%s_b%d\n";
constexpr Template kEndLabel = "%s%s_e%d:\n";

constexpr char kJumpAlways[16] = "jmp";  // padded, as the other jumps are

enum class Jump { Direct, Inverse };

// The jump for the line's condition, or jmp when it has none, to label n.
template <const Template& T>
void writeJump(Expansion& x, Jump kind, int64_t n) {
  const LineFields& f = x.fields;
  PaddedText jump = f.condition.empty()    ? PaddedText(std::string_view(kJumpAlways, 3))
                    : kind == Jump::Direct ? directJump(x.directStore, f.condition)
                                           : inverseJump(x.inverseStore, f.condition);
  writeFormatted<T>(*x.output, f.indent, jump, labelPrefix(x), n);
}

}  // namespace

void expandLoopFamily(Expansion& x, DirectiveCode code) {
  const LineFields& f = x.fields;
  NestStack& stack = x.stack;
  switch (code) {
    case kLoopOpen: {
      openLoop(stack);
      int64_t n = topEntry(stack).structureLabel;
      writeFormatted<kBeginLabel>(*x.output, f.indent, labelPrefix(x), n);
      writeInstruction(x);
      if (!f.condition.empty())
        writeFormatted<kJumpToEnd>(*x.output, f.indent, inverseJump(x.inverseStore, f.condition),
                                   labelPrefix(x), n);
      return;
    }
    case kBreak: {
      int64_t target = innermostBreakable(stack);
      if (target < 0) return reportError(x, ".BREAK not within a .SWITCH/.LOOP structure");
      writeInstruction(x);
      writeJump<kJumpToEnd>(x, Jump::Direct,
                            stack.entries[static_cast<size_t>(target)].structureLabel);
      return;
    }
    case kContinue: {
      int64_t target = innermostLoop(stack);
      if (target < 0) return reportError(x, ".CNTNU w/ no .LOOP open");
      writeInstruction(x);
      writeJump<kJumpToBegin>(x, Jump::Direct,
                              stack.entries[static_cast<size_t>(target)].structureLabel);
      return;
    }
    case kLoopClose: {
      if (!innermostIs(stack, NestLoop)) return reportError(x, ".LEND w/ no .LOOP open");
      int64_t n = topEntry(stack).structureLabel;
      writeInstruction(x);
      writeJump<kJumpToBegin>(x, Jump::Inverse, n);
      writeFormatted<kEndLabel>(*x.output, f.indent, labelPrefix(x), n);
      closeStructure(stack);
      return;
    }
    default:
      return;
  }
}
