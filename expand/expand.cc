#include "expand/expand.h"

#include <string.h>

#include <iterator>
#include <type_traits>

#include "expand/decide.h"
#include "expand/families.h"
#include "text/format.h"

namespace {

// A directive line: its label, its echo line and what carries it out. With
// markers (kMarked), decided before anything is written, since a misplaced
// directive leaves only its echo line, which its marker counts as one line;
// otherwise each family is decided and written at once, and the halves fold
// into one.
// kPlain: the expansion is plain (plainExpansion), and nothing is checked
// for what it has not.
template <bool kMarked, bool kPlain>
VORKA_ALWAYS_INLINE void processLine(Expansion& expansion, int64_t lineNumber,
                                     std::string_view line, LabelSplit label, DirectiveCode code);

// -W: what the line's look says before it is expanded.
__attribute__((noinline)) void warnAbout(Expansion& expansion, std::string_view line,
                                         LabelSplit label, DirectiveCode code) {
  Directive d;
  d.code = code;
  if (code != kOrdinaryLine) d.fields = expansion.fields;
  std::vector<Diagnostic> found;
  lineWarnings(expansion.warningState, expansion.lineNumber, line, label, d, expansion.stack,
               found);
  for (const Diagnostic& warning : found) reportWarning(expansion, warning);
}

// Where problems name the directives involved: the keyword of the directive
// on `line` (its fields set) and where it stands.
__attribute__((noinline)) void nameDirective(Expansion& expansion, std::string_view line) {
  const char* dot = expansion.fields.indent.data() + expansion.fields.indent.size();
  size_t begin = static_cast<size_t>(dot - line.data());
  expansion.directive = DirectiveName();
  std::string_view after = line.substr(begin + 1);
  // The longest keyword the line starts with: ELSEIF, not ELSE.
  for (size_t k = 0; k < std::size(kKeywordNames); ++k) {
    std::string_view name = kKeywordNames[k].name;
    if (after.substr(0, name.size()) != name) continue;
    if (expansion.directive.keyword != kNoKeyword &&
        kKeywordNames[expansion.directive.keyword].name.size() >= name.size())
      continue;
    expansion.directive = DirectiveName{static_cast<uint8_t>(k), begin, begin + 1 + name.size()};
  }
}

// The directive just expanded opened a structure (at expansion.stack.level).
__attribute__((noinline)) void nameOpener(Expansion& expansion) {
  size_t level = static_cast<size_t>(expansion.stack.level);
  if (expansion.openers.size() <= level) expansion.openers.resize(level + 1);
  expansion.openers[level] = expansion.directive;
}

}  // namespace

void warnAtEndOfInput(Expansion& expansion, LineReader& reader, int64_t lines) {
  std::vector<Diagnostic> found;
  endOfInputWarnings(expansion.warningState, found);
  if (reader.textAfterEndMark && endMarkHidesText(reader)) {
    Diagnostic d;
    d.severity = Severity::Warning;
    d.line = lines + 1;  // the line the mark stands on
    d.message = "text after the ^Z end mark is not read; remove the ^Z (byte 26) to keep it";
    found.push_back(std::move(d));
  }
  for (const Diagnostic& warning : found) reportWarning(expansion, warning);
}

void setLabelPrefix(DirectiveTexts& t, std::string_view prefix) {
  t.labelPrefixStore.assign(prefix);
  t.labelPrefixSize = prefix.size();
  t.mostFilledPlainly = prefix.empty() ? kMostFilledAtOnce : 0;
  t.labelPrefixStore.append(16, '\0');
}

