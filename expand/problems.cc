#include <string>

#include "expand/expand.h"
#include "text/format.h"

namespace {

constexpr Template kProblem = "\n\r%d: %s";
constexpr Template kWarning = "\n\r%s:%d: warning: %s";
constexpr Template kOpenStructure = "Open %s at nest level %d. ";
constexpr Template kExpectedTargets = "Expecting to write jump target _e%d: or _f%d:";

// "<file>:<line>: <kind>: <message>" and a bare line feed: the line form
// compilers use, which editors and build tools read. A carriage return
// would stay in the text editors show.
void writeToolMessage(Expansion& x, int64_t line, std::string_view kind, std::string_view message) {
  std::string text = x.sourceName;
  text += ':';
  text += std::to_string(line);
  text += ": ";
  text += kind;
  text += ": ";
  text += message;
  text += '\n';
  beginWrite(*x.errors);
  appendBytes(*x.errors, text.data(), text.size());
  endWrite(*x.errors);
}

// Keeps a record of what was just said, where records are asked for.
void keepDiagnostic(Expansion& x, Severity severity, int64_t line, std::string_view message) {
  if (!x.diagnostics) return;
  Diagnostic d;
  d.severity = severity;
  d.line = line;
  d.message = std::string(message);
  x.diagnostics->push_back(std::move(d));
}

// The name of a directive: its keyword, or `known` where it is not known.
std::string nameOf(const DirectiveName& d, std::string_view known) {
  if (d.keyword == kNoKeyword) return std::string(known);
  return "." + std::string(kKeywordNames[d.keyword].name);
}

// The opener of the structure open at `level`, as a problem names it.
std::string openerName(const Expansion& x, int64_t level) {
  DirectiveName d;
  if (static_cast<size_t>(level) < x.openers.size()) d = x.openers[static_cast<size_t>(level)];
  return nameOf(d, nestName(kindOf(entryAt(x.stack, level), level)));
}

// The record of what was just said gets the columns of `d`.
void setRange(Expansion& x, const DirectiveName& d) {
  if (!x.diagnostics || x.diagnostics->empty()) return;
  x.diagnostics->back().begin = d.begin;
  x.diagnostics->back().end = d.end;
}

}  // namespace

void reportError(Expansion& x, std::string_view message) {
  if (x.options.messages == MessageStyle::Gnu)
    writeToolMessage(x, x.lineNumber, "error", message);
  else
    writeFormatted<kProblem>(*x.errors, x.lineNumber, message);
  keepDiagnostic(x, Severity::Error, x.lineNumber, message);
  ++x.errorCount;
  // Said at once: a run that is killed or stalls later keeps what it found.
  flushSink(*x.errors);
}

void reportMisplaced(Expansion& x, DirectiveCode code, std::string_view message) {
  if (!namesDirectives(x)) return reportError(x, message);
  // The plain text names .LEND for every loop closer: the record and the GNU
  // form name the closer written.
  std::string named(message);
  if (code == kLoopClose) named = nameOf(x.directive, ".LEND") + named.substr(5);
  // The structure in the way: the innermost one, for a directive that
  // belongs to another kind (a .WEND while an .IF is open); for a .CNTNU,
  // the switch it stands in, which is no loop. A .BREAK has none to name.
  int64_t involved = 0;
  std::string why = "is still open";
  if (code == kContinue) {
    involved = innermostBreakable(x.stack) > 0 ? innermostBreakable(x.stack) : 0;
    why = "is not a loop";
  } else if (code != kBreak) {
    involved = x.stack.level;
  }
  std::string related;
  int64_t relatedLine = 0;
  if (involved > 0) {
    std::string opener = openerName(x, involved);
    relatedLine = entryAt(x.stack, involved).openedAt;
    named += ": the " + opener + " at line " + std::to_string(relatedLine) + " " + why;
    related = "the " + opener + " " + why;
  }
  if (x.options.messages == MessageStyle::Gnu)
    writeToolMessage(x, x.lineNumber, "error", named);
  else
    writeFormatted<kProblem>(*x.errors, x.lineNumber, message);
  keepDiagnostic(x, Severity::Error, x.lineNumber, named);
  setRange(x, x.directive);
  if (x.diagnostics && relatedLine > 0) {
    x.diagnostics->back().relatedLine = relatedLine;
    x.diagnostics->back().relatedMessage = related;
  }
  ++x.errorCount;
  flushSink(*x.errors);
}

void reportWarning(Expansion& x, std::string_view message) {
  Diagnostic d;
  d.line = x.lineNumber;
  d.message = std::string(message);
  reportWarning(x, d);
}

void reportWarning(Expansion& x, const Diagnostic& warning) {
  if (x.options.messages == MessageStyle::Gnu)
    writeToolMessage(x, warning.line, "warning", warning.message);
  else
    writeFormatted<kWarning>(*x.errors, std::string_view(x.sourceName), warning.line,
                             std::string_view(warning.message));
  if (x.diagnostics) {
    x.diagnostics->push_back(warning);
    x.diagnostics->back().severity = Severity::Warning;
  }
  ++x.warningCount;
  if (x.options.warningsAreErrors) ++x.errorCount;
  flushSink(*x.errors);
}

void reportOpenStructures(Expansion& x) {
  while (x.stack.level != 0) {
    const NestEntry& top = topEntry(x.stack);
    DirectiveName opener;
    if (static_cast<size_t>(x.stack.level) < x.openers.size())
      opener = x.openers[static_cast<size_t>(x.stack.level)];
    if (x.options.messages == MessageStyle::Gnu) {
      // At the line that opened it, where the fix is.
      std::string message = openerName(x, x.stack.level) + " never closed (nest level " +
                            std::to_string(x.stack.level) + "); expecting to write jump target _e" +
                            std::to_string(valueOf(top.structureLabel)) + ": or _f" +
                            std::to_string(valueOf(top.structureLabel)) + ":";
      writeToolMessage(x, top.openedAt, "error", message);
      keepDiagnostic(x, Severity::Error, top.openedAt, message);
      setRange(x, opener);
      ++x.errorCount;
    } else {
      reportError(x, "");
      if (x.diagnostics) {
        // The record is kept at the opener, where the fix is.
        Diagnostic& d = x.diagnostics->back();
        d.line = top.openedAt;
        d.message = openerName(x, x.stack.level) + " never closed";
        setRange(x, opener);
      }
      writeFormatted<kOpenStructure>(*x.report, nestName(innermostKind(x.stack)), x.stack.level);
      writeFormatted<kExpectedTargets>(*x.report, top.structureLabel, top.structureLabel);
    }
    closeStructure(x.stack);
  }
}

int exitStatus(const Expansion& x) {
  return x.errorCount > 255 ? 255 : static_cast<int>(x.errorCount);
}
