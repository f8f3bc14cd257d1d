// Writes deterministic test sources for the benchmark: the same arguments
// always give the same bytes, so figures from different runs compare.
//
//   vorka_gen <kind> <size> <file> [crlf] [<seed>] [directives=<percent>]
//             [depth=<levels>]
//
// real:    TAB-indented instructions, comments, db strings, labels, and about
//          one line in ten a directive of some family, properly nested.
// plain:   the same lines without any directive.
// lines:   a real source of <size> lines rather than bytes.
// line:    one line of <bytes> bytes.
// deep:    towers of 100,000 nested structures, one after another.
// mix:     a soup of directive pieces, quotes, labels, CRs, ^Z, NULs and high
//          bytes, misnested on purpose: for comparing two builds byte for byte.
// spaces:  a source written by several hands: every few hundred lines the
//          indentation changes (2, 3, 4 or 8 spaces a level, TABs, a TAB then
//          spaces, spaces folded into TABs), from none up to 24 blanks, with
//          operands and comments aligned by spaces or TABs, assembler
//          directives such as .MODEL and .CODE, procedures and data; about
//          one line in ten a structured directive, nested up to 12 deep.
// dense:   the same hands, but most lines (70 %) are directives, nested up to
//          10 deep, as in code that is mostly control flow.
// varied:  a spaces source whose line lengths spread from empty to a few
//          hundred KB: long comments, long data lines and long directives.
// swings:  a spaces source in long parts (some hundreds of KB each) that are
//          by turns sparse (5 % directive lines) and dense (80 %), as a file
//          of data tables and control-flow-heavy procedures would be.
//
// crlf ends every line with CR LF (the mix kind has CRs of its own). A number
// is a seed: other numbers give other files of the same kind (for mix the
// seed picks the soup). directives= and depth= set the share of
// directive lines and the deepest nesting of the spaces, dense and varied
// kinds; within a file the share still changes from one part to the next.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

uint64_t rngState = 0x9E3779B97F4A7C15ull;

