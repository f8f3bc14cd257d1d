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
  // For a value kept whole, the shift is never used: it is made anew.
  stack.lastDigitShift = static_cast<unsigned>(8 * (digitCountOf(stack.lastLabel.word) - 1));
}

void carryLabelNumber(NestStack& stack) {
  setLastLabel(stack, valueOf(stack.lastLabel) + 1);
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
