// The structures of a source as vorka nests them: each opener with its
// branches or cases, the breaks and continues that leave or restart it, and
// its closer; and the labels. A directive that vorka reports as misplaced
// belongs to no structure, as it changes none.
#ifndef VORKA_LSP_OUTLINE_H_
#define VORKA_LSP_OUTLINE_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "expand/nest_stack.h"
#include "scan/scan.h"

struct OutlineDirective {
  int64_t line = 0;  // vorka's line, from 1
  DirectiveCode code = kOrdinaryLine;
  size_t begin = 0, end = 0;  // the dot and keyword, byte columns of the line
  std::string text;           // from the dot to the line's end, blanks trimmed
  int structure = -1;         // the one it opens, continues or closes, or leaves
};

struct OutlineStructure {
  NestKind kind = NestIf;
  int opener = -1;            // index of its directive
  int closer = -1;            // -1: never closed
  std::vector<int> branches;  // .ELSEIF .ELSE, or .CASE .DEFAULT, in order
  std::vector<int> jumps;     // .BREAK and .CNTNU that target it
  int parent = -1;            // the structure it is nested in
  std::vector<int> children;  // structures nested in it, in order
  std::vector<int> labels;    // labels inside it and in no structure nested in it
};

struct OutlineLabel {
  int64_t line = 0;
  size_t begin = 0, end = 0;  // the name, without its colons
  std::string name;
};

struct Outline {
  std::vector<OutlineDirective> directives;
  std::vector<OutlineStructure> structures;
  std::vector<OutlineLabel> labels;
  std::vector<int> topStructures;  // in no other structure
  std::vector<int> topLabels;
  // The directive on each of vorka's lines (index n - 1), or -1.
  std::vector<int> directiveOnLine;
};

Outline outlineOf(std::string_view text);

// The directive on vorka's line `line` (from 1), or null.
const OutlineDirective* directiveOn(const Outline& o, int64_t line);

#endif  // VORKA_LSP_OUTLINE_H_