// splitmix64: small, fast, and the same on every machine.
uint64_t nextRandom() {
  uint64_t z = (rngState += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

size_t pick(size_t n) {
  return static_cast<size_t>(nextRandom() % n);
}
template <size_t N>
const char* pickFrom(const char* const (&items)[N]) {
  return items[pick(N)];
}

const char* const kRegisters[] = {"ax", "bx", "cx", "dx", "si", "di",
                                  "bp", "al", "ah", "bl", "cl", "dl"};
const char* const kTwoOperand[] = {"mov", "add", "sub", "cmp", "and", "or", "xor", "test", "adc"};
const char* const kOneOperand[] = {"inc", "dec", "push", "pop", "neg", "not", "mul"};
const char* const kConditions[] = {"Z",  "NZ", "E",  "NE", "C",  "NC",  "A",
                                   "BE", "G",  "LE", "S",  "NS", "CXZ", "PE"};
const char* const kWords[] = {"the",   "count",  "of",     "bytes",   "left",
                              "in",    "buffer", "save",   "pointer", "next",
                              "entry", "table",  "screen", "row",     "loop"};
const char* const kLabels[] = {"start", "next", "again", "done", "print", "getc", "putc", "scan"};

std::string out;
bool crlf = false;
size_t linesWritten = 0;

void endLine() {
  out += crlf ? "\r\n" : "\n";
  ++linesWritten;
}

void indent(size_t depth) {
  out.append(1 + depth % 4, '\t');
}

void comment() {
  out += "; ";
  size_t n = 2 + pick(8);
  for (size_t i = 0; i < n; ++i) {
    if (i) out += ' ';
    out += pickFrom(kWords);
  }
}

void ordinaryLine(size_t depth) {
  size_t kind = pick(100);
  if (kind < 55) {
    indent(depth);
    if (pick(3)) {
      out += pickFrom(kTwoOperand);
      out += '\t';
      out += pickFrom(kRegisters);
      out += ", ";
      if (pick(2)) {
        out += pickFrom(kRegisters);
      } else {
        out += "[bx+" + std::to_string(pick(512)) + "]";
      }
    } else {
      out += pickFrom(kOneOperand);
      out += '\t';
      out += pickFrom(kRegisters);
    }
    if (pick(4) == 0) {
      out += "\t\t";
      comment();
    }
  } else if (kind < 67) {
    if (pick(2)) indent(depth);
    comment();
  } else if (kind < 77) {
    out += "msg" + std::to_string(pick(10000)) + "\tdb\t'";
    size_t n = 1 + pick(5);
    for (size_t i = 0; i < n; ++i) {
      if (i) out += ' ';
      out += pickFrom(kWords);
    }
    out += pick(3) ? "', 13, 10, '$'" : ", said he', 0";
  } else if (kind < 87) {
    out += pickFrom(kLabels);
    out += std::to_string(pick(100000));
    out += pick(4) ? ":" : "::";
  } else if (kind < 92) {
    out += "mov\tax, " + std::to_string(pick(65536));  // a mnemonic in the first column
  }
  // otherwise a blank line
  endLine();
}

enum Open { kIfOpen, kWhileOpen, kRepeatOpen, kLoopOpen, kSwitchOpen };

void condition() {
  out += ',';
  out += pickFrom(kConditions);
}

void instruction() {
  if (pick(2)) {
    out += '<';
    out += pickFrom(kTwoOperand);
    out += ' ';
    out += pickFrom(kRegisters);
    out += ',';
    out += std::to_string(pick(100));
    out += '>';
  } else {
    out += pickFrom(kOneOperand);
    out += ' ';
    out += pickFrom(kRegisters);
  }
}

void opener(Open kind, size_t depth) {
  indent(depth);
  switch (kind) {
    case kIfOpen:
      out += ".IF ";
      instruction();
      condition();
      break;
    case kWhileOpen:
      out += ".WHILE ";
      instruction();
      condition();
      break;
    case kRepeatOpen:
      out += ".REPEAT";
      break;
    case kLoopOpen:
      out += ".LOOP";
      break;
    case kSwitchOpen:
      out += ".SWITCH ";
      out += pickFrom(kRegisters);
      break;
  }
  if (pick(5) == 0) {
    out += "\t\t";
    comment();
  }
  endLine();
}

void closer(Open kind, size_t depth) {
  indent(depth);
  switch (kind) {
    case kIfOpen:
      out += ".ENDIF";
      break;
    case kWhileOpen:
      out += ".WEND";
      break;
    case kRepeatOpen:
      out += ".UNTIL ";
      instruction();
      condition();
      break;
    case kLoopOpen:
      out += ".LEND";
      break;
    case kSwitchOpen:
      out += ".SWEND";
      break;
  }
  endLine();
}

// A directive that goes inside the innermost structure without closing it.
void middle(Open kind, size_t depth) {
  indent(depth);
  if (kind == kIfOpen) {
    if (pick(3)) {
      out += ".ELSEIF ";
      instruction();
      condition();
    } else {
      out += ".ELSE";
    }
  } else if (kind == kSwitchOpen) {
    if (pick(4)) {
      out += ".CASE ";
      out += pick(2) ? std::to_string(pick(256)) : std::string("'a'");
    } else {
      out += ".DEFAULT";
    }
  } else {
    out += pick(2) ? ".BREAK " : ".CNTNU ";
    if (pick(2)) instruction();
    if (pick(3)) condition();
  }
  endLine();
}

// Stops at `bytes` bytes, or at `lines` lines when that is not zero.
void realSource(size_t bytes, size_t lines, bool directives) {
  std::vector<Open> stack;
  // Closing what is open takes one line per structure.
  while (lines ? linesWritten + stack.size() < lines : out.size() < bytes) {
    if (!directives || pick(10)) {
      ordinaryLine(stack.size());
      continue;
    }
    size_t choice = pick(3);
    if ((choice == 0 && stack.size() < 8) || stack.empty()) {
      Open kind = static_cast<Open>(pick(5));
      opener(kind, stack.size());
      stack.push_back(kind);
    } else if (choice == 1) {
      middle(stack.back(), stack.size());
    } else {
      closer(stack.back(), stack.size() - 1);
      stack.pop_back();
    }
  }
  while (!stack.empty()) {
    closer(stack.back(), stack.size() - 1);
    stack.pop_back();
  }
}

void singleLine(size_t bytes) {
  size_t end = crlf ? 2 : 1;
  while (out.size() + end < bytes) {
    out += "\tmov\tax, bx\t; ";
    out += pickFrom(kWords);
    out += ' ';
  }
  out.resize(bytes > end ? bytes - end : 0);
  endLine();
}

void deepSource(size_t bytes) {
  constexpr size_t kDepth = 100000;
  std::vector<Open> stack;
  while (out.size() < bytes) {
    for (size_t i = 0; i < kDepth; ++i) {
      Open kind = static_cast<Open>(pick(5));
      opener(kind, 0);
      stack.push_back(kind);
      if (kind != kIfOpen && kind != kSwitchOpen) middle(kind, 0);
      if (kind == kSwitchOpen) middle(kind, 0);
    }
    ordinaryLine(0);
    while (!stack.empty()) {
      closer(stack.back(), 0);
      stack.pop_back();
    }
  }
}

void mixSource(size_t bytes) {
  static const char* const kPieces[] = {".IF ",
                                        ".ELSEIF ",
                                        ".ELSE ",
                                        ".ENDIF ",
                                        ".WHILE ",
                                        ".REPEAT ",
                                        ".LOOP ",
                                        ".BREAK ",
                                        ".CNTNU ",
                                        ".WEND ",
                                        ".UNTIL ",
                                        ".LEND ",
                                        ".SWITCH ",
                                        ".CASE ",
                                        ".DEFAULT ",
                                        ".SWEND ",
                                        ".IF",
                                        ".if ",
                                        "\r\n",
                                        "\r",
                                        "",
                                        "\xe9\xff",
                                        "lbl:",
                                        "a1::",
                                        "x",
                                        " ",
                                        "\t",
                                        "\f",
                                        "'",
                                        "\"",
                                        "<",
                                        ">",
                                        ",",
                                        ",Z",
                                        ",NZ",
                                        ",CXZ",
                                        ",PE",
                                        ";",
                                        "%d",
                                        "%s",
                                        "mov ax,bx",
                                        "cmp al,','",
                                        "<cmp al,'>'>",
                                        "_b1:",
                                        "?$@"};
  while (out.size() < bytes) {
    size_t p = pick(4000);
    if (p > 0 && p < 1000) {
      out += '\n';
      continue;
    }
    if (p == 0) {
      out += '\x1a';  // rare: a ^Z at the start of a line ends the input
      continue;
    }
    size_t i = pick(sizeof kPieces / sizeof kPieces[0]);
    if (kPieces[i][0] == 0)
      out += '\0';
    else
      out += kPieces[i];
  }
}

// --- Sources written by several hands (spaces, dense, varied) -------------

struct Shape {
  size_t directivePercent;
  size_t maxDepth;
  bool longLines;
  bool swings = false;  // long parts, by turns sparse and dense
};

// How one part of a source is laid out.
struct Style {
  enum Indent { kSpaces, kTabs, kTabThenSpaces, kFoldedTabs } indent;
  size_t unit;              // blanks a level (TABs for kTabs)
  size_t base;              // blanks before code at level 0
  bool tabAfterMnemonic;    // else spaces pad the mnemonic to 8 columns
  size_t commentColumn;     // where trailing comments start
  size_t directivePercent;  // this part's share of directive lines
};

Style style;
size_t column = 0;  // of the end of the line being written, TABs every 8

void put(const std::string& text) {
  for (char c : text) column = c == '\t' ? (column / 8 + 1) * 8 : column + 1;
  out += text;
}
void put(const char* text) {
  put(std::string(text));
}
void finishLine() {
  endLine();
  column = 0;
}

// Up to 24 blanks: the indent of code nested `depth` deep in this style.
void styledIndent(size_t depth) {
  constexpr size_t kMaxBlanks = 24;
  size_t blanks = style.base + depth * style.unit;
  switch (style.indent) {
    case Style::kSpaces:
      put(std::string(std::min(blanks, kMaxBlanks), ' '));
      break;
    case Style::kTabs:
      put(std::string(std::min(blanks, kMaxBlanks), '\t'));
      break;
    case Style::kTabThenSpaces:
      put("\t");
      put(std::string(std::min(depth * style.unit, kMaxBlanks - 1), ' '));
      break;
    case Style::kFoldedTabs:
      blanks = std::min(blanks, kMaxBlanks);
      put(std::string(blanks / 8, '\t'));
      put(std::string(blanks % 8, ' '));
      break;
  }
  // Now and then a line that someone indented by hand, one blank off.
  if (pick(40) == 0 && column < kMaxBlanks) put(" ");
}

void newStyle(const Shape& shape) {
  static const size_t kUnits[] = {2, 3, 4, 4, 8};
  style.indent = static_cast<Style::Indent>(pick(4));
  style.unit = style.indent == Style::kTabs ? 1 : kUnits[pick(5)];
  if (style.indent == Style::kTabThenSpaces) style.unit = 2 + 2 * pick(2);
  static const size_t kBases[] = {0, 4, 8};
  style.base = style.indent == Style::kTabs ? pick(2) : kBases[pick(3)];
  style.tabAfterMnemonic = pick(2) != 0;
  style.commentColumn = 24 + 8 * pick(4);
  // Half to one and a half times the file's share.
  size_t share = shape.directivePercent * (50 + pick(101)) / 100;
  style.directivePercent = std::min<size_t>(share, 95);
  if (shape.swings) {
    static bool dense = false;
    dense = !dense;
    style.directivePercent = dense ? 80 : 5;
  }
}

const char* const kMnemonics[] = {"mov",  "add", "sub", "cmp", "and", "or",  "xor",
                                  "test", "lea", "shl", "shr", "adc", "sbb", "xchg"};
const char* const kSingles[] = {"ret", "lodsb", "stosb", "movsw", "cld",      "std",
                                "cbw", "cwd",   "pushf", "popf",  "int\t21h", "rep movsb"};

std::string operand() {
  switch (pick(8)) {
    case 0:
      return "[bx+" + std::to_string(pick(512)) + "]";
    case 1:
      return std::string("word ptr [bp-") + std::to_string(2 * (1 + pick(16))) + "]";
    case 2:
      return std::to_string(pick(256));
    case 3:
      return std::to_string(pick(16)) + "0" + "ABCDEF"[pick(6)] + "h";
    case 4:
      return std::string("'") + "a,;$"[pick(4)] + "'";
    case 5:
      return std::string("byte ptr [si]");
    default:
      return pickFrom(kRegisters);
  }
}

void mnemonic(const char* name) {
  put(name);
  if (style.tabAfterMnemonic) {
    put("\t");
  } else {
    size_t pad = strlen(name) < 8 ? 8 - strlen(name) : 1;
    put(std::string(pad, ' '));
  }
}

std::string words(size_t n) {
  std::string text;
  for (size_t i = 0; i < n; ++i) {
    if (i) text += ' ';
    text += pickFrom(kWords);
  }
  return text;
}

// A comment after code, at the comment column of this part.
void trailingComment(size_t maxWords) {
  if (column + 1 < style.commentColumn) {
    if (pick(2)) {
      put(std::string(style.commentColumn - column, ' '));
    } else {
      while (column < style.commentColumn) put("\t");
    }
  } else {
    put(" ");
  }
  put("; " + words(1 + pick(maxWords)));
}

// A tail that makes the line long: from a hundred bytes to a few hundred KB,
// most of them short.
std::string longText() {
  size_t length = 100 << pick(pick(50) ? 7 : 12);
  length += pick(length);
  std::string text;
  while (text.size() < length) {
    text += pickFrom(kWords);
    text += ' ';
  }
  return text;
}

void styledOrdinary(size_t depth, const Shape& shape) {
  size_t kind = pick(100);
  bool longLine = shape.longLines && pick(30) == 0;
  if (kind < 50) {
    styledIndent(depth);
    if (pick(8) == 0) {
      put(pickFrom(kSingles));
    } else {
      mnemonic(pickFrom(kMnemonics));
      put(pickFrom(kRegisters));
      put(pick(3) ? "," : ", ");
      put(operand());
    }
    if (longLine) {
      trailingComment(3);
      put(longText());
    } else if (pick(3) == 0) {
      trailingComment(8);
    }
  } else if (kind < 62) {
    if (pick(2)) styledIndent(depth);
    put(pick(5) ? "; " : ";;; ");
    put(longLine ? longText() : words(1 + pick(12)));
  } else if (kind < 70) {
    put("msg" + std::to_string(pick(10000)));
    put(pick(2) ? "\tdb\t'" : " db '");
    put(longLine ? longText() : words(1 + pick(6)));
    put(pick(3) ? "', 13, 10, '$'" : "',0");
  } else if (kind < 78) {
    put(pickFrom(kLabels) + std::to_string(pick(100000)) + (pick(4) ? ":" : "::"));
    if (pick(3) == 0) {  // an instruction on the label's line
      put(pick(2) ? "\t" : " ");
      mnemonic(pickFrom(kMnemonics));
      put(std::string(pickFrom(kRegisters)) + "," + operand());
    }
  } else if (kind < 82) {
    static const char* const kAssembler[] = {".MODEL SMALL", ".STACK 100h", ".DATA",    ".CODE",
                                             ".8086",        ".RADIX 16",   "END start"};
    put(pickFrom(kAssembler));
  } else if (kind < 86) {
    put(pickFrom(kLabels) + std::string(pick(2) ? "\tproc\tnear" : " PROC NEAR"));
  } else if (kind < 89) {
    put(std::string(pick(2) ? "BUFSIZE" : "COLS") + (pick(2) ? "\tequ\t" : " EQU ") +
        std::to_string(pick(1024)));
  } else if (kind < 91) {
    put(std::string("buf") + std::to_string(pick(100)) + "\tdb\t" + std::to_string(pick(512)) +
        " dup (?)");
  } else if (kind < 93) {
    styledIndent(depth);  // a line of nothing but blanks
  }
  // otherwise an empty line
  if (pick(50) == 0) put(pick(2) ? " " : "\t");  // trailing blanks
  finishLine();
}

// One level of structure being written, with what it still may hold.
struct Frame {
  Open kind;
  bool sawElse = false;
  bool sawDefault = false;
};

void styledInstruction() {
  switch (pick(4)) {
    case 0:
      put(std::string(pickFrom(kOneOperand)) + " " + pickFrom(kRegisters));
      break;
    case 1:
      put(std::string("<cmp ") + pickFrom(kRegisters) + "," + operand() + ">");
      break;
    case 2:
      put(std::string("<") + pickFrom(kMnemonics) + " " + pickFrom(kRegisters) + "," +
          pickFrom(kRegisters) + ">");
      break;
    default:
      put(std::string("call ") + pickFrom(kLabels) + std::to_string(pick(100)));
      break;
  }
}

void styledCondition() {
  put(",");
  put(pickFrom(kConditions));
}

void styledDirectiveEnd(bool mayComment) {
  if (mayComment && pick(4) == 0) trailingComment(6);
  finishLine();
}

void styledOpener(std::vector<Frame>& stack) {
  Frame frame;
  frame.kind = static_cast<Open>(pick(5));
  if (pick(50) == 0) {  // a label on the opener's line
    put(pickFrom(kLabels) + std::to_string(pick(100)) + ": ");
  } else {
    styledIndent(stack.size());
  }
  switch (frame.kind) {
    case kIfOpen:
      put(".IF ");
      styledInstruction();
      styledCondition();
      break;
    case kWhileOpen:
      put(".WHILE ");
      styledInstruction();
      styledCondition();
      break;
    case kRepeatOpen:
      put(".REPEAT");
      break;
    case kLoopOpen:
      put(".LOOP");
      break;
    case kSwitchOpen:
      put(".SWITCH ");
      put(pick(4) ? pickFrom(kRegisters) : "byte ptr [si]");
      break;
  }
  styledDirectiveEnd(true);
  stack.push_back(frame);
}

void styledCloser(std::vector<Frame>& stack) {
  Open kind = stack.back().kind;
  stack.pop_back();
  styledIndent(stack.size());
  switch (kind) {
    case kIfOpen:
      put(".ENDIF");
      break;
    case kWhileOpen:
      put(".WEND");
      break;
    case kRepeatOpen:
      put(".UNTIL ");
      styledInstruction();
      styledCondition();
      break;
    case kLoopOpen:
      put(pick(3) ? ".LEND" : ".LEND dec cx,Z");
      break;
    case kSwitchOpen:
      put(".SWEND");
      break;
  }
  styledDirectiveEnd(true);
}

// A directive inside the innermost structure that does not close it, or
// false when there is none that fits.
bool styledMiddle(std::vector<Frame>& stack) {
  Frame& top = stack.back();
  bool inLoop = false, inBreakable = false;
  for (const Frame& f : stack) {
    bool loop = f.kind == kWhileOpen || f.kind == kRepeatOpen || f.kind == kLoopOpen;
    inLoop = inLoop || loop;
    inBreakable = inBreakable || loop || f.kind == kSwitchOpen;
  }
  size_t depth = stack.size();
  if (top.kind == kIfOpen && !top.sawElse && pick(2)) {
    styledIndent(depth - 1);
    if (pick(3)) {
      put(".ELSEIF ");
      styledInstruction();
      styledCondition();
    } else {
      put(".ELSE");
      top.sawElse = true;
    }
  } else if (top.kind == kSwitchOpen && !top.sawDefault) {
    styledIndent(depth - 1);
    if (pick(5)) {
      put(".CASE ");
      put(pick(2) ? std::to_string(pick(256)) : std::string("'") + "aZ0 ,"[pick(5)] + "'");
    } else {
      put(".DEFAULT");
      top.sawDefault = true;
    }
  } else if (inBreakable && (pick(2) || !inLoop)) {
    styledIndent(depth);
    put(".BREAK");
    if (pick(2)) {
      put(" ");
      if (pick(2)) styledInstruction();
      styledCondition();
    }
  } else if (inLoop) {
    styledIndent(depth);
    put(".CNTNU");
    if (pick(2)) {
      put(" ");
      if (pick(2)) styledInstruction();
      styledCondition();
    }
  } else {
    return false;
  }
  styledDirectiveEnd(true);
  return true;
}

void styledSource(size_t bytes, const Shape& shape) {
  std::vector<Frame> stack;
  size_t partLeft = 0;
  while (out.size() < bytes) {
    if (partLeft-- == 0) {
      newStyle(shape);
      partLeft = shape.swings ? 6000 + pick(6000) : 20 + pick(400);
    }
    if (pick(100) >= style.directivePercent) {
      styledOrdinary(stack.size(), shape);
      continue;
    }
    // Shallow structures tend to open more and deep ones to close, so that
    // nesting wanders up and down without sticking at either end.
    size_t depth = stack.size();
    size_t roll = pick(100);
    size_t opens = depth == 0 ? 100 : 45 * (shape.maxDepth - depth) / shape.maxDepth;
    size_t closes = 35 + 30 * depth / shape.maxDepth;
    if (roll < opens) {
      styledOpener(stack);
    } else if (roll < opens + closes || !styledMiddle(stack)) {
      styledCloser(stack);
    }
    if (shape.longLines && pick(200) == 0) {
      styledIndent(stack.size());
      put("; " + longText());
      finishLine();
    }
  }
  while (!stack.empty()) styledCloser(stack);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    fprintf(stderr,
            "usage: %s real|plain|lines|line|deep|mix|spaces|dense|varied|swings <size> <file>"
            " [crlf] [seed] [directives=N] [depth=N]\n",
            argv[0]);
    return 2;
  }
  size_t bytes = strtoull(argv[2], nullptr, 10);
  std::string kind = argv[1];
  Shape shape = {10, 12, false};
  if (kind == "dense") shape = {70, 10, false};
  if (kind == "varied") shape = {10, 8, true};
  if (kind == "swings") shape = {40, 10, false, true};
  for (int i = 4; i < argc; ++i) {
    std::string option = argv[i];
    if (option == "crlf") {
      crlf = true;
    } else if (option.compare(0, 11, "directives=") == 0) {
      shape.directivePercent = std::min<size_t>(strtoull(argv[i] + 11, nullptr, 10), 100);
    } else if (option.compare(0, 6, "depth=") == 0) {
      shape.maxDepth = std::max<size_t>(strtoull(argv[i] + 6, nullptr, 10), 1);
    } else if (!option.empty() && option.find_first_not_of("0123456789") == std::string::npos) {
      rngState += strtoull(argv[i], nullptr, 10);  // the seed
    } else {
      fprintf(stderr, "unknown option %s\n", argv[i]);
      return 2;
    }
  }
  out.reserve(bytes + 4096);
  if (kind == "real") {
    realSource(bytes, 0, true);
  } else if (kind == "plain") {
    realSource(bytes, 0, false);
  } else if (kind == "lines") {
    realSource(0, bytes, true);
  } else if (kind == "line") {
    singleLine(bytes);
  } else if (kind == "deep") {
    deepSource(bytes);
  } else if (kind == "mix") {
    mixSource(bytes);
  } else if (kind == "spaces" || kind == "dense" || kind == "varied" || kind == "swings") {
    styledSource(bytes, shape);
  } else {
    fprintf(stderr, "unknown kind %s\n", argv[1]);
    return 2;
  }
  FILE* f = fopen(argv[3], "wb");
  if (!f || fwrite(out.data(), 1, out.size(), f) != out.size() || fclose(f) != 0) {
    perror(argv[3]);
    return 1;
  }
  return 0;
}
