#include "expand/expand.h"

NestStack nestStack;

void resetNestStack() {
  nestStack = NestStack();
}

int64_t drawLabelNumber() {
  return ++nestStack.labelCounter;
}

NestEntry& topEntry() {
  return nestStack.entries[static_cast<size_t>(nestStack.level)];
}

// A closed entry keeps its values until a structure opened at its level
// overwrites them; the stack grows as deep as the source nests.
static NestEntry& pushEntry(NestKind kind) {
  ++nestStack.level;
  size_t level = static_cast<size_t>(nestStack.level);
  if (level == nestStack.entries.size()) nestStack.entries.emplace_back();
  const NestEntry& below = nestStack.entries[level - 1];  // entry 0 holds -1 for both
  NestEntry& entry = nestStack.entries[level];
  entry.kind = kind;
  entry.loopAtOrBelow = kind == NestLoop ? nestStack.level : below.loopAtOrBelow;
  entry.breakableAtOrBelow = kind != NestIf ? nestStack.level : below.breakableAtOrBelow;
  return entry;
}

void openStructure(NestKind kind) {
  NestEntry& entry = pushEntry(kind);
  int64_t n = drawLabelNumber();
  entry.falseLabel = n;
  entry.structureLabel = n;
}

void openLoop() {
  NestEntry& entry = pushEntry(NestLoop);
  entry.structureLabel = drawLabelNumber();
}

bool innermostIs(NestKind kind) {
  return nestStack.level > 0 && topEntry().kind == kind;
}

void closeStructure() {
  --nestStack.level;
}

int64_t innermostBreakable() {
  return nestStack.level > 0 ? topEntry().breakableAtOrBelow : -1;
}
int64_t innermostLoop() {
  return nestStack.level > 0 ? topEntry().loopAtOrBelow : -1;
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
