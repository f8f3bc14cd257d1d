/*
 * Turns a loop directive into labels and jumps that share one label number n: _b<n> before the
 * body and _e<n> after it. expandLoopFamily has decideLoop settle the directive against the stack,
 * then writes its lines only when no problem comes back. writeLoopFamily does the writing alone,
 * from numbers decided earlier.
 */
#include "expand/decide.h"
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
VORKA_ALWAYS_INLINE void writeJump(const LineFields& f, DirectiveOut& out, Jump kind,
                                   const Decimal& n) {
  // A mnemonic too long for a word points into its store, so it has to be written before the next
  // call with that store.
  WordText jump = f.condition.empty()    ? kJumpAlways
                  : kind == Jump::Direct ? directJump(out.texts->directStore, f.condition)
                                         : inverseJump(out.texts->inverseStore, f.condition);
  put<T>(out, f.indent, jump, labelPrefix(out), n);
}

VORKA_ALWAYS_INLINE void writeLoop(DirectiveCode code, const Decimal* numbers, const LineFields& f,
                                   DirectiveOut& out) {
  const Decimal& n = numbers[0];
  switch (code) {
    case kLoopOpen:
      put<kBeginLabel>(out, f.indent, labelPrefix(out), n);
      writeInstruction(f, out);
      // The loop is left when the condition fails: Z with n = 3 gives jnz to _e3. Without a
      // condition the body is entered untested.
      if (!f.condition.empty())
        put<kJumpToEnd>(out, f.indent, inverseJump(out.texts->inverseStore, f.condition),
                        labelPrefix(out), n);
      return;
    case kBreak:
      writeInstruction(f, out);
      return writeJump<kJumpToEnd>(f, out, Jump::Direct, n);
    case kContinue:
      writeInstruction(f, out);
      return writeJump<kJumpToBegin>(f, out, Jump::Direct, n);
    // The jump back is also inverse, so the body repeats until the condition holds: Z with n = 3
    // gives jnz to _b3. The end label follows that jump, so both falling through and .BREAK arrive
    // behind the loop.
    case kLoopClose:
      writeInstruction(f, out);
      writeJump<kJumpToBegin>(f, out, Jump::Inverse, n);
      put<kEndLabel>(out, f.indent, labelPrefix(out), n);
      return;
    default:
      return;
  }
}

}  // namespace

void writeLoopFamily(DirectiveCode code, const Decimal* numbers, const LineFields& f,
                     DirectiveOut& out) {
  writeLoop(code, numbers, f, out);
}

const char* expandLoopFamily(Expansion& x, DirectiveCode code, DirectiveOut& out) {
  Decimal numbers[kMostDirectiveNumbers];
  const char* problem = decideLoop(x.stack, code, numbers);
  if (!problem) writeLoop(code, numbers, x.fields, out);
  return problem;
}
