#include "expand/nest_stack.h"

void growNest(NestStack& stack) {
  while (static_cast<size_t>(stack.level) >= stack.room) {
    stack.blocks.emplace_back(new NestEntry[kNestBlock]);
    stack.room += kNestBlock;
  }
}

void growSwitchOperands(NestStack& stack, size_t size) {
  stack.switchOperandBytes.resize(size);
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
