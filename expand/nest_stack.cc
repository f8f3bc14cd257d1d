#include "expand/nest_stack.h"

Decimal drawLabelNumber(NestStack& stack) {
  return decimalOf(++stack.labelCounter);
}

namespace {

// The first block also holds entry 0, with -1 for both searches.
__attribute__((noinline)) void growNest(NestStack& stack) {
  while (static_cast<size_t>(stack.level) >= stack.room) {
    stack.blocks.emplace_back(new NestEntry[kNestBlock]);
    stack.room += kNestBlock;
  }
}

// A closed entry keeps its values until a structure opened at its level
// overwrites them; the stack grows as deep as the source nests.
VORKA_ALWAYS_INLINE NestEntry& pushEntry(NestStack& stack, NestKind kind) {
  ++stack.level;
  if (__builtin_expect(static_cast<size_t>(stack.level) >= stack.room, 0)) growNest(stack);
  const NestEntry& below = entryAt(stack, stack.level - 1);
  NestEntry& entry = entryAt(stack, stack.level);
  stack.top = &entry;
  entry.loopAtOrBelow = kind == NestLoop ? stack.level : below.loopAtOrBelow;
  entry.breakableAtOrBelow = kind != NestIf ? stack.level : below.breakableAtOrBelow;
  return entry;
}

}  // namespace

void openStructure(NestStack& stack, NestKind kind) {
  NestEntry& entry = pushEntry(stack, kind);
  Decimal n = drawLabelNumber(stack);
  entry.falseLabel = n;
  entry.structureLabel = n;
}

void openLoop(NestStack& stack) {
  NestEntry& entry = pushEntry(stack, NestLoop);
  entry.structureLabel = drawLabelNumber(stack);
}

void openSwitch(NestStack& stack, std::string_view operand) {
  openStructure(stack, NestSwitch);
  std::string& bytes = stack.switchOperandBytes;
  stack.switches.push_back({bytes.size(), false});
  bytes.append(operand);
  bytes.append(kVectorBytes, '\0');
  if (operand.size() > stack.longestOperand) stack.longestOperand = operand.size();
}

LineField innermostSwitchOperand(const NestStack& stack) {
  const std::string& bytes = stack.switchOperandBytes;
  size_t start = stack.switches.back().operandStart;
  return LineField(std::string_view(bytes.data() + start, bytes.size() - kVectorBytes - start));
}

bool innermostIs(const NestStack& stack, NestKind kind) {
  return stack.level > 0 && innermostKind(stack) == kind;
}

void closeStructure(NestStack& stack) {
  if (innermostKind(stack) == NestSwitch) {
    stack.switchOperandBytes.resize(stack.switches.back().operandStart);
    stack.switches.pop_back();
  }
  --stack.level;
  stack.top = &entryAt(stack, stack.level);
}

int64_t innermostBreakable(const NestStack& stack) {
  return stack.level > 0 ? topEntry(stack).breakableAtOrBelow : -1;
}

int64_t innermostLoop(const NestStack& stack) {
  return stack.level > 0 ? topEntry(stack).loopAtOrBelow : -1;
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
