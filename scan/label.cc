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
