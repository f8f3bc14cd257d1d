// The stack of open structures and the one counter their label numbers come
// from.
#ifndef VORKA_EXPAND_NEST_STACK_H_
#define VORKA_EXPAND_NEST_STACK_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "text/format.h"

// The kinds of open structure; each equals the code of the directive opening it.
enum NestKind : int { NestIf = 1, NestLoop = 5, NestSwitch = 9 };

// Label numbers keep their digits, made when the number is drawn: each is
// written two to four times. An entry is kept small (64 bytes): a source
// may nest a hundred thousand deep.
struct NestEntry {
  Decimal structureLabel;  // _e<n>, and _b<n> for a loop
  Decimal falseLabel;      // the pending _f label of an .IF or a .SWITCH
  // The innermost loop, and loop or switch, at this level or below it (-1:
  // none), so that .BREAK and .CNTNU find theirs at once however deep the
  // if-structures above them go.
  int64_t loopAtOrBelow = -1;
  int64_t breakableAtOrBelow = -1;
  int64_t openedAt = 0;  // the source line that opened it
  NestKind kind = NestIf;
  bool caseIsLast = false;  // a switch's latest .CASE/.DEFAULT was a .CASE
};

struct NestStack {
  int64_t level = 0;         // open structures; the innermost is entries[level]
  int64_t labelCounter = 0;  // the last label number handed out
  std::vector<NestEntry> entries = std::vector<NestEntry>(1);  // entries[0] is unused
  // The operands of the open switches, innermost last, one after the other
  // in one string, each followed by padding, and where each starts: no
  // allocation for a switch once the string has grown as far as the source
  // nests them.
  std::string switchOperandBytes;
  std::vector<size_t> switchOperandStarts;
  size_t longestOperand = 0;  // of all the switches' operands kept so far
};

Decimal drawLabelNumber(NestStack& stack);
// .IF, .SWITCH: falseLabel = structureLabel = a new number.
void openStructure(NestStack& stack, NestKind kind);
void openLoop(NestStack& stack);  // .WHILE, .REPEAT, .LOOP
void openSwitch(NestStack& stack, std::string_view operand);
// The operand of the innermost open switch, a padded text.
LineField innermostSwitchOperand(const NestStack& stack);
bool innermostIs(const NestStack& stack, NestKind kind);
void closeStructure(NestStack& stack);
inline NestEntry& topEntry(NestStack& stack) {
  return stack.entries[static_cast<size_t>(stack.level)];
}
inline const NestEntry& topEntry(const NestStack& stack) {
  return stack.entries[static_cast<size_t>(stack.level)];
}
// Level of the innermost loop or switch / innermost loop, or -1 when none is open.
int64_t innermostBreakable(const NestStack& stack);
int64_t innermostLoop(const NestStack& stack);
std::string_view nestName(int kind);

#endif  // VORKA_EXPAND_NEST_STACK_H_
