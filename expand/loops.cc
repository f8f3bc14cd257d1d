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
    case kBreak: {
      int64_t target = innermostBreakable(stack);
      if (target < 0) return ".BREAK not within a .SWITCH/.LOOP structure";
      writeInstruction(f, out);
      writeJump<kJumpToEnd>(x, out, Jump::Direct,
                            stack.entries[static_cast<size_t>(target)].structureLabel);
      return nullptr;
    }
    case kContinue: {
      int64_t target = innermostLoop(stack);
      if (target < 0) return ".CNTNU w/ no .LOOP open";
      writeInstruction(f, out);
      writeJump<kJumpToBegin>(x, out, Jump::Direct,
                              stack.entries[static_cast<size_t>(target)].structureLabel);
      return nullptr;
    }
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