namespace {

// Once a label number is kept whole (nine digits or more), which only a
// directive taken the long way can make, the plain expansion's lines are
// all taken the long way, where a number is written whatever its size.
VORKA_ALWAYS_INLINE void noteWholeLabels(Expansion& expansion) {
  if (__builtin_expect((expansion.stack.lastLabel.word & kWholeValue) != 0, 0))
    expansion.texts.mostFilledPlainly = 0;
}

// The line once its label is split off and its rest recognised; kPlain as
// for processLine.
template <bool kPlain = false>
VORKA_ALWAYS_INLINE void expandRecognized(Expansion& expansion, int64_t lineNumber,
                                          std::string_view line, LabelSplit label,
                                          DirectiveCode code) {
  std::string_view rest = restOf(line, label);
  if (!kPlain && expansion.options.warnings) warnAbout(expansion, line, label, code);
  if (code == kOrdinaryLine) {
    if (!kPlain) markLine(expansion, lineNumber, line, !label.ownLine());
    putLabel(*expansion.output, line, label);
    writeLine(*expansion.output, rest);
    if (!kPlain) noteLineWritten(expansion, !rest.empty() && rest.back() == '\n');
    return;
  }
  int64_t level = expansion.stack.level;
  bool naming = !kPlain && namesDirectives(expansion);
  if (naming) nameDirective(expansion, line);
  if (!kPlain && expansion.options.lineMarkers)
    processLine<true, false>(expansion, lineNumber, line, label, code);
  else
    processLine<false, kPlain>(expansion, lineNumber, line, label, code);
  if (expansion.stack.level > level) {
    topEntry(expansion.stack).openedAt = lineNumber;
    if (naming) nameOpener(expansion);
  }
  noteWholeLabels(expansion);
  if (!kPlain) noteLineWritten(expansion, true);
}

}  // namespace

void expandLine(Expansion& expansion, int64_t lineNumber, std::string_view line) {
  expansion.lineNumber = lineNumber;
  LabelSplit label;
  DirectiveCode code = analyzeLine(line, kNeedsAnalysis, &label, &expansion.fields);
  expandRecognized(expansion, lineNumber, line, label, code);
}

void expandLineAt(Expansion& expansion, int64_t lineNumber, std::string_view line, size_t blanks) {
  expansion.lineNumber = lineNumber;
  DirectiveCode code = recognizeDirectiveAt(line, blanks, &expansion.fields);
  expandRecognized(expansion, lineNumber, line, LabelSplit(), code);  // no label before blanks
}

