#include "scan/scan.h"

LabelSplit splitLabel(std::string_view line) {
  if (line.empty() || !isLabelChar(static_cast<unsigned char>(line[0]))) return {};
  size_t i = 1;
  while (i < line.size() && (isLabelChar(static_cast<unsigned char>(line[i])) ||
                             isDigit(static_cast<unsigned char>(line[i]))))
    ++i;
  LabelSplit split;
  split.wordEnd = i;
  while (i < line.size() && line[i] == ':') ++i;
  split.restBegin = i;
  return split;
}

bool restIsEqu(std::string_view rest) {
  size_t i = 0;
  while (i < rest.size() && (rest[i] == ' ' || rest[i] == '\t')) ++i;
  if (rest.size() - i < 4) return false;
  auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; };
  return upper(rest[i]) == 'E' && upper(rest[i + 1]) == 'Q' && upper(rest[i + 2]) == 'U' &&
         isBlank(static_cast<unsigned char>(rest[i + 3]));
}

// Whether a line that goes on past `start` is a directive line, from its
// start alone: its leading label, the blanks after it, and the keyword after
// a dot, each known only when something else follows it within start. The
// start has kLinePadding readable bytes after it.
LineStart classifyLineStart(std::string_view start, LabelSplit* label) {
  *label = splitLabel(start);
  size_t i = label->restBegin;
  if (i == start.size()) return LineStart::NeedMore;  // the label or its colons go on
  while (i < start.size() && isBlank(static_cast<unsigned char>(start[i]))) ++i;
  if (i == start.size()) return LineStart::NeedMore;
  // An EQU after a label keeps the label on its line: its letters must be known.
  if ((start[i] | 0x20) == 'e' && start.size() - i < 4) return LineStart::NeedMore;
  if (start[i] != '.') return LineStart::Ordinary;
  // The keyword: at most seven letters, then a blank.
  if (start.size() - i < 10) return LineStart::NeedMore;
  return recognizeDirective(start.substr(label->restBegin)).code == kOrdinaryLine
             ? LineStart::Ordinary
             : LineStart::Directive;
}
