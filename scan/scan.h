// Line analysis: the label split and directive recognition.
#ifndef VORKA_SCAN_SCAN_H_
#define VORKA_SCAN_SCAN_H_

#include <cstddef>
#include <string_view>

#include "text/compiler.h"
#include "text/format.h"

// Character classes, one table lookup each. Bytes above 127 belong to none.
enum CharClass : unsigned char {
  kBlankClass = 1,
  kLetterClass = 2,
  kDigitClass = 4,
  kLabelClass = 8
};

struct CharClassTable {
  unsigned char of[256];
};

constexpr CharClassTable makeCharClasses() {
  CharClassTable t{};
  for (int c = 0; c < 256; ++c) {
    unsigned char k = 0;
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f') k |= kBlankClass;
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) k |= kLetterClass | kLabelClass;
    if (c >= '0' && c <= '9') k |= kDigitClass;
    if (c == '_' || c == '?' || c == '$' || c == '@') k |= kLabelClass;
    t.of[c] = k;
  }
  return t;
}

inline constexpr CharClassTable kCharClasses = makeCharClasses();

inline bool isBlank(unsigned char c) {
  return kCharClasses.of[c] & kBlankClass;
}
inline bool isLetter(unsigned char c) {
  return kCharClasses.of[c] & kLetterClass;
}
inline bool isDigit(unsigned char c) {
  return kCharClasses.of[c] & kDigitClass;
}
inline bool isLabelChar(unsigned char c) {
  return kCharClasses.of[c] & kLabelClass;
}

// Where a label at the start of a line ends: the label is line[0, wordEnd),
// its colons run to restBegin, and the rest of the line follows. A label with
// colons goes on an output line of its own; a bare leading word (a mnemonic
// in the first column) runs on into the rest of its line. No label: both 0.
struct LabelSplit {
  size_t wordEnd = 0;
  size_t restBegin = 0;
  bool ownLine() const { return restBegin > wordEnd; }
};
LabelSplit splitLabel(std::string_view line);

// The line after its label and colons. The split lies within the line, so
// there is nothing to check: substr's check would make it a call.
VORKA_ALWAYS_INLINE std::string_view restOf(std::string_view line, LabelSplit label) {
  return std::string_view(line.data() + label.restBegin, line.size() - label.restBegin);
}

// A label line whose rest is an EQU (`len: equ $-msg`): the label must stay
// on its line, as no assembler takes an EQU without one.
bool restIsEqu(std::string_view rest);

// What the start of a line says of it, once enough of it is known, for a
// line that goes on past `start` (longer than the read buffer): whether it
// is a directive line. The label, its colons, the blanks after them and the
// keyword after a dot are each known only when something else follows them
// within start. The start has kLinePadding readable bytes after it.
enum class LineStart { NeedMore, Ordinary, Directive };
LineStart classifyLineStart(std::string_view start, LabelSplit* label);

// Whether a line needs the full analysis, told by a quick test of its first
// sixteen bytes: kNeedsAnalysis when a dot follows its leading word (and the
// colons and blanks after it), or when the test cannot tell (a long label or
// indent), and kDotAfterBlanks plus their count for a dot after fewer than
// sixteen blanks. Otherwise the line goes to the output as it is, with a line end put
// after a leading label and its colons: the result is that label's length with
// the colons, or 0 when there is none. The line has kLinePadding readable
// bytes after it.
inline size_t plainLabelEnd(std::string_view line);

enum DirectiveCode {
  kOrdinaryLine = 0,
  kIf = 1,
  kElseIf = 2,
  kElse = 3,
  kEndIf = 4,
  kLoopOpen = 5,  // .WHILE .REPEAT .LOOP
  kBreak = 6,
  kContinue = 7,   // .CNTNU
  kLoopClose = 8,  // .WEND .UNTIL .LEND
  kSwitch = 9,
  kCase = 10,
  kSwitchEnd = 11,  // .SWEND
  kDefault = 12,
};

// The sixteen keywords, as they are written after the dot.
struct KeywordName {
  std::string_view name;
  DirectiveCode code;
};
inline constexpr KeywordName kKeywordNames[] = {
    {"IF", kIf},          {"ELSEIF", kElseIf},   {"ELSE", kElse},       {"ENDIF", kEndIf},
    {"WHILE", kLoopOpen}, {"REPEAT", kLoopOpen}, {"LOOP", kLoopOpen},   {"BREAK", kBreak},
    {"CNTNU", kContinue}, {"WEND", kLoopClose},  {"UNTIL", kLoopClose}, {"LEND", kLoopClose},
    {"SWITCH", kSwitch},  {"CASE", kCase},       {"SWEND", kSwitchEnd}, {"DEFAULT", kDefault},
};

// The parts of a directive line, as views into the line (so padded, as the
// line is, and without its line feed).
struct LineFields {
  LineField indent;       // the blanks before the keyword
  LineField instruction;  // the first operand, as written
  LineField condition;    // letters only; may be empty
};

struct Directive {
  DirectiveCode code = kOrdinaryLine;
  LineFields fields;  // set for a directive
};

// The line's DirectiveCode and, for a directive, its fields, set in
// *fields (those of an ordinary line are left as they were). The line is one
// the reader gave, with kLinePadding readable bytes after it. The fields go
// straight to where the expansion reads them: a structure returned and
// copied would be read back, in wider pieces, right after it was stored,
// which stalls.
DirectiveCode recognizeDirective(std::string_view line, LineFields* fields);

// recognizeDirectiveAt(line, blanks, fields), for a line known to start
// with `blanks` blanks and a dot (what the quick test found): in
// scan/recognize_inline.h.

inline Directive recognizeDirective(std::string_view line) {
  Directive d;
  d.code = recognizeDirective(line, &d.fields);
  return d;
}

// recognizeDirective with the byte classes of one implementation
// (simd::PlainBytes or simd::Sse2Bytes); recognizeDirective uses the
// build's. Both are compiled, so that a test can hold them equal.
template <typename Bytes>
DirectiveCode recognizeDirectiveWith(std::string_view line, LineFields* fields);
// recognizeDirective with every operand taken by the scans, none told from
// its first sixteen bytes alone: for a test that holds both equal.
DirectiveCode recognizeDirectiveByScans(std::string_view line, LineFields* fields);

#include "scan/plain_line.h"
#include "scan/recognize_inline.h"

// The label split and recognition of a line that needs the analysis, given
// its plainLabelEnd: from the dot the quick test found, or from the line's
// start (a label before an EQU then stays on its line). Sets *label, and for
// a directive its fields in *fields; returns the code.
inline DirectiveCode analyzeLine(std::string_view line, size_t labelEnd, LabelSplit* label,
                                 LineFields* fields) {
  if (labelEnd != kNeedsAnalysis) {
    *label = LabelSplit();
    return recognizeDirectiveAt(line, labelEnd - kDotAfterBlanks, fields);
  }
  *label = splitLabel(line);
  if (label->ownLine() && restIsEqu(restOf(line, *label))) *label = LabelSplit();
  return recognizeDirective(restOf(line, *label), fields);
}

#endif  // VORKA_SCAN_SCAN_H_
