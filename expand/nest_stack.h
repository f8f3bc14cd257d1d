// The stack of open structures and the one counter their label numbers come
// from.
#ifndef VORKA_EXPAND_NEST_STACK_H_
#define VORKA_EXPAND_NEST_STACK_H_

#include <stdlib.h>
#include <string.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "text/compiler.h"
#include "text/format.h"

// The kinds of open structure; each equals the code of the directive opening it.
enum NestKind : int { NestIf = 1, NestLoop = 5, NestSwitch = 9 };

// Label numbers keep their digits, made when the number is drawn: each is
// written two to four times. An entry is kept small (40 bytes): a source
// may nest a hundred thousand deep.
struct NestEntry {
  Decimal structureLabel;  // _e<n>, and _b<n> for a loop
  Decimal falseLabel;      // the pending _f label of an .IF or a .SWITCH
  // The innermost loop, and loop or switch, at this level or below it (-1:
  // none), so that .BREAK and .CNTNU find theirs at once however deep the
  // if-structures above them go.
  // Its kind follows from these: a loop is its own innermost loop, a switch
  // its own innermost loop or switch (kindAt).
  int64_t loopAtOrBelow = -1;
  int64_t breakableAtOrBelow = -1;
  int64_t openedAt = 0;  // the source line that opened it
};
static_assert(sizeof(NestEntry) <= 40, "an entry is 40 bytes");

// The entries live in blocks that never move: a stack grown by doubling one
// array would hold the old array and the new one at once when it grows, half
// as much memory again at a hundred thousand deep. A block's entries are
// left as the allocator gives them: each is written when a structure opens
// at its level, before anything reads it.
constexpr size_t kNestBlockShift = 9;
constexpr size_t kNestBlock = size_t{1} << kNestBlockShift;

// What the stack's arrays are given back with: they come from reallocOrFail.
struct FreeNestMemory {
  void operator()(void* p) const { free(p); }
};

struct NestStack;
// Adds blocks until the stack holds entry stack.level. The first block also
// holds entry 0, with -1 for both searches.
void growNest(NestStack& stack);

struct NestStack {
  // Made with its first block, so that `top` is an entry from the start:
  // at level 0 it is entry 0, which names no loop and no switch, and the
  // searches and the tests for a loop or a switch need no look at the
  // level first.
  NestStack() { growNest(*this); }
  int64_t level = 0;            // open structures; the innermost is entryAt(level)
  Decimal lastLabel;            // the digits of the last label number handed out
  unsigned lastDigitShift = 0;  // where its last digit stands in the word, in bits
  // One at the last digit, and a 9 there: the word is below lastNine when
  // its last digit is below 9, as the bytes above that digit are 0 (and for
  // a value kept whole, the top byte has its top bit set). Set with the
  // shift, by setLastDigitShift.
  uint64_t lastDigitOne = 1;
  uint64_t lastNine = '9';
  // Entry n is blocks[n / kNestBlock][n % kNestBlock]; entry 0 is unused.
  std::vector<std::unique_ptr<NestEntry[], FreeNestMemory>> blocks;
  size_t room = 0;           // entries the blocks hold
  NestEntry* top = nullptr;  // entryAt(level)
  // The operands of the open switches, innermost last, one after the other
  // in one array, and for each switch where its operand ends and whether
  // its latest .CASE/.DEFAULT was a .CASE: no allocation for a switch once
  // these have grown as far as the source nests them, and a few bytes a
  // switch where it nests a hundred thousand deep. The array only grows,
  // and always holds kVectorBytes past the innermost operand: that is its
  // padding (the padding of each other one is the operands after it, and
  // it is only read once they are closed). Closing a switch leaves its
  // bytes where they are, to be overwritten by the next one. Both arrays
  // grow by reallocation, which moves what they hold with no other copy and
  // fills nothing in.
  std::unique_ptr<char[], FreeNestMemory> operandBytes;
  size_t operandRoom = 0;  // the bytes operandBytes holds
  struct OpenSwitch {
    size_t operandEnd;  // the operand starts where the one before ends
    bool caseIsLast;
  };
  // Record n (1 to openSwitches) is the nth open switch's; record 0 ends an
  // empty operand before the first. The array only grows, so that opening
  // a switch is a store into it and nothing else.
  std::unique_ptr<OpenSwitch[], FreeNestMemory> switches;
  size_t switchRoom = 0;  // the records `switches` holds
  size_t openSwitches = 0;
  size_t longestOperand = 0;  // of all the switches' operands kept so far
};

