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
static NestEntry& pushEntry() {
  ++nestStack.level;
  if (static_cast<size_t>(nestStack.level) == nestStack.entries.size())
    nestStack.entries.emplace_back();
  return topEntry();
}

void openStructure(NestKind kind) {
  NestEntry& entry = pushEntry();
  int64_t n = drawLabelNumber();
  entry.kind = kind;
  entry.falseLabel = n;
  entry.structureLabel = n;
}

void openLoop() {
  NestEntry& entry = pushEntry();
  entry.kind = NestLoop;
  entry.structureLabel = drawLabelNumber();
}

bool innermostIs(NestKind kind) {
  return nestStack.level > 0 && topEntry().kind == kind;
}

void closeStructure() {
  --nestStack.level;
}

static int64_t innermostOf(bool acceptSwitch) {
  for (int64_t i = nestStack.level; i > 0; --i) {
    NestKind kind = nestStack.entries[static_cast<size_t>(i)].kind;
    if (kind == NestLoop || (acceptSwitch && kind == NestSwitch)) return i;
  }
  return -1;
}

int64_t innermostBreakable() {
  return innermostOf(true);
}
int64_t innermostLoop() {
  return innermostOf(false);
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
