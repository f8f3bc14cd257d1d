// Structure expansion: each line the label split leaves is written to the
// output, an ordinary line unchanged, a directive as its echo line and the
// labels and jumps that carry it out; misplaced directives are reported.
#ifndef VORKA_EXPAND_EXPAND_H_
#define VORKA_EXPAND_EXPAND_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "expand/diagnostic.h"
#include "expand/jumps.h"
#include "expand/nest_stack.h"
#include "expand/warnings.h"
#include "scan/scan.h"
#include "text/line_reader.h"
#include "text/sink.h"

enum class MessageStyle {
  Classic,  // "\n\r<line>: <message>", and the report on open structures on standard output
  Gnu,      // "<file>:<line>: error: <message>" lines, for editors and make
};

struct ExpansionOptions {
  MessageStyle messages = MessageStyle::Classic;
  bool warnings = false;           // -W
  bool warningsAreErrors = false;  // -Werror: each warning counts as a problem
  bool lineMarkers = false;        // %line lines that name the source's lines
};

// Where the assembler's line count stands, for line markers.
struct MarkerState {
  bool synced = false;       // the next output line gets `next`, counting on by one
  int64_t next = 0;          // valid when synced
  bool midLine = false;      // the output does not stand at a line's start
  int macroDepth = 0;        // inside %macro ... %endmacro, where no marker goes
  bool resyncAfter = false;  // the line being written ends a preprocessor block
};

// Past this a directive's lines are appended template by template, so that
// a huge directive line does not also take many times its size in the
// output's buffer.
constexpr size_t kMostFilledAtOnce = size_t{1} << 18;

// What writing a directive's lines reads besides the line and its numbers:
// the label prefix, and the stores jump mnemonics too long for a word are
// made in.
struct DirectiveTexts {
  // Put before every generated label (empty by default). Kept with 16
  // readable bytes after it, so that it fills a template as a padded text.
  std::string labelPrefixStore = std::string(16, '\0');
  size_t labelPrefixSize = 0;
  // The most bytes a plain expansion's directive line fills in at the
  // cursor, with no label prefix in its templates and every label number
  // of eight digits at most: kMostFilledAtOnce, or 0 with a label prefix or
  // once a label number has more digits (noteWholeLabels). One compare on
  // every such line tells all three.
  size_t mostFilledPlainly = kMostFilledAtOnce;
  JumpStore directStore, inverseStore;
};
void setLabelPrefix(DirectiveTexts& t, std::string_view prefix);
VORKA_ALWAYS_INLINE PaddedText labelPrefix(const DirectiveTexts& t) {
  return PaddedText(std::string_view(t.labelPrefixStore.data(), t.labelPrefixSize));
}

// A directive as problems name it: its keyword and where that stands.
constexpr uint8_t kNoKeyword = 0xFF;
struct DirectiveName {
  uint8_t keyword = kNoKeyword;  // index into kKeywordNames
  size_t begin = 0, end = 0;     // the dot and the keyword; begin == end: not known
};

// What the expansion of one source reads and changes from line to line.
struct Expansion {
  Sink* output = nullptr;  // name.ASM
  Sink* errors = nullptr;  // the error stream: problem reports
  Sink* report = nullptr;  // standard output: the report on structures left open
  int64_t lineNumber = 0;  // of the line being expanded
  int64_t errorCount = 0;  // problems reported; 64-bit, so neither ever wraps
  int64_t warningCount = 0;
  NestStack stack;
  LineFields fields;  // of the directive line being expanded
  DirectiveTexts texts;
  ExpansionOptions options;
  std::string sourceName;  // as the user named it: messages and markers say it
  MarkerState markers;
  WarningState warningState;  // with -W
  // When set, every problem and warning reported is kept here as well.
  std::vector<Diagnostic>* diagnostics = nullptr;
  // Where problems are said to tools (records kept, or --messages=gnu), a
  // misnesting names the directives involved: the directive being expanded
  // and the opener of each open structure, each with its keyword (an index
  // into kKeywordNames, kNoKeyword where not known) and the byte columns of
  // its dot and keyword in its line.
  DirectiveName directive;
  std::vector<DirectiveName> openers;  // [level]; entries above the level are stale
};

// Whether problems name the directives involved (the last fields of Expansion).
inline bool namesDirectives(const Expansion& expansion) {
  return expansion.diagnostics || expansion.options.messages == MessageStyle::Gnu;
}

