// The three directive families, each in two halves: deciding a directive
// against the open structures (which changes them, in the order of the
// source; expand/decide.h), and writing the lines that carry it out after
// its echo line (here), which needs only what deciding gave: the label
// numbers. Both are inline, so that a directive's expansion folds into one
// routine, with no fields or numbers handed between two calls.
#ifndef VORKA_EXPAND_FAMILIES_H_
#define VORKA_EXPAND_FAMILIES_H_

#include "expand/expand.h"
#include "expand/jumps.h"
#include "text/format.h"

// Where a directive's lines go. The echo line's writer makes room in the
// output's buffer, once, for the most any directive writes, and the lines
// are filled in through the cursor with no check of their own (a check, a
// load and a store of the sink's size for every template cost more than the
// filling). A directive line too long for that, or a sink that cannot make
// the room, has each template appended to the sink as it comes.
struct DirectiveOut {
  char* w = nullptr;  // the cursor in the sink's buffer; null: append
  Sink* sink = nullptr;
  DirectiveTexts* texts = nullptr;  // its stores change
};

template <const Template& T, typename... Args>
VORKA_ALWAYS_INLINE void put(DirectiveOut& out, const Args&... args) {
  if (__builtin_expect(out.w != nullptr, 1))
    out.w = putFormatted<T>(out.w, args...);
  else
    appendFormatted<T>(*out.sink, args...);
}

// The same for a plain expansion (plainExpansion) whose room is made and
// which has no label prefix: every template is filled at the cursor, and
// the prefix is an empty text the compiler knows, which fills in nothing.
struct FilledOut {
  char* w = nullptr;
  DirectiveTexts* texts = nullptr;  // its stores change
};

// What fills a FilledOut's templates makes no calls and no tests on its
// arguments: its numbers have digits (mostFilledPlainly), and its mnemonics
// are one word each (the conditions are short: kLongestShortCondition).
template <typename Arg>
VORKA_ALWAYS_INLINE const Arg& filledArg(const Arg& arg) {
  return arg;
}
VORKA_ALWAYS_INLINE DigitDecimal filledArg(const Decimal& n) {
  return DigitDecimal{n};
}
VORKA_ALWAYS_INLINE ShortWordText filledArg(const WordText& text) {
  return ShortWordText{text};
}

template <const Template& T, typename... Args>
VORKA_ALWAYS_INLINE void put(FilledOut& out, const Args&... args) {
  out.w = putFormatted<T>(out.w, filledArg(args)...);
}

// The jump mnemonics for the line's condition.
VORKA_ALWAYS_INLINE WordText directJumpFor(DirectiveOut& out, PaddedText condition) {
  return directJump(out.texts->directStore, condition);
}
VORKA_ALWAYS_INLINE WordText inverseJumpFor(DirectiveOut& out, PaddedText condition) {
  return inverseJump(out.texts->inverseStore, condition);
}
VORKA_ALWAYS_INLINE WordText directJumpFor(FilledOut&, PaddedText condition) {
  return directShortJump(condition);
}
VORKA_ALWAYS_INLINE WordText inverseJumpFor(FilledOut&, PaddedText condition) {
  return inverseShortJump(condition);
}

// The indent of a directive line, which recognition takes from where its
// line starts (lines are read into a padded buffer), so it is readable even
// when empty.
VORKA_ALWAYS_INLINE PlacedField indentOf(const LineFields& f) {
  return PlacedField(f.indent);
}

// "%s%s\n" with the indent and the instruction, when there is an instruction.
constexpr Template kInstructionLine = "%s%s\n";
template <typename Out>
VORKA_ALWAYS_INLINE void writeInstruction(const LineFields& f, Out& out) {
  // One that is not empty has its bytes in the line.
  if (!f.instruction.empty()) put<kInstructionLine>(out, indentOf(f), PlacedField(f.instruction));
}

VORKA_ALWAYS_INLINE PaddedText labelPrefix(const DirectiveOut& out) {
  return labelPrefix(*out.texts);
}
VORKA_ALWAYS_INLINE LineField labelPrefix(const FilledOut&) {
  return LineField();
}