namespace {

// The most bytes a directive line writes, line being its rest after any
// label: its echo line and at most three templates, each with parts of the
// line (the indent twice), the label prefix twice, a switch's operand,
// numbers and literal text, and room for a carriage return before every
// byte of text. Sixteen times the lengths and 512 bytes more cover it.
size_t mostDirectiveBytes(std::string_view line, size_t prefixSize, size_t operandSize) {
  return 16 * (line.size() + prefixSize + operandSize) + 512;
}

// The echo line, after making room for the lines that follow it (`most`
// bounds them: mostDirectiveBytes). A directive on a last line without a
// line end still gets a line of its own, so that nothing generated after it
// joins the comment. The lines go on through the DirectiveOut it returns,
// and endLines ends them.
VORKA_ALWAYS_INLINE DirectiveOut putEcho(Sink& sink, std::string_view line, DirectiveTexts& texts,
                                         size_t most) {
  DirectiveOut out;
  out.sink = &sink;
  out.texts = &texts;
  if (most <= kMostFilledAtOnce && makeRoom(sink, most)) out.w = sink.bytes + sink.size;
  bool ended = line.back() == '\n';
  if (out.w) {
    static_assert(readStaysInPadding(kFixedLineCopy) && writeStaysInSlack(kFixedLineCopy),
                  "the echo line is copied as a line is");
    *out.w++ = ';';
    if (ended) {
      out.w = putLine(out.w, line);
    } else {
      memcpy(out.w, line.data(), line.size());
      memcpy(out.w + line.size(), "\r\n", 2);
      out.w += line.size() + 2;
    }
  } else {
    appendBytes(sink, ";", 1);
    writeLine(sink, line);
    if (!ended) putLineEnd(sink);
  }
  return out;
}

// The three families, by their codes: four each, one after the other.
enum class Family { None, If, Loop, Switch };
static_assert(kIf == 1 && kLoopOpen == 5 && kSwitch == 9 && kDefault == 12,
              "each family's codes are four in a row");
constexpr Family familyOf(DirectiveCode code) {
  return static_cast<Family>((code + 3) / 4);
}

VORKA_ALWAYS_INLINE void endLines(const DirectiveOut& out) {
  if (out.w) out.sink->size = static_cast<size_t>(out.w - out.sink->bytes);
}

// Calls f with the code as a compile-time constant, one case for every
// directive code, so that each case folds its directive's decision and its
// lines to that directive's own few loads and stores. Where the directives
// follow in no pattern (a run of little but directives), the jump on the
// code is then the one branch the processor cannot foresee, and no family's
// further tests on the code are left to run.
template <typename F>
VORKA_ALWAYS_INLINE void withCode(DirectiveCode code, F f) {
  switch (code) {
    case kIf:
      return f(std::integral_constant<DirectiveCode, kIf>());
    case kElseIf:
      return f(std::integral_constant<DirectiveCode, kElseIf>());
    case kElse:
      return f(std::integral_constant<DirectiveCode, kElse>());
    case kEndIf:
      return f(std::integral_constant<DirectiveCode, kEndIf>());
    case kLoopOpen:
      return f(std::integral_constant<DirectiveCode, kLoopOpen>());
    case kBreak:
      return f(std::integral_constant<DirectiveCode, kBreak>());
    case kContinue:
      return f(std::integral_constant<DirectiveCode, kContinue>());
    case kLoopClose:
      return f(std::integral_constant<DirectiveCode, kLoopClose>());
    case kSwitch:
      return f(std::integral_constant<DirectiveCode, kSwitch>());
    case kCase:
      return f(std::integral_constant<DirectiveCode, kCase>());
    case kSwitchEnd:
      return f(std::integral_constant<DirectiveCode, kSwitchEnd>());
    case kDefault:
      return f(std::integral_constant<DirectiveCode, kDefault>());
    case kOrdinaryLine:
      return;
  }
  // Recognition gives no other code: the jump on it needs no range check.
  __builtin_unreachable();
}

// Decides the directive kCode (not kOrdinaryLine): its family's deciding
// half, with the code known; kInLine as for decideIf.
template <DirectiveCode kCode, bool kInLine = false>
VORKA_ALWAYS_INLINE const char* decideCode(Expansion& expansion, const LineFields& f,
                                           Decimal* numbers) {
  constexpr Family family = familyOf(kCode);
  if constexpr (family == Family::If) return decideIf<kInLine>(expansion.stack, kCode, numbers);
  if constexpr (family == Family::Loop) return decideLoop<kInLine>(expansion.stack, kCode, numbers);
  return decideSwitch<kInLine>(expansion.stack, kCode, f.instruction, numbers);
}

// Writes the lines of the directive kCode, decided with no problem.
template <DirectiveCode kCode, typename Out>
VORKA_ALWAYS_INLINE void writeCode(Expansion& expansion, const Decimal* numbers,
                                   const LineFields& f, Out& out) {
  constexpr Family family = familyOf(kCode);
  if constexpr (family == Family::If) return writeIf(kCode, numbers, f, out);
  if constexpr (family == Family::Loop) return writeLoop(kCode, numbers, f, out);
  writeSwitch(kCode, numbers, f,
              kCode == kCase ? innermostSwitchOperand(expansion.stack) : LineField(), out);
}

template <bool kMarked, bool kPlain>
VORKA_ALWAYS_INLINE void processLine(Expansion& expansion, int64_t lineNumber,
                                     std::string_view whole, LabelSplit label, DirectiveCode code) {
  std::string_view line = restOf(whole, label);
  Sink& sink = *expansion.output;
  size_t most =
      mostDirectiveBytes(line, expansion.texts.labelPrefixSize, expansion.stack.longestOperand);
  const char* problem = nullptr;
  Decimal numbers[kMostDirectiveNumbers];
  if constexpr (kMarked) {
    withCode(
        code, [&](auto c) __attribute__((always_inline)) {
          problem = decideCode<decltype(c)::value>(expansion, expansion.fields, numbers);
        });
    writeMarkerFor(expansion, lineNumber, whole, problem && !label.ownLine());
  }
  putLabel(sink, whole, label);
  bool ordered = !kPlain && (sink.live || sink.partner);
  if (ordered) beginWrite(sink);
  DirectiveOut out = putEcho(sink, line, expansion.texts, most);
  withCode(
      code, [&](auto c) __attribute__((always_inline)) {
        constexpr DirectiveCode kCode = decltype(c)::value;
        if (!kMarked) problem = decideCode<kCode>(expansion, expansion.fields, numbers);
        if (!problem) writeCode<kCode>(expansion, numbers, expansion.fields, out);
      });
  endLines(out);
  if (ordered) endWrite(sink);
  // After the directive's lines, which a report on the error stream flushes
  // first when the output is standard output.
  if (problem) reportMisplaced(expansion, code, problem);
}

// A directive of a plain expansion (plainExpansion) with no label prefix,
// its room made: decided and written with the code known, the fields as
// recognition left them in registers, every template filled at the cursor.
// Returns the problem to report, or null, or kTakenTheLongWay, with nothing
// changed, for a directive that would make a call: one with a condition too
// long for a mnemonic made in a word, or one that decideIf<true> leaves.
template <DirectiveCode kCode>
VORKA_ALWAYS_INLINE const char* expandFilled(Expansion& expansion, int64_t lineNumber,
                                             const LineFields& f, FilledOut& out) {
  constexpr bool kJumpsOnCondition = kCode == kIf || kCode == kElseIf || kCode == kLoopOpen ||
                                     kCode == kBreak || kCode == kContinue || kCode == kLoopClose;
  if (kJumpsOnCondition && __builtin_expect(f.condition.size() > kLongestShortCondition, 0))
    return kTakenTheLongWay;
  Decimal numbers[kMostDirectiveNumbers];
  const char* problem = decideCode<kCode, true>(expansion, f, numbers);
  if (problem) return problem;
  // The openers never fail, and nothing else opens a structure.
  if constexpr (kCode == kIf || kCode == kLoopOpen || kCode == kSwitch)
    topEntry(expansion.stack).openedAt = lineNumber;
  writeCode<kCode>(expansion, numbers, f, out);
  return nullptr;
}

// The rest of the plain expansion's directive lines, out of line, so that
// the common path makes no calls but the ones it ends in, and so needs no
// registers saved. A last line without a line end, or a directive that
// expandFilled leaves (as any line can be):
__attribute__((noinline)) void expandPlainTheLongWay(Expansion& expansion, int64_t lineNumber,
                                                     std::string_view line, size_t blanks) {
  expansion.lineNumber = lineNumber;
  DirectiveCode code = recognizeDirectiveAt(line, blanks, &expansion.fields);
  expandRecognized<true>(expansion, lineNumber, line, LabelSplit(), code);
}

// A label prefix, or a line too long for the room made at once; the fields
// are in expansion.fields.
__attribute__((noinline)) void expandPlainUnfilled(Expansion& expansion, int64_t lineNumber,
                                                   std::string_view line, DirectiveCode code) {
  expansion.lineNumber = lineNumber;
  expandRecognized<true>(expansion, lineNumber, line, LabelSplit(), code);
}

// The same for a directive line that ends in its line feed, from where it
// starts: its end and its blanks are found anew, so that the common path
// need not keep them for it.
__attribute__((noinline)) void expandEndedLineTheLongWay(Expansion& expansion, int64_t lineNumber,
                                                         const char* start) {
  // The line's only line feed is its last byte.
  const char* end = start;
  while (*end != '\n') ++end;
  std::string_view line(start, static_cast<size_t>(end + 1 - start));
  size_t blanks = static_cast<size_t>(
      recognize_detail::blanksEnd<simd::FastBytes>(start, start + line.size()) - start);
  expandPlainTheLongWay(expansion, lineNumber, line, blanks);
}

__attribute__((noinline)) void writeLineOutOfLine(Sink& sink, std::string_view line) {
  writeLine(sink, line);
}

// putLine for a directive line (below).
VORKA_ALWAYS_INLINE char* putDirectiveLine(char* w, std::string_view line);

// A line with blanks and a dot that starts no directive, which ends in its
// line feed: copied as writeLine copies it where the buffer has the room,
// with no call, so that this routine saves no registers; writeLine makes
// the room.
__attribute__((noinline)) void writeOrdinaryLine(Sink& sink, std::string_view line) {
  if (__builtin_expect(line.size() + 3 > sink.capacity - sink.size, 0))
    return writeLineOutOfLine(sink, line);
  sink.size = static_cast<size_t>(putDirectiveLine(sink.bytes + sink.size, line) - sink.bytes);
}

}  // namespace