// The entry at `level` (1 to stack.level).
VORKA_ALWAYS_INLINE NestEntry& entryAt(NestStack& stack, int64_t level) {
  size_t n = static_cast<size_t>(level);
  return stack.blocks[n >> kNestBlockShift][n & (kNestBlock - 1)];
}
VORKA_ALWAYS_INLINE const NestEntry& entryAt(const NestStack& stack, int64_t level) {
  size_t n = static_cast<size_t>(level);
  return stack.blocks[n >> kNestBlockShift][n & (kNestBlock - 1)];
}
// The kind of the structure whose entry, at `level`, is e.
VORKA_ALWAYS_INLINE NestKind kindOf(const NestEntry& e, int64_t level) {
  return e.loopAtOrBelow == level ? NestLoop : e.breakableAtOrBelow == level ? NestSwitch : NestIf;
}

// The innermost open structure's entry (entry 0 at level 0).
VORKA_ALWAYS_INLINE NestEntry& topEntry(NestStack& stack) {
  return *stack.top;
}
VORKA_ALWAYS_INLINE const NestEntry& topEntry(const NestStack& stack) {
  return *stack.top;
}
// The innermost open structure's kind (level > 0).
VORKA_ALWAYS_INLINE NestKind innermostKind(const NestStack& stack) {
  return kindOf(*stack.top, stack.level);
}

// Opening and closing a structure is most of what a directive changes, a
// few loads and stores each: they are inline, and only growing the stack and
// a label number's carry are called.
// The next number's digits come from the last one's: nine times in ten
// only its last digit goes up, one add where making the digits anew takes
// some twenty operations. A last 9 carries, out of line: the digits are the
// only count kept, so a draw loads and stores one word. The last digit is
// tested with one compare: for a value kept whole the shift is 56, and the
// byte there, with the top bit set, is no digit below 9.
void setLastLabel(NestStack& stack, int64_t n);  // makes n the last one handed out
VORKA_ALWAYS_INLINE void setLastDigitShift(NestStack& stack, unsigned shift) {
  stack.lastDigitShift = shift;
  stack.lastDigitOne = uint64_t{1} << shift;
  stack.lastNine = uint64_t{'9'} << shift;
}
__attribute__((noinline)) void carryLabelNumber(NestStack& stack);
VORKA_ALWAYS_INLINE Decimal drawLabelNumber(NestStack& stack) {
  uint64_t last = stack.lastLabel.word;
  if (__builtin_expect(last < stack.lastNine, 1))
    stack.lastLabel.word = last + stack.lastDigitOne;
  else
    carryLabelNumber(stack);
  return stack.lastLabel;
}

// A closed entry keeps its values until a structure opened at its level
// overwrites them; the stack grows as deep as the source nests.
VORKA_ALWAYS_INLINE NestEntry& pushEntry(NestStack& stack, NestKind kind) {
  ++stack.level;
  if (__builtin_expect(static_cast<size_t>(stack.level) >= stack.room, 0)) growNest(stack);
  // The entry below is the innermost one so far, and the new one follows it
  // in its block unless it starts a block: no look through the blocks.
  const NestEntry& below = *stack.top;
  bool startsBlock = (static_cast<size_t>(stack.level) & (kNestBlock - 1)) == 0;
  NestEntry& entry = __builtin_expect(startsBlock, 0) ? entryAt(stack, stack.level) : stack.top[1];
  stack.top = &entry;
  entry.loopAtOrBelow = kind == NestLoop ? stack.level : below.loopAtOrBelow;
  entry.breakableAtOrBelow = kind != NestIf ? stack.level : below.breakableAtOrBelow;
  return entry;
}

