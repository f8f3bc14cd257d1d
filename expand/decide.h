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

// What deciding in line returns, in place of a problem, for a directive it
// leaves to the long way, having changed nothing: one whose label number
// reaches eight digits, or that would have the stack grow.
inline constexpr char kTakenTheLongWay[] = "";

// Deciding in line (kInLine) makes no calls: a routine that makes one saves
// registers on every pass, and what would call (a carry that makes a label
// number anew, the stack growing) is rare. These are the stand-ins for what
// nest_stack.h calls.
namespace decide_detail {

// Draws the next label number into *n, making its digits from the last
// one's, carry and all, with no call; false, with nothing changed, for a
// carry from eight digits, which is left to drawLabelNumber. The last
// number is not kept whole: once one is, the plain path takes no line
// (mostFilledPlainly).
VORKA_ALWAYS_INLINE bool drawInLine(NestStack& stack, Decimal* n) {
  uint64_t last = stack.lastLabel.word;
  if (__builtin_expect(last < stack.lastNine, 1)) {
    stack.lastLabel.word = last + stack.lastDigitOne;
    *n = stack.lastLabel;
    return true;
  }
  if (last >> 56) return false;
  unsigned shift = stack.lastDigitShift;
  // The first digit is the lowest byte, so the nines that carry are the
  // highest digit bytes, down to the highest digit that is not a nine: that
  // one goes up by one, and the nines above it become zeros.
  constexpr uint64_t kOnes = 0x0101010101010101ull;
  uint64_t digits = (uint64_t{1} << (shift + 8)) - 1;  // the bytes that hold digits
  uint64_t x = last ^ (kOnes * '9');                   // zero where a nine is
  uint64_t notNine = (((x & (kOnes * 0x7F)) + kOnes * 0x7F) | x) & (kOnes * 0x80) & digits;
  if (notNine == 0) {
    // All nines: a one and a zero for each of them.
    stack.lastLabel.word = ((kOnes * '0') & (digits << 8) & ~uint64_t{0xFF}) | '1';
    setLastDigitShift(stack, shift + 8);
  } else {
    unsigned bit = static_cast<unsigned>(63 - __builtin_clzll(notNine)) & ~7u;
    uint64_t kept = (uint64_t{1} << (bit + 8)) - 1;  // the digits up to that one
    stack.lastLabel.word =
        ((last & kept) + (uint64_t{1} << bit)) | ((kOnes * '0') & digits & ~kept);
  }
  *n = stack.lastLabel;
  return true;
}

// pushEntry where the stack has room for one more.
VORKA_ALWAYS_INLINE bool roomToOpen(const NestStack& stack) {
  return static_cast<size_t>(stack.level) + 1 < stack.room;
}
VORKA_ALWAYS_INLINE NestEntry& pushEntryInLine(NestStack& stack, NestKind kind) {
  ++stack.level;
  const NestEntry& below = *stack.top;
  bool startsBlock = (static_cast<size_t>(stack.level) & (kNestBlock - 1)) == 0;
  NestEntry& entry = startsBlock ? entryAt(stack, stack.level) : stack.top[1];
  stack.top = &entry;
  entry.loopAtOrBelow = kind == NestLoop ? stack.level : below.loopAtOrBelow;
  entry.breakableAtOrBelow = kind != NestIf ? stack.level : below.breakableAtOrBelow;
  return entry;
}

// openStructure and openLoop, or false with nothing changed.
template <bool kInLine>
VORKA_ALWAYS_INLINE bool openFor(NestStack& stack, NestKind kind) {
  if constexpr (!kInLine) {
    if (kind == NestLoop)
      openLoop(stack);
    else
      openStructure(stack, kind);
    return true;
  } else {
    // The draw is the last thing that can fail.
    Decimal n;
    if (!roomToOpen(stack) || !drawInLine(stack, &n)) return false;
    NestEntry& entry = pushEntryInLine(stack, kind);
    entry.structureLabel = n;
    if (kind != NestLoop) entry.falseLabel = n;
    return true;
  }
}

// openSwitch, or false with nothing changed.
template <bool kInLine>
VORKA_ALWAYS_INLINE bool openSwitchFor(NestStack& stack, LineField operand) {
  if constexpr (!kInLine) {
    openSwitch(stack, operand);
    return true;
  } else {
    size_t open = stack.openSwitches + 1;
    if (open >= stack.switchRoom) return false;
    size_t start = stack.switches[open - 1].operandEnd;
    size_t end = start + operand.size();
    if (end + kVectorBytes > stack.operandRoom) return false;
    if (!openFor<true>(stack, NestSwitch)) return false;
    char* w = stack.operandBytes.get() + start;
    for (size_t i = 0; i < operand.size(); i += 16) copy16(w + i, operand.data() + i);
    stack.switches[open] = NestStack::OpenSwitch{end, false};
    stack.openSwitches = open;
    if (operand.size() > stack.longestOperand) stack.longestOperand = operand.size();
    return true;
  }
}

// The next label number, into *n, or false with nothing changed.
template <bool kInLine>
VORKA_ALWAYS_INLINE bool draw(NestStack& stack, Decimal* n) {
  if constexpr (!kInLine) {
    *n = drawLabelNumber(stack);
    return true;
  } else {
    return drawInLine(stack, n);
  }
}

}  // namespace decide_detail

template <bool kInLine = false>
VORKA_ALWAYS_INLINE const char* decideIf(NestStack& stack, DirectiveCode code, Decimal* numbers) {
  using namespace decide_detail;
  if (code == kIf) {
    if (!openFor<kInLine>(stack, NestIf)) return kTakenTheLongWay;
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
  Decimal next;
  if (!draw<kInLine>(stack, &next)) return kTakenTheLongWay;
  numbers[0] = top.structureLabel;
  numbers[1] = top.falseLabel;
  top.falseLabel = next;
  if (code == kElseIf) numbers[2] = next;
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

template <bool kInLine = false>
VORKA_ALWAYS_INLINE const char* decideLoop(NestStack& stack, DirectiveCode code, Decimal* numbers) {
  switch (code) {
    case kLoopOpen:
      if (!decide_detail::openFor<kInLine>(stack, NestLoop)) return kTakenTheLongWay;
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

template <bool kInLine = false>
VORKA_ALWAYS_INLINE const char* decideSwitch(NestStack& stack, DirectiveCode code,
                                             LineField operand, Decimal* numbers) {
  using namespace decide_detail;
  if (code == kSwitch) {
    if (!openSwitchFor<kInLine>(stack, operand)) return kTakenTheLongWay;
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
    case kCase: {
      Decimal m;
      if (!draw<kInLine>(stack, &m)) return kTakenTheLongWay;
      numbers[0] = top.falseLabel;
      top.falseLabel = m;
      numbers[1] = m;
      innermostCaseIsLast(stack) = true;
      return nullptr;
    }
    case kDefault: {
      Decimal m;
      if (!draw<kInLine>(stack, &m)) return kTakenTheLongWay;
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
