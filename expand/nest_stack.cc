/*
 * Grows the stack of open structures and keeps the operands of open switches end to end in one
 * string, cut back as the switches close.
 */
#include "expand/nest_stack.h"

void growNest(NestStack& stack) {
  // Room counts entry 0 too, so the first block serves levels up to 511 and level 512 adds the
  // second.
  while (static_cast<size_t>(stack.level) >= stack.room) {
    stack.blocks.emplace_back(new NestEntry[kNestBlock]);
    stack.room += kNestBlock;
  }
}

void openSwitch(NestStack& stack, std::string_view operand) {
  openStructure(stack, NestSwitch);
  std::string& bytes = stack.switchOperandBytes;
  // The padding after the operands goes after the new one.
  if (!stack.switches.empty()) bytes.resize(bytes.size() - kVectorBytes);
  stack.switches.push_back({bytes.size(), false});
  bytes.append(operand);
  bytes.append(kVectorBytes, '\0');
  if (operand.size() > stack.longestOperand) stack.longestOperand = operand.size();
}

LineField innermostSwitchOperand(const NestStack& stack) {
  const std::string& bytes = stack.switchOperandBytes;
  size_t start = stack.switches.back().operandStart;
  // The end is taken from the whole string's size, which is right only for the last operand.
  // Opening or closing a switch ends the view's use.
  return LineField(std::string_view(bytes.data() + start, bytes.size() - kVectorBytes - start));
}

void closeSwitch(NestStack& stack) {
  std::string& bytes = stack.switchOperandBytes;
  // This cuts off the operand together with the padding, so the enclosing operand needs padding of
  // its own again.
  bytes.resize(stack.switches.back().operandStart);
  stack.switches.pop_back();
  if (!stack.switches.empty()) bytes.append(kVectorBytes, '\0');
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
