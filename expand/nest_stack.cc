#include "expand/nest_stack.h"

#include <algorithm>

void growNest(NestStack& stack) {
  while (static_cast<size_t>(stack.level) >= stack.room) {
    stack.blocks.emplace_back(new NestEntry[kNestBlock]);
    stack.room += kNestBlock;
  }
  if (!stack.top) stack.top = &entryAt(stack, 0);  // what pushEntry finds below the first
}

void setLastLabel(NestStack& stack, int64_t n) {
  stack.lastLabel = decimalOf(n);
  // For a value kept whole, the shift is never used: it is made anew.
  stack.lastDigitShift = static_cast<unsigned>(8 * (digitCountOf(stack.lastLabel.word) - 1));
}

void carryLabelNumber(NestStack& stack) {
  setLastLabel(stack, valueOf(stack.lastLabel) + 1);
}

void growSwitchOperands(NestStack& stack, size_t size) {
  // Twice as far at least: a source that nests switches ever deeper would
  // otherwise grow it at every .SWITCH.
  std::string& bytes = stack.switchOperandBytes;
  bytes.resize(std::max(size, 2 * bytes.size()));
}

void growSwitches(NestStack& stack) {
  stack.switches.resize(std::max<size_t>(16, 2 * stack.switches.size()));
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
