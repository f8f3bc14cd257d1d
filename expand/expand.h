// Structure expansion: the stack of open structures, the jump mnemonics, and
// processLine, which turns each line into its output.
#ifndef VORKA_EXPAND_EXPAND_H_
#define VORKA_EXPAND_EXPAND_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "driver/writer.h"

// The kinds of open structure; each equals the code of the directive opening it.
enum NestKind : int { NestIf = 1, NestLoop = 5, NestSwitch = 9 };

struct NestEntry {
  NestKind kind = NestIf;
  int64_t structureLabel = 0;  // _e<n>, and _b<n> for a loop
  int64_t falseLabel = 0;      // the pending _f label of an .IF or a .SWITCH
  std::string switchOperand;   // a switch's operand, compared by each .CASE
  bool caseIsLast = false;     // a switch's latest .CASE/.DEFAULT was a .CASE
  // The innermost loop, and loop or switch, at this level or below it (-1:
  // none), so that .BREAK and .CNTNU find theirs at once however deep the
  // if-structures above them go.
  int64_t loopAtOrBelow = -1;
  int64_t breakableAtOrBelow = -1;
};

struct NestStack {
  int64_t level = 0;         // open structures; the innermost is entries[level]
  int64_t labelCounter = 0;  // the last label number handed out
  std::vector<NestEntry> entries = std::vector<NestEntry>(1);  // entries[0] is unused
};

extern NestStack nestStack;

void resetNestStack();
int64_t drawLabelNumber();
void openStructure(NestKind kind);  // .IF, .SWITCH: falseLabel = structureLabel = new number
void openLoop();                    // .WHILE, .REPEAT, .LOOP
bool innermostIs(NestKind kind);
void closeStructure();
NestEntry& topEntry();
// Level of the innermost loop or switch / innermost loop, or -1 when none is open.
int64_t innermostBreakable();
int64_t innermostLoop();
std::string_view nestName(int kind);

// The jump taken when the condition holds / when it fails. Each result stays
// valid until the next call of the same routine.
PaddedText directJump(std::string_view condition);
PaddedText inverseJump(std::string_view condition);

// Writes the line to the output file: an ordinary line unchanged, a directive
// as its echo line and the labels and jumps that carry it out.
void processLine(std::string_view line);

#endif  // VORKA_EXPAND_EXPAND_H_