// .IF, .SWITCH: falseLabel = structureLabel = a new number.
VORKA_ALWAYS_INLINE void openStructure(NestStack& stack, NestKind kind) {
  NestEntry& entry = pushEntry(stack, kind);
  Decimal n = drawLabelNumber(stack);
  entry.falseLabel = n;
  entry.structureLabel = n;
}

// .WHILE, .REPEAT, .LOOP
VORKA_ALWAYS_INLINE void openLoop(NestStack& stack) {
  NestEntry& entry = pushEntry(stack, NestLoop);
  entry.structureLabel = drawLabelNumber(stack);
}

// Grows the switches' operand store to `size` bytes at least, and the
// switches' records by one at least.
void growSwitchOperands(NestStack& stack, size_t size);
void growSwitches(NestStack& stack);
// The operand is a padded text, copied sixteen bytes a step: the last step
// writes into the kVectorBytes the store keeps after it.
VORKA_ALWAYS_INLINE void openSwitch(NestStack& stack, LineField operand) {
  openStructure(stack, NestSwitch);
  size_t open = stack.openSwitches + 1;
  if (__builtin_expect(open >= stack.switchRoom, 0)) growSwitches(stack);
  size_t start = stack.switches[open - 1].operandEnd;
  size_t end = start + operand.size();
  if (__builtin_expect(end + kVectorBytes > stack.operandRoom, 0))
    growSwitchOperands(stack, end + kVectorBytes);
  char* w = stack.operandBytes.get() + start;
  for (size_t i = 0; i < operand.size(); i += 16) copy16(w + i, operand.data() + i);
  stack.switches[open] = NestStack::OpenSwitch{end, false};
  stack.openSwitches = open;
  if (operand.size() > stack.longestOperand) stack.longestOperand = operand.size();
}
// The operand of the innermost open switch, a padded text.
VORKA_ALWAYS_INLINE LineField innermostSwitchOperand(const NestStack& stack) {
  const NestStack::OpenSwitch* s = &stack.switches[stack.openSwitches];
  size_t start = s[-1].operandEnd;
  return LineField(std::string_view(stack.operandBytes.get() + start, s->operandEnd - start));
}

VORKA_ALWAYS_INLINE bool innermostIs(const NestStack& stack, NestKind kind) {
  // Entry 0 reads as an if-structure: only that test looks at the level.
  if (kind == NestIf) return stack.level > 0 && innermostKind(stack) == NestIf;
  return innermostKind(stack) == kind;
}

VORKA_ALWAYS_INLINE void closeStructure(NestStack& stack) {
  // What a switch keeps besides its entry.
  if (innermostKind(stack) == NestSwitch) --stack.openSwitches;
  bool startedBlock = (static_cast<size_t>(stack.level) & (kNestBlock - 1)) == 0;
  --stack.level;
  stack.top = __builtin_expect(startedBlock, 0) ? &entryAt(stack, stack.level) : stack.top - 1;
}

// Whether the innermost open switch's latest .CASE/.DEFAULT was a .CASE
// (a switch is open).
VORKA_ALWAYS_INLINE bool& innermostCaseIsLast(NestStack& stack) {
  return stack.switches[stack.openSwitches].caseIsLast;
}

// Level of the innermost loop or switch / innermost loop, or -1 when none is open.
VORKA_ALWAYS_INLINE int64_t innermostBreakable(const NestStack& stack) {
  return topEntry(stack).breakableAtOrBelow;  // entry 0's is -1
}
VORKA_ALWAYS_INLINE int64_t innermostLoop(const NestStack& stack) {
  return topEntry(stack).loopAtOrBelow;
}
std::string_view nestName(int kind);

#endif  // VORKA_EXPAND_NEST_STACK_H_
