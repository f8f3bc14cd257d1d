// Warnings: source lines that vorka expands (or copies) faithfully but that
// almost surely do not do what their writer meant. They never change what
// vorka writes; they only say where to look.
#ifndef VORKA_EXPAND_WARNINGS_H_
#define VORKA_EXPAND_WARNINGS_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "expand/nest_stack.h"
#include "scan/scan.h"

// What an open structure has seen so far, for the warnings that depend on
// the order of its branches or cases.
struct WarningLevel {
  bool elseSeen = false;         // an .IF has had its .ELSE
  bool caseSeen = false;         // a .SWITCH has had a .CASE
  bool defaultSeen = false;      // a .SWITCH has had a .DEFAULT
  bool defaultWarned = false;    // that .DEFAULT was already warned about
  bool caseAfterWarned = false;  // a .CASE after that .DEFAULT was warned about
};

// What the warnings remember from line to line.
struct WarningState {
  int64_t macroDepth = 0;    // open macro or repeat blocks (NASM or MASM)
  bool macroWarned = false;  // the innermost block's directives were warned about
  // levels[n] mirrors the structure open at nest level n; entries above the
  // stack's level are stale and are reset when a structure opens there.
  std::vector<WarningLevel> levels;
};

// The warnings for one source line, appended to `out` as one-line texts of
// the form "<what is wrong>; <hint>" (no line end, line number or file name).
// `rest` is the line after its leading label, as recognition saw it (with
// kLinePadding readable bytes after it; it may end in its line feed), `d` is
// recognizeDirective(rest), and `stack` is the nesting stack before the line
// is expanded. `leadingWord` is the bare word the label split took off the
// line's start when it had no colon (line.substr(0, split.wordEnd)), so that
// a MASM `ENDM` or `REPT` in the first column is seen; empty otherwise.
// Only `state` and `out` change.
void lineWarnings(WarningState& state, std::string_view rest, const Directive& d,
                  const NestStack& stack, std::vector<std::string>& out,
                  std::string_view leadingWord = {});

#endif  // VORKA_EXPAND_WARNINGS_H_
