// Writes deterministic test sources for the benchmark: the same arguments
// always give the same bytes, so figures from different runs compare.
//
//   vorka_gen real|plain|lines|line|deep|mix <size> <file> [crlf|seed]
//
// real:  indented instructions, comments, db strings, labels, and about one
//        line in ten a directive of some family, properly nested.
// plain: the same lines without any directive.
// lines: a real source of <size> lines rather than bytes.
// line:  one line of <bytes> bytes.
// deep:  towers of 100,000 nested structures, one after another.
// mix:   a soup of directive pieces, quotes, labels, CRs, ^Z, NULs and high
//        bytes, misnested on purpose: for comparing two builds byte for byte.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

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
  while (out.size() + 1 < bytes) {
    out += "\tmov\tax, bx\t; ";
    out += pickFrom(kWords);
    out += ' ';
  }
  out.resize(bytes > 0 ? bytes - 1 : 0);
  out += '\n';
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

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    fprintf(stderr, "usage: %s real|plain|lines|line|deep|mix <size> <file> [crlf|seed]\n",
            argv[0]);
    return 2;
  }
  size_t bytes = strtoull(argv[2], nullptr, 10);
  crlf = argc > 4 && strcmp(argv[4], "crlf") == 0;
  out.reserve(bytes + 4096);
  if (strcmp(argv[1], "real") == 0) {
    realSource(bytes, 0, true);
  } else if (strcmp(argv[1], "plain") == 0) {
    realSource(bytes, 0, false);
  } else if (strcmp(argv[1], "lines") == 0) {
    realSource(0, bytes, true);
  } else if (strcmp(argv[1], "line") == 0) {
    singleLine(bytes);
  } else if (strcmp(argv[1], "deep") == 0) {
    deepSource(bytes);
  } else if (strcmp(argv[1], "mix") == 0) {
    if (argc > 4) rngState += strtoull(argv[4], nullptr, 10);  // the seed
    mixSource(bytes);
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
