// Warnings: source lines that vorka expands (or copies) faithfully but that
// almost surely do not do what their writer meant. They never change what
// vorka writes; they only say where to look, and, where the line itself
// shows what was meant, give the exact rewrite that mends it.
#ifndef VORKA_EXPAND_WARNINGS_H_
#define VORKA_EXPAND_WARNINGS_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "expand/diagnostic.h"
#include "expand/nest_stack.h"
#include "scan/scan.h"
#include "text/line_reader.h"

// What an open structure has seen so far, for the warnings that depend on
// the order of its branches or cases.
struct WarningLevel {
  bool elseSeen = false;         // an .IF has had its .ELSE
  bool caseSeen = false;         // a .SWITCH has had a .CASE
  bool defaultSeen = false;      // a .SWITCH has had a .DEFAULT
  bool defaultWarned = false;    // that .DEFAULT was already warned about
  bool caseAfterWarned = false;  // a .CASE after that .DEFAULT was warned about
};

// How many lower-case directive names are held back before the file is
// taken for one written for another assembler's own directives.
constexpr size_t kMostHeldLowerCase = 64;

// What the warnings remember from line to line.
struct WarningState {
  int64_t macroDepth = 0;    // open macro or repeat blocks (NASM or MASM)
  bool macroWarned = false;  // the innermost block's directives were warned about
  // levels[n] mirrors the structure open at nest level n; entries above the
  // stack's level are stale and are reset when a structure opens there.
  std::vector<WarningLevel> levels;
  // Directive names in lower case (`.if`, `.endw`) are what another
  // assembler's own high-level directives look like. Until the file has a
  // directive vorka expands, their warnings are held here; the first such
  // directive lets them out, and a file that never has one (or that has
  // kMostHeldLowerCase of them first) gets one note for them all at its end.
  bool expandedSeen = false;  // a line vorka expands as a directive
  bool foreign = false;       // judged written for another assembler's directives
  std::vector<Diagnostic> held;
  int64_t lowerCaseCount = 0;  // lower-case directive names not warned about one by one
};

// The warnings for source line `lineNumber`, appended to `out` (severity
// Warning, at that line). Each message reads "<what is wrong>; <hint>", one
// line, without the file name or line number; its range is the directive or
// the part at fault, in byte columns of the whole line; a warning whose
// mend the line itself shows carries it as its fix. `line` is the line as
// the reader gave it (kLinePadding readable bytes after it; it may end in its
// line feed), `label` its label split, `d` the recognition of its rest, and
// `stack` the nesting stack before the line is expanded. Only `state` and
// `out` change. A held warning of an earlier line may come out with it.
void lineWarnings(WarningState& state, int64_t lineNumber, std::string_view line, LabelSplit label,
                  const Directive& d, const NestStack& stack, std::vector<Diagnostic>& out);

// At the end of the input: the note on lower-case directive names still held.
void endOfInputWarnings(WarningState& state, std::vector<Diagnostic>& out);

// Whether the input the reader stopped at a ^Z end mark has text after the
// mark that is lost: anything but more ^Z, NUL bytes and line ends (the
// padding of a file written in fixed records). Reads the rest of the input,
// up to the first such byte. The reader's `failed` is left as it was.
bool endMarkHidesText(LineReader& reader);

#endif  // VORKA_EXPAND_WARNINGS_H_
