#include <gtest/gtest.h>

#include "scan/scan.h"

namespace {

struct Split {
  std::string written;
  std::string rest;
};

// What the caller writes of the label: the word and its colons, and a line
// end after them when there are colons.
Split split(std::string_view line) {
  LabelSplit s = splitLabel(line);
  std::string written(line.substr(0, s.restBegin));
  if (s.ownLine()) written += "\r\n";
  return {written, std::string(line.substr(s.restBegin))};
}

TEST(SplitLabel, MovesALeadingLabelOut) {
  struct Case {
    const char* line;
    const char* written;
    const char* rest;
  };
  const Case cases[] = {
      {"lbl: .IF <cmp ax,bx>,E\n", "lbl:\r\n", " .IF <cmp ax,bx>,E\n"},
      {"lbl:\n", "lbl:\r\n", "\n"},
      {"name proc near\n", "name", " proc near\n"},  // no colon: no line end
      {"lbl:: x\n", "lbl::\r\n", " x\n"},
      {"lbl:x\n", "lbl:\r\n", "x\n"},
      {"a:b:c\n", "a:\r\n", "b:c\n"},  // only one label per line
      {"_l1: nop\n", "_l1:\r\n", " nop\n"},
      {"?tmp:\n", "?tmp:\r\n", "\n"},
      {"$x:\n", "$x:\r\n", "\n"},
      {"@@a1: ret\n", "@@a1:\r\n", " ret\n"},
      {"lbl:", "lbl:\r\n", ""},  // last line without a line feed
      {"lbl", "lbl", ""},
      {"x\xe9y: nop\n", "x", "\xe9y: nop\n"},  // bytes above 127 end a label
  };
  for (const Case& c : cases) {
    Split s = split(c.line);
    EXPECT_EQ(s.written, c.written) << c.line;
    EXPECT_EQ(s.rest, c.rest) << c.line;
  }
}

TEST(SplitLabel, LeavesOtherLinesAlone) {
  for (const char* line : {"1st: nop\n", ".IF ax,Z\n", "  lbl: nop\n", ";comment\n", "\n", "",
                           "\xe9t\xe9: nop\n", "\tmov ax,bx\n"}) {
    Split s = split(line);
    EXPECT_EQ(s.written, "") << line;
    EXPECT_EQ(s.rest, line) << line;
  }
}

}  // namespace
