#include <gtest/gtest.h>

#include <random>
#include <string>

#include "driver/line_reader.h"
#include "driver/writer.h"
#include "scan/scan.h"

namespace {

// The line followed by bytes that would change the answer if the check looked
// past the line's end: a colon, blanks and a dot.
bool plainWithJunkAfter(std::string_view line) {
  std::string buffer(line);
  buffer += ":  .IF ax,Z:.";
  buffer.append(kLinePadding, ':');
  return isPlainLine(std::string_view(buffer.data(), line.size()));
}

TEST(IsPlainLine, TellsLinesThatPassThroughUnchanged) {
  struct Case {
    const char* line;
    bool plain;
  };
  const Case cases[] = {
      {"\tmov\tax, bx\n", true},
      {"\t\t; a comment .IF ax,Z\n", true},
      {"; .IF\n", true},
      {"\n", true},
      {"\t\t\n", true},
      {"msg12\tdb\t'text', 0\n", true},  // a bare word in the first column
      {"mov", true},                     // a last line without a line feed
      {"123: x\n", true},                // a digit starts no label
      {"x\xff:\n", true},
      {"start12:\n", false},
      {"next::\n", false},
      {"lbl: mov ax, bx\n", false},
      {"\t.IF ax,Z\n", false},
      {".ENDIF\n", false},
      {"x .IF ax,Z\n", false},
      {"x\t\t.WEND", false},
      // Said to be not plain because the start is not all seen, or a dot
      // follows that may begin a keyword: the full analysis decides.
      {"a.b\n", false},
      {"\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\tmov\n", false},
      {"a_label_longer_than_16\n", false},
  };
  for (const Case& c : cases) EXPECT_EQ(plainWithJunkAfter(c.line), c.plain) << c.line;
}

// Whenever the check says plain, the full analysis must agree: the label split
// adds no line end and the rest is no directive. Lines are drawn from the
// bytes that matter to the split and to recognition.
TEST(IsPlainLine, NeverSaysPlainOfALineTheAnalysisChanges) {
  static const char kBytes[] = "aZ_?$@09:.;,' \t\f\xff";
  static const char* const kPieces[] = {".IF ", ".ENDIF\n", ".WHILE ", "lbl:", ".x", "\t\t\t\t"};
  std::mt19937 random(7);
  int plainSeen = 0;
  for (int i = 0; i < 200000; ++i) {
    std::string line;
    size_t length = random() % 24;
    while (line.size() < length) {
      if (random() % 6 == 0)
        line += kPieces[random() % 6];
      else
        line += kBytes[random() % (sizeof kBytes - 1)];
    }
    size_t lf = line.find('\n');
    if (lf != std::string::npos) line.resize(lf);
    if (random() % 8) line += '\n';
    if (line.empty() || !plainWithJunkAfter(line)) continue;
    ++plainSeen;
    std::string buffer = line + std::string(kLinePadding, '\0');
    std::string_view view(buffer.data(), line.size());
    resetSink(outputFile);
    std::string_view rest = splitLabel(view);
    std::string written(sinkText(outputFile));
    ASSERT_EQ(written + std::string(rest), line) << line;
    ASSERT_EQ(recognizeDirective(rest), kOrdinaryLine) << line;
  }
  EXPECT_GT(plainSeen, 10000);
}

}  // namespace
