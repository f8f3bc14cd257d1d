// The deciding halves of the three directive families (families.h): what a
// directive changes in the open structures, the label numbers it gives (at
// `numbers`, at most kMostDirectiveNumbers of them) and the problem to
// report, or null. Inline, so that where the code is known each folds to
// its own few loads and stores.
#ifndef VORKA_EXPAND_DECIDE_H_
#define VORKA_EXPAND_DECIDE_H_

#include "expand/expand.h"
#include "expand/nest_stack.h"
#include "scan/scan.h"
#include "text/format.h"

// How many numbers deciding a directive gives, at most.
constexpr size_t kMostDirectiveNumbers = 3;

VORKA_ALWAYS_INLINE const char* decideIf(NestStack& stack, DirectiveCode code, Decimal* numbers) {
  if (code == kIf) {
    openStructure(stack, NestIf);
    numbers[0] = topEntry(stack).structureLabel;
    return nullptr;
  }
  if (!innermostIs(stack, NestIf)) {
    return code == kElseIf ? ".ELSEIF w/o .IF" : code == kElse ? ".ELSE w/o .IF" : ".ENDIF w/o .IF";
  }
  NestEntry& top = topEntry(stack);
  if (code == kEndIf) {
    numbers[0] = top.falseLabel;
    numbers[1] = top.structureLabel;
    closeStructure(stack);
    return nullptr;
  }
  // .ELSEIF and .ELSE end the branch before them and start a new one.
  numbers[0] = top.structureLabel;
  numbers[1] = top.falseLabel;
  top.falseLabel = drawLabelNumber(stack);
  if (code == kElseIf) numbers[2] = top.falseLabel;
  return nullptr;
}

// .BREAK and .CNTNU: the structure at level `target`, or the problem when
// there is none (-1).
inline const char* jumpTarget(const NestStack& stack, int64_t target, const char* problem,
                              Decimal* numbers) {
  if (target < 0) return problem;
  numbers[0] = entryAt(stack, target).structureLabel;
  return nullptr;
}

VORKA_ALWAYS_INLINE const char* decideLoop(NestStack& stack, DirectiveCode code, Decimal* numbers) {
  switch (code) {
    case kLoopOpen:
      openLoop(stack);
      numbers[0] = topEntry(stack).structureLabel;
      return nullptr;
    case kBreak:
      return jumpTarget(stack, innermostBreakable(stack),
                        ".BREAK not within a .SWITCH/.LOOP structure", numbers);
    case kContinue:
      return jumpTarget(stack, innermostLoop(stack), ".CNTNU w/ no .LOOP open", numbers);
    case kLoopClose:
      if (!innermostIs(stack, NestLoop)) {
        return ".LEND w/ no .LOOP open";
      }
      numbers[0] = topEntry(stack).structureLabel;
      closeStructure(stack);
      return nullptr;
    default:
      return nullptr;
  }
}

VORKA_ALWAYS_INLINE const char* decideSwitch(NestStack& stack, DirectiveCode code,
                                             LineField operand, Decimal* numbers) {
  if (code == kSwitch) {
    openSwitch(stack, operand);
    numbers[0] = Decimal{0};  // none written
    return nullptr;
  }
  if (!innermostIs(stack, NestSwitch)) {
    return code == kCase      ? ".CASE w/o .SWITCH"
           : code == kDefault ? ".DEFAULT w/o .SWITCH"
                              : ".SWEND w/o opening .SWITCH";
  }
  NestEntry& top = topEntry(stack);
  switch (code) {
    case kCase:
      numbers[0] = top.falseLabel;
      top.falseLabel = drawLabelNumber(stack);
      numbers[1] = top.falseLabel;
      innermostCaseIsLast(stack) = true;
      return nullptr;
    case kDefault: {
      Decimal m = drawLabelNumber(stack);
      numbers[0] = top.falseLabel;
      top.falseLabel = m;
      innermostCaseIsLast(stack) = false;
      return nullptr;
    }
    case kSwitchEnd:
      // The last .CASE's jne needs its target even when no .DEFAULT follows.
      numbers[0] = innermostCaseIsLast(stack) ? top.falseLabel : Decimal{0};
      numbers[1] = top.structureLabel;
      closeStructure(stack);
      return nullptr;
    default:
      return nullptr;
  }
}

#endif  // VORKA_EXPAND_DECIDE_H_
