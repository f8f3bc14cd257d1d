#include "expand/nest_stack.h"

#include <algorithm>

#include "text/memory.h"

void growNest(NestStack& stack) {
  while (static_cast<size_t>(stack.level) >= stack.room) {
    void* block = reallocOrFail(nullptr, kNestBlock * sizeof(NestEntry));
    stack.blocks.emplace_back(static_cast<NestEntry*>(block));
    stack.room += kNestBlock;
  }
  if (!stack.top) {
    // What pushEntry finds below the first, and the sentinel record of the
    // switches.
    stack.top = &entryAt(stack, 0);
    *stack.top = NestEntry();
    growSwitches(stack);
    stack.switches[0] = NestStack::OpenSwitch{0, false};
  }
}

void setLastLabel(NestStack& stack, int64_t n) {
  stack.lastLabel = decimalOf(n);
  uint64_t word = stack.lastLabel.word;
  setLastDigitShift(stack,
                    word & kWholeValue ? 56 : static_cast<unsigned>(8 * (digitCountOf(word) - 1)));
}

// The digits after the last one that is not 9 become 0s and that one goes
// up, in the word: no division. Nines all through make one digit more, or
// a value kept whole past eight digits.
void carryLabelNumber(NestStack& stack) {
  uint64_t digits = stack.lastLabel.word;
  unsigned shift = stack.lastDigitShift;
  if (digits & kWholeValue) return setLastLabel(stack, valueOf(stack.lastLabel) + 1);
  constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
  constexpr uint64_t kOnes = 0x0101010101010101ull;
  // The top bit of each byte that is not a 9 (the bytes past the last
  // digit are 0, no 9), moved so that the last digit's is bit 63.
  uint64_t x = digits ^ (kOnes * '9');
  uint64_t notNine = (((x & kLow7) + kLow7) | x) & ~kLow7;
  uint64_t below = notNine << (56 - shift);
  if (below == 0) {
    // 9...9: a 1 and as many 0s, one digit more.
    if (shift == 56) return setLastLabel(stack, valueOf(stack.lastLabel) + 1);
    setLastDigitShift(stack, shift + 8);
    stack.lastLabel.word = (kOnes * '0' >> (56 - shift)) << 8 | '1';
    return;
  }
  // The digit that goes up is the first below the nines at the end.
  unsigned nines = static_cast<unsigned>(__builtin_clzll(below)) & ~7u;
  unsigned up = shift - nines;  // its shift
  // The bytes above it up to the last digit's: bits up + 8 to shift + 8.
  uint64_t ninesMask = (~uint64_t{0} >> (56 - shift)) & ~(~uint64_t{0} >> (56 - up));
  stack.lastLabel.word = digits + (uint64_t{1} << up) - (ninesMask & kOnes * 9);
}

// Each twice as far at least: a source that nests switches ever deeper
// would otherwise grow them at every .SWITCH.
void growSwitchOperands(NestStack& stack, size_t size) {
  size_t room = std::max(size, 2 * stack.operandRoom);
  void* bytes = reallocOrFail(stack.operandBytes.release(), room);
  stack.operandBytes.reset(static_cast<char*>(bytes));
  stack.operandRoom = room;
}

void growSwitches(NestStack& stack) {
  size_t room = std::max<size_t>(16, 2 * stack.switchRoom);
  void* records = reallocOrFail(stack.switches.release(), room * sizeof(NestStack::OpenSwitch));
  stack.switches.reset(static_cast<NestStack::OpenSwitch*>(records));
  stack.switchRoom = room;
}

std::string_view nestName(int kind) {
  switch (kind) {
    case NestIf:
      return ".IF";
    case NestLoop:
      return ".WHILE";
    case NestSwitch:
      return ".SWITCH";
  }
  return "unknown nest type";
}