namespace {

// putLine for a directive line, which is mostly shorter than a line of
// code and its comment: a fixed copy of 32 bytes, half what putLine's is,
// then sixteen a step.
constexpr size_t kFixedDirectiveCopy = 32;
VORKA_ALWAYS_INLINE char* putDirectiveLine(char* w, std::string_view line) {
  static_assert(readStaysInPadding(kFixedDirectiveCopy) && writeStaysInSlack(kFixedDirectiveCopy),
                "the fixed copy reads 32 bytes of any line and writes 32 at the sink's end");
  const char* p = line.data();
  size_t n = line.size();
  copy16(w, p);
  copy16(w + 16, p + 16);
  for (size_t i = kFixedDirectiveCopy; i < n; i += 16) copy16(w + i, p + i);
  // The line feed came along in the copy and becomes the carriage return:
  // both as one store of a 32-bit immediate (the two bytes after them lie
  // in the slack, where what follows is written over them), where two byte
  // stores are made into a load of the pair from memory and a store, and a
  // 16-bit store into a move and a store.
  static_assert(writeStaysInSlack(2), "the line end is stored as four bytes");
  uint32_t lineEnd = '\r' | '\n' << 8;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  lineEnd = __builtin_bswap32(lineEnd);
#endif
  memcpy(w + n - 1, &lineEnd, sizeof lineEnd);
  return w + n + 1;
}

// expandPlainLineAt for any number of blanks.
VORKA_ALWAYS_INLINE void expandPlainAt(Expansion& expansion, int64_t lineNumber,
                                       std::string_view line, size_t blanks) {
  // The line's number is kept in the expansion only on the ways that can
  // report a problem, which name the line: a store less on every other line.
  // A last line without a line end (rare) is taken as any line is.
  if (__builtin_expect(line.back() != '\n', 0))
    return expandPlainTheLongWay(expansion, lineNumber, line, blanks);
  // Recognised into a local, which nothing outside this routine sees: the
  // fields stay in registers while the templates are filled, where a field
  // of the expansion would be read again after every store to the output.
  LineFields f;
  DirectiveCode code = recognizeEndedLineAt(line, blanks, &f);
  Sink& sink = *expansion.output;
  if (code == kOrdinaryLine) return writeOrdinaryLine(sink, line);
  // Room that the buffer has already; making it is left to the long way.
  size_t most = mostDirectiveBytes(line, 0, expansion.stack.longestOperand);
  // (The sum cannot wrap: `most` is within mostFilledPlainly by then.)
  if (__builtin_expect(most > expansion.texts.mostFilledPlainly ||
                           sink.size + most > sink.capacity || sink.failed,
                       0)) {
    expansion.fields = f;
    return expandPlainUnfilled(expansion, lineNumber, line, code);
  }
  FilledOut out;
  out.texts = &expansion.texts;
  out.w = sink.bytes + sink.size;
  *out.w = ';';
  out.w = putDirectiveLine(out.w + 1, line);
  // Each case ends the line itself, with its code known, so that the code
  // need not be kept past the jump on it.
  withCode(
      code, [&](auto c) __attribute__((always_inline)) {
        constexpr DirectiveCode kCode = decltype(c)::value;
        const char* problem = expandFilled<kCode>(expansion, lineNumber, f, out);
        if (__builtin_expect(problem == kTakenTheLongWay, 0))
          return expandEndedLineTheLongWay(expansion, lineNumber, line.data());
        sink.size = static_cast<size_t>(out.w - sink.bytes);
        if (problem) {
          expansion.lineNumber = lineNumber;
          reportMisplaced(expansion, kCode, problem);
        }
      });
}

}  // namespace

