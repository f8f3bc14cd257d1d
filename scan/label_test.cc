#include <gtest/gtest.h>

#include "scan/scan.h"
#include "tests/support/test_support.h"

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

// The start of a line that goes on tells whether it is a directive only
// once its label, the blanks after it and a keyword are each followed by
// something else.
TEST(ClassifyLineStart, WaitsUntilTheStartIsKnown) {
  struct Case {
    const char* start;
    LineStart kind;
  };
  const Case cases[] = {
      {"lbl", LineStart::NeedMore},
      {"lbl::", LineStart::NeedMore},
      {"lbl:   ", LineStart::NeedMore},
      {"   \t ", LineStart::NeedMore},
      {"  .IF", LineStart::NeedMore},
      {"  .SWITCH ", LineStart::NeedMore},
      {"lbl: e", LineStart::NeedMore},
      {"  mov ax,", LineStart::Ordinary},
      {"lbl: db 'x", LineStart::Ordinary},
      {"  .data xxxxxxx", LineStart::Ordinary},
      {"  .IF <cmp ax", LineStart::Directive},
      {"x: .WHILE dec cx", LineStart::Directive},
      {"len: equ 1", LineStart::Ordinary},
      {"  .if ax,Zxxxxx", LineStart::Ordinary},
  };
  for (const Case& c : cases) {
    LabelSplit label;
    EXPECT_EQ(classifyLineStart(padded(c.start), &label), c.kind) << c.start;
  }
}

}  // namespace