// The lines the directives write; \t is a TAB. Each label is the prefix
// (empty unless asked for) and its number.
constexpr Template kJumpToFalse = "%s%s\t%s_f%d\n";
constexpr Template kEndIfLabels = "%s%s_f%d:\n%s%s_e%d:\n";
constexpr Template kNextBranch = "%sjmp\t%s_e%d\n%s_f%d:\n";
constexpr Template kBeginLabel = "%s%s_b%d:\n";
constexpr Template kJumpToEnd = "%s%s\t%s_e%d\n";
constexpr Template kJumpToBegin = "%s%s\t%s_b%d\n";
constexpr Template kEndLabel = "%s%s_e%d:\n";
constexpr Template kSwitchComment = ";%sswitch arguement = %s\n";
constexpr Template kFalseLabel = "%s%s_f%d:\n";
constexpr Template kCaseCompare = "%scmp\t%s, %s\n";
constexpr Template kCaseJump = "%sjne\t%s_f%d\n";

// Each writes the lines of a directive of its family that was decided with
// no problem; the operand is the .SWITCH's, for a .CASE.
template <typename Out>
VORKA_ALWAYS_INLINE void writeIf(DirectiveCode code, const Decimal* numbers, const LineFields& f,
                                 Out& out) {
  if (code == kIf) {
    writeInstruction(f, out);
    if (!f.condition.empty())
      put<kJumpToFalse>(out, indentOf(f), inverseJumpFor(out, f.condition), labelPrefix(out),
                        numbers[0]);
    return;
  }
  if (code == kEndIf) {
    put<kEndIfLabels>(out, indentOf(f), labelPrefix(out), numbers[0], indentOf(f), labelPrefix(out),
                      numbers[1]);
    return;
  }
  put<kNextBranch>(out, indentOf(f), labelPrefix(out), numbers[0], labelPrefix(out), numbers[1]);
  if (code == kElse) return;
  writeInstruction(f, out);
  if (!f.condition.empty())
    put<kJumpToFalse>(out, indentOf(f), inverseJumpFor(out, f.condition), labelPrefix(out),
                      numbers[2]);
}

constexpr WordText kJumpAlways = {'j' | uint64_t{'m'} << 8 | uint64_t{'p'} << 16, 3};

enum class Jump { Direct, Inverse };

// The jump for the line's condition, or jmp when it has none, to label n.
template <const Template& T, typename Out>
VORKA_ALWAYS_INLINE void writeJump(const LineFields& f, Out& out, Jump kind, const Decimal& n) {
  WordText jump = f.condition.empty()    ? kJumpAlways
                  : kind == Jump::Direct ? directJumpFor(out, f.condition)
                                         : inverseJumpFor(out, f.condition);
  put<T>(out, indentOf(f), jump, labelPrefix(out), n);
}

template <typename Out>
VORKA_ALWAYS_INLINE void writeLoop(DirectiveCode code, const Decimal* numbers, const LineFields& f,
                                   Out& out) {
  const Decimal& n = numbers[0];
  switch (code) {
    case kLoopOpen:
      put<kBeginLabel>(out, indentOf(f), labelPrefix(out), n);
      writeInstruction(f, out);
      if (!f.condition.empty())
        put<kJumpToEnd>(out, indentOf(f), inverseJumpFor(out, f.condition), labelPrefix(out), n);
      return;
    case kBreak:
      writeInstruction(f, out);
      return writeJump<kJumpToEnd>(f, out, Jump::Direct, n);
    case kContinue:
      writeInstruction(f, out);
      return writeJump<kJumpToBegin>(f, out, Jump::Direct, n);
    case kLoopClose:
      writeInstruction(f, out);
      writeJump<kJumpToBegin>(f, out, Jump::Inverse, n);
      put<kEndLabel>(out, indentOf(f), labelPrefix(out), n);
      return;
    default:
      return;
  }
}

template <typename Out>
VORKA_ALWAYS_INLINE void writeSwitch(DirectiveCode code, const Decimal* numbers,
                                     const LineFields& f, LineField caseOperand, Out& out) {
  switch (code) {
    case kSwitch:
      put<kSwitchComment>(out, indentOf(f), f.instruction);
      return;
    case kCase:
      put<kFalseLabel>(out, indentOf(f), labelPrefix(out), numbers[0]);
      // The switch's operand is kept in the stack's padded store.
      put<kCaseCompare>(out, indentOf(f), PlacedField(caseOperand), f.instruction);
      put<kCaseJump>(out, indentOf(f), labelPrefix(out), numbers[1]);
      return;
    case kDefault:
      put<kFalseLabel>(out, indentOf(f), labelPrefix(out), numbers[0]);
      return;
    case kSwitchEnd:
      if (numbers[0].word != 0) put<kFalseLabel>(out, indentOf(f), labelPrefix(out), numbers[0]);
      put<kEndLabel>(out, indentOf(f), labelPrefix(out), numbers[1]);
      return;
    default:
      return;
  }
}

#endif  // VORKA_EXPAND_FAMILIES_H_
