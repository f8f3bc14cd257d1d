#include <gtest/gtest.h>
#include <string.h>

#include <random>
#include <string>

#include "scan/scan.h"
#include "text/sink.h"
#include "text/vectors.h"

namespace {

// dotAfterLongIndent with the plain byte classes, with the build's, and
// where this processor runs it its AVX2 twin, which must all say the same;
// as a kind, and the blanks where the kind is 1.
int dotAfterLongIndentOfEach(std::string_view line, size_t* blanks) {
  size_t at = dotAfterLongIndent<simd::PlainBytes>(line);
  EXPECT_EQ(dotAfterLongIndent(line), at) << line;
#if defined(VORKA_HAVE_AVX2)
  if (canUse(Vectors::Avx2)) {
    EXPECT_EQ(dotAfterLongIndentAvx2(line), at) << line;
  }
#endif
  if (at == 0 || at == kNeedsAnalysis) return at == 0 ? 0 : -1;
  *blanks = at;
  return 1;
}

// The line followed by bytes that would change the answer if the check looked
// past the line's end: a colon, blanks and a dot.
size_t labelEndWithJunkAfter(std::string_view line) {
  std::string buffer(line);
  buffer += ":  .IF ax,Z:.";
  buffer.append(kLinePadding, ':');
  return plainLabelEnd(std::string_view(buffer.data(), line.size()));
}

constexpr size_t kNo = kNeedsAnalysis;
constexpr size_t dotAfter(size_t blanks) {
  return kDotAfterBlanks + blanks;
}

TEST(PlainLabelEnd, TellsLinesThatNeedNoAnalysis) {
  struct Case {
    const char* line;
    size_t labelEnd;
  };
  const Case cases[] = {
      {"\tmov\tax, bx\n", 0},
      {"\t\t; a comment .IF ax,Z\n", 0},
      {"; .IF\n", 0},
      {"\n", 0},
      {"\t\t\n", 0},
      {"msg12\tdb\t'text', 0\n", 0},  // a bare word in the first column
      {"mov", 0},                     // a last line without a line feed
      {"123: x\n", 0},                // a digit starts no label
      {"x\xff:\n", 0},
      {": x\n", 0},
      {"start12:\n", 8},
      {"next::\n", 6},
      {"lbl: mov ax, bx\n", 4},
      {"lbl:", 4},
      {"lbl:.\n", kNo},
      {"lbl:\t.ENDIF\n", kNo},
      {"\t.IF ax,Z\n", dotAfter(1)},
      {".ENDIF\n", dotAfter(0)},
      {"     \t\t   \t\t   .x\n", dotAfter(15)},
      {".", dotAfter(0)},
      {"  .\n", dotAfter(2)},
      {"x .IF ax,Z\n", kNo},
      {"x\t\t.WEND", kNo},
      // Not told because the start is not all seen, or because a dot follows
      // that may begin a keyword: the full analysis decides.
      {"a.b\n", kNo},
      {"\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\tmov\n", 0},
      {"a_label_longer_than_16\n", kNo},
      {"label_of_13_a::\n", kNo},  // the line feed is the sixteenth byte
      {"label_of_12_::\n", 14},
      // Indents past the sixteen bytes: stepped over, then the same rule.
      {"                    mov ax,bx\n", 0},
      {"\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\tmov [bx].a, 1\n", 0},
      {"                    .IF ax,Z\n", kNo},
      {"                                        .ENDIF\n", kNo},
      {"                                \n", 0},
      {"                                ", 0},
      {"                ; a comment\n", 0},
      {"                 lbl: x\n", 0},  // no label after blanks
  };
  for (const Case& c : cases) EXPECT_EQ(labelEndWithJunkAfter(c.line), c.labelEnd) << c.line;
}

// The line loop's ways to a directive line (driver/found_lines.h), on
// lines followed by the bytes that could mislead them: the blanks they step
// over may run past the line's end.
TEST(QuickTest, FindsTheDotOfADirectiveAndNoOther) {
  struct Case {
    const char* line;
    const char* after;
    int kind;  // 1: a dot after `blanks` blanks; 0: goes out as it is; -1: neither
    size_t blanks;
  };
  const std::string spaces(20, ' ');
  const Case cases[] = {
      {"\t.IF ax,Z\n", "", 1, 1},
      {".ENDIF\n", "", 1, 0},
      {"  \t .WEND\n", "", 1, 4},
      {"\n", "\t\t.IF ax,Z\n", -1, 0},  // an empty line before a directive
      {"  ", ".IF", -1, 0},             // a last line of blanks, no line feed
      {"\f.IF x\n", "", -1, 0},         // left to plainLabelEnd
      {"x .IF ax,Z\n", "", -1, 0},
      {"lbl: .IF\n", "", -1, 0},
      {"                    .IF ax,Z\n", "", 1, 20},
      {"                    mov ax,bx\n", "", 0, 0},
      {"                    \n", "  .IF\n", 0, 0},
      {"a_label_longer_than_16: .IF\n", "", -1, 0},
      // Past one step of thirty-two bytes, and bytes that are no blank.
      {"\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t.ENDIF\n", "", 1, 34},
      {"                                                                .IF\n", "", 1, 64},
      {"                                \n", "\t.IF\n", 0, 0},
      {"                                ", ".IF", 0, 0},
      {"                \v.IF\n", "", 0, 0},
      {"                    \xa0.IF\n", "", 0, 0},
      {"                    \x89.IF\n", "", 0, 0},
      {"                \r\f\t .IF\n", "", 1, 20},
  };
  for (const Case& c : cases) {
    std::string buffer = std::string(c.line) + c.after + std::string(kLinePadding, ' ');
    std::string_view line(buffer.data(), strlen(c.line));
    unsigned look = quickTest(line).look;
    ASSERT_NE(look, 0u) << c.line;
    size_t blanks = 0;
    int kind = look == kLongStart ? dotAfterLongIndentOfEach(line, &blanks)
                                  : (indentBeforeDot(line, look, &blanks) ? 1 : -1);
    EXPECT_EQ(kind, c.kind) << c.line;
    if (kind == 1) {
      EXPECT_EQ(blanks, c.blanks) << c.line;
    }
  }
}

// The line loop's way to a label alone on its line, on lines followed by
// colons and a line feed, which must not count.
TEST(QuickTest, TellsALabelAloneOnItsLine) {
  struct Case {
    const char* line;
    bool alone;
  };
  const Case cases[] = {
      {"start12:\n", true},
      {"next::\n", true},
      {"label_of_12_::\n", true},
      {"label_of_13_a::\n", false},  // sixteen bytes
      {"lbl: x\n", false},
      {"lbl:x\n", false},
      {"1bl:\n", false},
      {"a+b:\n", false},
      {":\n", false},
      {"lbl:", false},
      {"x:.\n", false},
      {"x.:\n", false},
  };
  for (const Case& c : cases) {
    std::string buffer = std::string(c.line) + "::\n" + std::string(kLinePadding, ':');
    std::string_view line(buffer.data(), strlen(c.line));
    unsigned look = quickTest(line).look;
    EXPECT_EQ(look != 0 && look != kLongStart && labelAlone(line, look), c.alone) << c.line;
  }
}

// Whenever the quick test tells a line, the full analysis must agree: the
// rest after the label split is no directive, and the line written in one
// piece is what the split and the rest make.
// Lines are drawn from the bytes that matter to the split and to recognition.
TEST(PlainLabelEnd, AgreesWithTheFullAnalysis) {
  static const char kBytes[] = "aZ_?$@09:.;,' \t\f\xff*>";
  static const char* const kPieces[] = {
      ".IF ", ".ENDIF\n", ".WHILE ", "lbl:", ".x", "\t\t\t\t", "                ", "        "};
  std::mt19937 random(7);
  int told = 0, labels = 0, dots = 0, longIndents = 0, longPlain = 0, alone = 0;
  for (int i = 0; i < 200000; ++i) {
    std::string line;
    size_t length = random() % 48;
    while (line.size() < length) {
      if (random() % 6 == 0)
        line += kPieces[random() % 8];
      else
        line += kBytes[random() % (sizeof kBytes - 1)];
    }
    size_t lf = line.find('\n');
    if (lf != std::string::npos) line.resize(lf);
    if (random() % 8) line += '\n';
    if (line.empty()) continue;
    size_t labelEnd = labelEndWithJunkAfter(line);
    {
      std::string buffer = line + ":  .IF ax,Z:." + std::string(kLinePadding, ':');
      std::string_view view(buffer.data(), line.size());
#if defined(VORKA_HAVE_SSE2)
      ASSERT_EQ(plainLabelEndWith<simd::PlainBytes>(view), plainLabelEndWith<simd::Sse2Bytes>(view))
          << line;
      ASSERT_EQ(quickTestWith<simd::PlainBytes>(view).look,
                quickTestWith<simd::Sse2Bytes>(view).look)
          << line;
      for (unsigned look : {quickTest(view).look, 1u << (random() % 16)})
        ASSERT_EQ(labelAloneWith<simd::PlainBytes>(view, look),
                  labelAloneWith<simd::Sse2Bytes>(view, look))
            << line;
#endif
      // The line loop's own ways to a directive (driver/found_lines.h) tell
      // what the full analysis tells, or leave the line to plainLabelEnd.
      unsigned look = quickTest(view).look;
      size_t blanks = 0;
      int kind = -1;  // 1: a dot after `blanks` blanks; 0: goes out as it is
      if (look == kLongStart)
        kind = dotAfterLongIndentOfEach(view, &blanks);
      else if (look != 0 && indentBeforeDot(view, look, &blanks))
        kind = 1;
      else if (look != 0 && labelAlone(view, look)) {
        // Written as a label split off before an empty rest.
        ASSERT_EQ(labelEnd, line.size() - 1) << line;
        ASSERT_FALSE(restIsEqu(view.substr(labelEnd))) << line;
        ++alone;
      }
      if (kind == 1) {
        ASSERT_EQ(line.find_first_not_of(" \t\f"), blanks) << line;
        ASSERT_EQ(line[blanks], '.') << line;
        LineFields at, whole;
        ASSERT_EQ(recognizeDirectiveAt(view, blanks, &at), recognizeDirective(view, &whole))
            << line;
        for (auto field : {&LineFields::indent, &LineFields::instruction, &LineFields::condition})
          ASSERT_EQ((at.*field).data(), (whole.*field).data()) << line;
        if (look != kLongStart) {
          ASSERT_EQ(labelEnd, kDotAfterBlanks + blanks) << line;
        } else {
          ++longIndents;
        }
      } else if (kind == 0) {
        LabelSplit label;
        LineFields fields;
        ASSERT_EQ(analyzeLine(view, kNeedsAnalysis, &label, &fields), kOrdinaryLine) << line;
        ASSERT_FALSE(label.ownLine()) << line;
        ++longPlain;
      }
    }
    if (needsAnalysis(labelEnd)) {
      // A dot after blanks: as told, and recognition from the dot finds
      // what it finds from the line's start.
      if (labelEnd == kNeedsAnalysis) continue;
      size_t blanks = labelEnd - kDotAfterBlanks;
      ASSERT_EQ(line.find_first_not_of(" \t\f"), blanks) << line;
      ASSERT_EQ(line[blanks], '.') << line;
      std::string buffer = line + std::string(kLinePadding, '\0');
      std::string_view view(buffer.data(), line.size());
      LineFields at, whole;
      ASSERT_EQ(recognizeDirectiveAt(view, blanks, &at), recognizeDirective(view, &whole)) << line;
      for (auto field : {&LineFields::indent, &LineFields::instruction, &LineFields::condition})
        ASSERT_EQ((at.*field).data(), (whole.*field).data()) << line;
      ++dots;
      continue;
    }
    ++told;
    if (labelEnd > 0) ++labels;
    std::string buffer = line + std::string(kLinePadding, '\0');
    std::string_view view(buffer.data(), line.size());
    LabelSplit label;
    LineFields fields;
    ASSERT_EQ(analyzeLine(view, kNeedsAnalysis, &label, &fields), kOrdinaryLine) << line;
    ASSERT_EQ(labelEnd, label.ownLine() ? label.restBegin : 0) << line;
    Sink out;
    resetSink(out);
    appendBytes(out, view.data(), label.restBegin);
    if (label.ownLine()) putLineEnd(out);
    writeLine(out, view.substr(label.restBegin));
    std::string split(sinkText(out));
    resetSink(out);
    writeLine(out, view, labelEnd);
    ASSERT_EQ(sinkText(out), split) << line;
    releaseSink(out);
  }
  EXPECT_GT(told, 10000);
  EXPECT_GT(labels, 1000);
  EXPECT_GT(dots, 1000);
  EXPECT_GT(longIndents, 100);
  EXPECT_GT(longPlain, 100);
  EXPECT_GT(alone, 100);
}

}  // namespace
