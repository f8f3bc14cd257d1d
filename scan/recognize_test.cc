#include <gtest/gtest.h>

#include <random>
#include <string>

#include "scan/scan.h"
#include "tests/support/test_support.h"
#include "text/line_reader.h"

namespace {

// The same code and, for a directive, the same fields at the same bytes of
// the line.
::testing::AssertionResult sameDirective(const Directive& a, const Directive& b) {
  if (a.code != b.code)
    return ::testing::AssertionFailure() << "codes " << a.code << " and " << b.code;
  if (a.code == kOrdinaryLine) return ::testing::AssertionSuccess();
  for (auto field : {&LineFields::indent, &LineFields::instruction, &LineFields::condition}) {
    if (a.fields.*field != b.fields.*field || (a.fields.*field).data() != (b.fields.*field).data())
      return ::testing::AssertionFailure()
             << "fields '" << (a.fields.*field) << "' and '" << (b.fields.*field) << "'";
  }
  return ::testing::AssertionSuccess();
}

struct Case {
  const char* line;
  DirectiveCode code;
  const char* instruction;
  const char* condition;
};

// A bracketed instruction runs to the first > outside quotes, and text between that and the next
// comma is dropped; without brackets the first comma outside quotes ends it. The condition is the
// run of letters right after the comma. So `.IF test al,1,Z` gives `test al` and no condition, as
// `1` is no letter, while `<test al,1>,NZ` keeps its inner comma.
TEST(RecognizeDirective, SplitsOperands) {
  // A semicolon starts a comment only where the operand would begin: `.BREAK ; leave` has no
  // operand, but `.IF ax ; test` keeps the comment in its instruction.
  const Case cases[] = {
      {".IF <cmp ax,bx>,E\n", kIf, "cmp ax,bx", "E"},
      {".IF <cmp ax,bx>, E\n", kIf, "cmp ax,bx", ""},  // a blank drops the condition
      {".WHILE dec cx,NZ ; comment\n", kLoopOpen, "dec cx", "NZ"},
      {".IF ax\n", kIf, "ax", ""},
      {".IF ax ; test\n", kIf, "ax ; test", ""},
      {".CASE 5\n", kCase, "5", ""},
      {".SWITCH al\n", kSwitch, "al", ""},
      {".IF <cmp al,','>,E\n", kIf, "cmp al,','", "E"},
      {".IF <cmp al,'>'>,E\n", kIf, "cmp al,'>'", "E"},
      {".IF <cmp al,\">\">,E\n", kIf, "cmp al,\">\"", "E"},
      {".IF cmp al,','\n", kIf, "cmp al", ""},
      {".IF test al,1,Z\n", kIf, "test al", ""},
      {".IF <test al,1>,NZ\n", kIf, "test al,1", "NZ"},
      {".IF <cmp ax,bx> x,Z\n", kIf, "cmp ax,bx", "Z"},
      {".IF <cmp ax,bx\n", kIf, "cmp ax,bx", ""},
      {".IF <cmp ax,bx>,NZ2\n", kIf, "cmp ax,bx", "NZ"},
      {".IF <cmp ax,bx>,e\n", kIf, "cmp ax,bx", "e"},
      {".IF <cmp al,\"'\">,Z\n", kIf, "cmp al,\"'\"", "Z"},      // the other mark is ordinary
      {".IF <cmp ax,'it''s'>,Z\n", kIf, "cmp ax,'it''s'", "Z"},  // a doubled mark
      {".IF ,Z", kIf, "", "Z"},                                  // last line without a line feed
      {".IF\t<x>,C\n", kIf, "x", "C"},
      {".IF\f<x>,C\n", kIf, "x", "C"},
      {".IF    <x>  ,  C\n", kIf, "x", ""},
      // A quote with no partner runs to the end of the operand text.
      {".IF <cmp al,'>,Z\n", kIf, "cmp al,'>,Z", ""},
      {".IF cmp al,\"x,Z\n", kIf, "cmp al", ""},
      {".IF 'a,b,Z\n", kIf, "'a,b,Z", ""},
      {".BREAK ; leave\n", kBreak, "", ""},
      {".ENDIF\n", kEndIf, "", ""},
      {".ELSE\n", kElse, "", ""},
      {".WEND\n", kLoopClose, "", ""},
      {".ELSEIF x,Z\n", kElseIf, "x", "Z"},
      {".REPEAT\n", kLoopOpen, "", ""},
      {".LOOP\n", kLoopOpen, "", ""},
      {".UNTIL\n", kLoopClose, "", ""},
      {".LEND\n", kLoopClose, "", ""},
      {".SWEND\n", kSwitchEnd, "", ""},
      {".DEFAULT\n", kDefault, "", ""},
      {".CNTNU\n", kContinue, "", ""},
      {".CASE\n", kCase, "", ""},
      {".IF a\xff,Z\n", kIf, "a\xff", "Z"},
  };
  for (const Case& c : cases) {
    Directive d = recognizeDirective(padded(c.line));
    EXPECT_EQ(d.code, c.code) << c.line;
    EXPECT_EQ(d.fields.instruction, c.instruction) << c.line;
    EXPECT_EQ(d.fields.condition, c.condition) << c.line;
  }
}

// The indent is the view from the line's start to the dot, so mixed blanks come back byte for
// byte.
TEST(RecognizeDirective, KeepsTheIndent) {
  struct IndentCase {
    const char* line;
    const char* indent;
  };
  const IndentCase cases[] = {
      {".ELSE\n", ""}, {"   .ELSE\n", "   "}, {"\t.ELSE\n", "\t"}, {" \t\f .ELSE\n", " \t\f "}};
  for (const IndentCase& c : cases) {
    Directive d = recognizeDirective(padded(c.line));
    EXPECT_EQ(d.code, kElse) << c.line;
    EXPECT_EQ(d.fields.indent, c.indent) << c.line;
  }
}

// A keyword needs a blank after it, and the line feed counts as one: `.WEND` at the end of a text
// without a line feed is ordinary. A vertical tab is no blank, and case matters.
TEST(RecognizeDirective, OrdinaryLines) {
  for (const char* line : {".IFX\n", ".if x,Z\n", "IF x,Z\n", ".IF;x\n", ".IF<x>,Z\n", ".WEND",
                           ".ENDIF", "\n", "", "    mov ax,1\n", ".ELSEIFX a,Z\n", "\v.IF x,Z\n",
                           ".IF\v x,Z\n", ". IF x,Z\n", ".model small\n", ";.IF x,Z\n"}) {
    EXPECT_EQ(recognizeDirective(padded(line)).code, kOrdinaryLine) << line;
  }
}

// Each keyword, and the words next to it that are not keywords. The line is
// followed by blanks and letters, as the next line in the reader's buffer may
// be, which must not count.
TEST(RecognizeDirective, KnowsEachKeywordExactly) {
  struct Keyword {
    const char* word;
    DirectiveCode code;
  };
  const Keyword keywords[] = {
      {"IF", kIf},          {"ELSEIF", kElseIf},   {"ELSE", kElse},       {"ENDIF", kEndIf},
      {"WHILE", kLoopOpen}, {"REPEAT", kLoopOpen}, {"LOOP", kLoopOpen},   {"BREAK", kBreak},
      {"CNTNU", kContinue}, {"WEND", kLoopClose},  {"UNTIL", kLoopClose}, {"LEND", kLoopClose},
      {"SWITCH", kSwitch},  {"CASE", kCase},       {"SWEND", kSwitchEnd}, {"DEFAULT", kDefault},
  };
  auto code = [](const std::string& line) {
    std::string buffer = line + " X\n" + std::string(kLinePadding, ' ');
    return recognizeDirective(std::string_view(buffer.data(), line.size())).code;
  };
  for (const Keyword& k : keywords) {
    std::string word = k.word;
    std::string lower = word;
    for (char& c : lower) c = static_cast<char>(c + 32);
    EXPECT_EQ(code("." + word + " x\n"), k.code) << word;
    EXPECT_EQ(code("\t." + word + "\n"), k.code) << word;
    EXPECT_EQ(code("." + word), kOrdinaryLine) << word;  // no blank follows it
    EXPECT_EQ(code("." + word + "S\n"), kOrdinaryLine) << word;
    EXPECT_EQ(code("." + word + "1 x\n"), kOrdinaryLine) << word;
    // Control bytes and bytes above 127 are neither letters nor blanks.
    EXPECT_EQ(code("." + word + std::string(1, '\0') + "x\n"), kOrdinaryLine) << word;
    EXPECT_EQ(code("." + word + "\x01 x\n"), kOrdinaryLine) << word;
    EXPECT_EQ(code("." + word + "\xc9 x\n"), kOrdinaryLine) << word;
    EXPECT_EQ(code(".Q" + word.substr(1) + "\n"), kOrdinaryLine) << word;
    EXPECT_EQ(code("." + word.substr(0, word.size() - 1) + "\n"), kOrdinaryLine) << word;
    EXPECT_EQ(code("." + lower + "\n"), kOrdinaryLine) << word;
  }
  // No word after the dot: its first byte is below '!' at once.
  for (const std::string& after : {std::string(1, '\0'), std::string(" x\n"), std::string("\n")})
    EXPECT_EQ(code("." + after + "x\n"), kOrdinaryLine) << after;
}

// Operands told from their first sixteen bytes get the fields the scans
// find: operands shorter and longer than the block, quotes before and after
// the split, conditions that run past the block's end.
TEST(RecognizeDirective, OneBlockSplitAgreesWithTheScans) {
  static const char* const kPieces[] = {"<",
                                        ">",
                                        ",",
                                        "'",
                                        "\"",
                                        " ",
                                        "NZ",
                                        "ABCDEFGHIJ",
                                        "cmp ax,bx",
                                        ";",
                                        "x",
                                        "E",
                                        "0123456789abc",
                                        "\t"};
  static const char* const kStarts[] = {".IF ", ".IF <", ".WHILE\t", ".CASE ", "    .BREAK "};
  std::mt19937 random(5);
  for (int i = 0; i < 100000; ++i) {
    std::string line = kStarts[random() % (sizeof kStarts / sizeof *kStarts)];
    size_t pieces = random() % 10;
    for (size_t k = 0; k < pieces; ++k)
      line += kPieces[random() % (sizeof kPieces / sizeof *kPieces)];
    if (random() % 4) line += '\n';
    std::string_view view = padded(line);
    Directive block, scans;
    block.code = recognizeDirective(view, &block.fields);
    scans.code = recognizeDirectiveByScans(view, &scans.fields);
    ASSERT_TRUE(sameDirective(block, scans)) << line;
  }
}

// The table of masks recognition uses holds what simd::firstBytes makes.
TEST(RecognizeDirective, FirstBytesTableAgrees) {
  for (size_t size = 0; size <= 40; ++size)
    EXPECT_EQ(recognize_detail::firstBytes(size), simd::firstBytes(size)) << size;
}

// A line known to end in its line feed, recognised from its dot, gets what
// recognising the whole line gets. In the reader's buffer the next line
// follows at once: its indent, a dot, commas and quotes must not count, nor
// blanks right after a keyword that ends its line.
TEST(RecognizeDirective, EndedLineFromItsDotAgrees) {
  static const char* const kPieces[] = {".IF",
                                        ".ENDIF",
                                        ".WEND",
                                        ".CASE",
                                        ".SWITCH",
                                        " ",
                                        "\t",
                                        "<",
                                        ">",
                                        ",",
                                        "'",
                                        "NZ",
                                        "x",
                                        ";",
                                        "cmp ax,bx",
                                        "\f",
                                        "E",
                                        "\r",
                                        "ABCDEFGHIJKLMNOPQ",
                                        "                ",
                                        "\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t"};
  static const char* const kNextLines[] = {"", "    .IF a,Z\n", "\t\t, ' \"\n", "x,Z\n"};
  std::mt19937 random(7);
  for (int i = 0; i < 100000; ++i) {
    std::string line(random() % 18, random() % 2 ? ' ' : '\t');
    size_t blanks = line.size();
    line += '.';
    size_t pieces = random() % 8;
    if (pieces == 0) line.pop_back();
    for (size_t k = 0; k < pieces; ++k) {
      std::string piece = kPieces[random() % (sizeof kPieces / sizeof *kPieces)];
      line += k == 0 && piece[0] == '.' ? piece.substr(1) : piece;
    }
    line += '\n';
    if (line[blanks] != '.') continue;
    std::string buffer = line + kNextLines[random() % (sizeof kNextLines / sizeof *kNextLines)] +
                         std::string(kLinePadding, ' ');
    std::string_view view(buffer.data(), line.size());
    Directive whole, fromDot;
    whole.code = recognizeDirective(view, &whole.fields);
    fromDot.code = recognizeEndedLineAt(view, blanks, &fromDot.fields);
    ASSERT_TRUE(sameDirective(whole, fromDot)) << line;
  }
}

#if defined(VORKA_HAVE_SSE2)
// The plain byte classes, which builds without SSE2 use, recognise exactly
// what the vector ones do, fields and all.
TEST(RecognizeDirective, PlainAndVectorScansAgree) {
  static const char* const kPieces[] = {
      ".IF ",     ".ENDIF", ".SWITCH ", ".CASE ", "<",         ">", ",", "'",
      "\"",       " ",      "\t",       "NZ",     "cmp ax,bx", ";", "x", "                ",
      ".WHILE\t", "E"};
  std::mt19937 random(3);
  for (int i = 0; i < 100000; ++i) {
    std::string line;
    size_t pieces = random() % 12;
    for (size_t k = 0; k < pieces; ++k)
      line += kPieces[random() % (sizeof kPieces / sizeof *kPieces)];
    if (random() % 4) line += '\n';
    std::string_view view = padded(line);
    Directive plain, vector;
    plain.code = recognizeDirectiveWith<simd::PlainBytes>(view, &plain.fields);
    vector.code = recognizeDirectiveWith<simd::Sse2Bytes>(view, &vector.fields);
    ASSERT_TRUE(sameDirective(plain, vector)) << line;
  }
}
#endif

}  // namespace