// The same for an indent of sixteen blanks or more, which the quick test
// does not find (expandPlainLine), in a copy of its own.
__attribute__((noinline)) void expandPlainLongIndentAt(Expansion& expansion, int64_t lineNumber,
                                                       std::string_view line, size_t blanks) {
  expandPlainAt(expansion, lineNumber, line, blanks);
}

void expandPlainLineAt(Expansion& expansion, int64_t lineNumber, std::string_view line,
                       size_t blanks) {
  // Fewer than sixteen blanks, as the quick test finds them: the indent is
  // then filled in as one 16-byte move, with no loop.
  if (blanks >= kVectorBytes) return expandPlainLongIndentAt(expansion, lineNumber, line, blanks);
  expandPlainAt(expansion, lineNumber, line, blanks);
}

void expandPlainLine(Expansion& expansion, int64_t lineNumber, std::string_view line) {
  // A line that no label can start is recognised from where its blanks end,
  // as expandLine would do it after the label split.
  const char* p = line.data();
  if (line.empty() || !isLabelChar(static_cast<unsigned char>(p[0]))) {
    const char* end = p + line.size();
    const char* dot = recognize_detail::blanksEnd<simd::FastBytes>(p, end);
    if (dot != end && *dot == '.')
      return expandPlainLongIndentAt(expansion, lineNumber, line, static_cast<size_t>(dot - p));
  }
  expandLine(expansion, lineNumber, line);
}
