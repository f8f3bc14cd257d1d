#include "expand/expand.h"
#include "expand/families.h"
#include "text/format.h"

namespace {

// The lines these directives write; \t is a TAB.
constexpr Template kBeginLabel = "%s%s_b%d:\n";
constexpr Template kJumpToEnd = "%s%s\t%s_e%d\n";
constexpr Template kJumpToBegin = "%s%s\t%s_b%d\n";
constexpr Template kEndLabel = "%s%s_e%d:\n";

constexpr WordText kJumpAlways = {'j' | uint64_t{'m'} << 8 | uint64_t{'p'} << 16, 3};

enum class Jump { Direct, Inverse };

// The jump for the line's condition, or jmp when it has none, to label n.
template <const Template& T>
VORKA_ALWAYS_INLINE void writeJump(Expansion& x, DirectiveOut& out, Jump kind, const Decimal& n) {
  const LineFields& f = x.fields;
  WordText jump = f.condition.empty()    ? kJumpAlways
                  : kind == Jump::Direct ? directJump(x.directStore, f.condition)
                                         : inverseJump(x.inverseStore, f.condition);
  put<T>(out, f.indent, jump, labelPrefix(x), n);
}

// .BREAK and .CNTNU: the instruction, then the jump for the condition to the
// structure at level `target`, or the problem when there is none (-1).
template <const Template& T>
const char* jumpOut(Expansion& x, DirectiveOut& out, int64_t target, const char* problem) {
  if (target < 0) return problem;
  writeInstruction(x.fields, out);
  writeJump<T>(x, out, Jump::Direct, entryAt(x.stack, target).structureLabel);
  return nullptr;
}

}  // namespace

const char* expandLoopFamily(Expansion& x, DirectiveCode code, DirectiveOut& out) {
  const LineFields& f = x.fields;
  NestStack& stack = x.stack;
  switch (code) {
    case kLoopOpen: {
      openLoop(stack);
      const Decimal& n = topEntry(stack).structureLabel;
      put<kBeginLabel>(out, f.indent, labelPrefix(x), n);
      writeInstruction(f, out);
      if (!f.condition.empty())
        put<kJumpToEnd>(out, f.indent, inverseJump(x.inverseStore, f.condition), labelPrefix(x), n);
      return nullptr;
    }
    case kBreak:
      return jumpOut<kJumpToEnd>(x, out, innermostBreakable(stack),
                                 ".BREAK not within a .SWITCH/.LOOP structure");
    case kContinue:
      return jumpOut<kJumpToBegin>(x, out, innermostLoop(stack), ".CNTNU w/ no .LOOP open");
    case kLoopClose: {
      if (!innermostIs(stack, NestLoop)) return ".LEND w/ no .LOOP open";
      const Decimal& n = topEntry(stack).structureLabel;
      writeInstruction(f, out);
      writeJump<kJumpToBegin>(x, out, Jump::Inverse, n);
      put<kEndLabel>(out, f.indent, labelPrefix(x), n);
      closeStructure(stack);
      return nullptr;
    }
    default:
      return nullptr;
  }
}
