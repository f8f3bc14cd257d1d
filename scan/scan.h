// Line analysis: the label split and directive recognition.
#ifndef VORKA_SCAN_SCAN_H_
#define VORKA_SCAN_SCAN_H_

#include <string_view>

// Character classes. Bytes above 127 belong to none of them.
inline bool isBlank(unsigned char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}
inline bool isLetter(unsigned char c) {
  return (c | 0x20) >= 'a' && (c | 0x20) <= 'z';
}
inline bool isDigit(unsigned char c) {
  return c >= '0' && c <= '9';
}
inline bool isLabelChar(unsigned char c) {
  return isLetter(c) || c == '_' || c == '?' || c == '$' || c == '@';
}

// Moves a label at the start of lineText to the output file: with its colons
// and a line end when colons follow it, alone otherwise. lineText keeps the rest.
void splitLabel();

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

// The parts of a directive line, as views into the line.
struct LineFields {
  std::string_view indent;       // the blanks before the keyword
  std::string_view instruction;  // the first operand, as written
  std::string_view condition;    // letters only; may be empty
};

extern LineFields lineFields;

// True when text, after its leading blanks, begins with keyword and a blank.
bool matchKeyword(std::string_view text, std::string_view keyword);

// The line's DirectiveCode; for a directive, lineFields is set as well.
DirectiveCode recognizeDirective(std::string_view line);

#endif  // VORKA_SCAN_SCAN_H_