inline void setLabelPrefix(Expansion& expansion, std::string_view prefix) {
  setLabelPrefix(expansion.texts, prefix);
}

// Before the output of source line lineNumber (text: the line as read):
// the %line marker it needs, if any, when markers are on. `single` says the
// line becomes exactly one output line. After it, noteLineWritten.
void writeMarkerFor(Expansion& expansion, int64_t lineNumber, std::string_view text, bool single);
void noteMarkedLineWritten(Expansion& expansion, bool endsLine);
inline void markLine(Expansion& expansion, int64_t lineNumber, std::string_view text, bool single) {
  if (expansion.options.lineMarkers) writeMarkerFor(expansion, lineNumber, text, single);
}
// endsLine: the output stands at a line's start again.
inline void noteLineWritten(Expansion& expansion, bool endsLine) {
  if (expansion.options.lineMarkers) noteMarkedLineWritten(expansion, endsLine);
}

// The leading label of a split line, on a line of its own when it has one.
inline void putLabel(Sink& out, std::string_view line, LabelSplit label) {
  if (label.restBegin == 0) return;
  appendBytes(out, line.data(), label.restBegin);
  if (label.ownLine()) putLineEnd(out);
}

// Line number lineNumber of the source, as the reader gave it (kLinePadding
// readable bytes after it): a leading label goes to a line of its own, and
// the rest is expanded.
void expandLine(Expansion& expansion, int64_t lineNumber, std::string_view line);
// expandLine for a line that starts with `blanks` blanks and a dot, as the
// quick test of its start found.
void expandLineAt(Expansion& expansion, int64_t lineNumber, std::string_view line, size_t blanks);
// Whether directives are expanded with nothing besides their lines: no
// warnings, no line markers, no naming of directives in problems, and an
// output that needs no ordering with another stream. None of these changes
// during a run, so a run's line loop asks once and then expands the lines
// the quick test found with expandPlainLineAt, which checks for none of
// them: a few loads and branches less on every directive line, which is
// much of what a line of little but a directive costs.
inline bool plainExpansion(const Expansion& expansion) {
  const Sink& out = *expansion.output;
  return !expansion.options.warnings && !expansion.options.lineMarkers &&
         !namesDirectives(expansion) && !out.live && !out.partner;
}
void expandPlainLineAt(Expansion& expansion, int64_t lineNumber, std::string_view line,
                       size_t blanks);
// expandPlainLineAt for a line whose indent is known to be long (sixteen
// blanks or more, past what the quick test sees): straight to the copy for
// long indents.
void expandPlainLongIndentAt(Expansion& expansion, int64_t lineNumber, std::string_view line,
                             size_t blanks);
// expandLine for a plain expansion: a line with no label whose blanks end at
// a dot (past the sixteen bytes the quick test sees) goes to
// expandPlainLineAt.
void expandPlainLine(Expansion& expansion, int64_t lineNumber, std::string_view line);

// Writes "\n\r<line>: <message>" to the error stream (or the GNU form) and
// counts the problem.
void reportError(Expansion& expansion, std::string_view message);

// Reports the directive `code` on the current line as misplaced, `message`
// being its plain text. Where problems name the directives involved, the GNU
// form and the record name its own keyword (.WEND rather than .LEND) and the
// structure in the way (the .IF still open, and its line); the plain call's
// text is `message` as it is.
void reportMisplaced(Expansion& expansion, DirectiveCode code, std::string_view message);

// Writes a warning at the current line; with -Werror it counts as a problem.
void reportWarning(Expansion& expansion, std::string_view message);
// The same for a warning found with its line, range and fix, all of which
// the records keep.
void reportWarning(Expansion& expansion, const Diagnostic& warning);

// -W at the end of the input, `lines` lines read: the note on another
// assembler's directives, and text a ^Z end mark hides (what is after the
// mark is read from the reader for it).
void warnAtEndOfInput(Expansion& expansion, LineReader& reader, int64_t lines);

// At end of input: one problem report and one sentence on standard output for
// every structure still open, innermost first. Leaves the stack empty.
void reportOpenStructures(Expansion& expansion);

// The status of a complete run: the problem count, held at 255 so that a run
// with problems never ends with status 0.
int exitStatus(const Expansion& expansion);

#endif  // VORKA_EXPAND_EXPAND_H_
