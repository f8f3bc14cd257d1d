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
void writeToolMessage(Expansion& expansion, int64_t line, std::string_view kind,
                      std::string_view message) {
  std::string text = expansion.sourceName;
  text += ':';
  text += std::to_string(line);
  text += ": ";
  text += kind;
  text += ": ";
  text += message;
  text += '\n';
  beginWrite(*expansion.errors);
  appendBytes(*expansion.errors, text.data(), text.size());
  endWrite(*expansion.errors);
}

// Keeps a record of what was just said, where records are asked for.
void keepDiagnostic(Expansion& expansion, Severity severity, int64_t line,
                    std::string_view message) {
  if (!expansion.diagnostics) return;
  Diagnostic d;
  d.severity = severity;
  d.line = line;
  d.message = std::string(message);
  expansion.diagnostics->push_back(std::move(d));
}

// The name of a directive: its keyword, or `known` where it is not known.
std::string nameOf(const DirectiveName& d, std::string_view known) {
  if (d.keyword == kNoKeyword) return std::string(known);
  return "." + std::string(kKeywordNames[d.keyword].name);
}

// The opener of the structure open at `level`, as a problem names it.
std::string openerName(const Expansion& expansion, int64_t level) {
  DirectiveName d;
  if (static_cast<size_t>(level) < expansion.openers.size())
    d = expansion.openers[static_cast<size_t>(level)];
  return nameOf(d, nestName(kindOf(entryAt(expansion.stack, level), level)));
}

// The record of what was just said gets the columns of `d`.
void setRange(Expansion& expansion, const DirectiveName& d) {
  if (!expansion.diagnostics || expansion.diagnostics->empty()) return;
  expansion.diagnostics->back().begin = d.begin;
  expansion.diagnostics->back().end = d.end;
}

}  // namespace

void reportError(Expansion& expansion, std::string_view message) {
  if (expansion.options.messages == MessageStyle::Gnu)
    writeToolMessage(expansion, expansion.lineNumber, "error", message);
  else
    writeFormatted<kProblem>(*expansion.errors, expansion.lineNumber, message);
  keepDiagnostic(expansion, Severity::Error, expansion.lineNumber, message);
  ++expansion.errorCount;
  // Said at once: a run that is killed or stalls later keeps what it found.
  flushSink(*expansion.errors);
}

void reportMisplaced(Expansion& expansion, DirectiveCode code, std::string_view message) {
  if (!namesDirectives(expansion)) return reportError(expansion, message);
  // The plain text names .LEND for every loop closer: the record and the GNU
  // form name the closer written.
  std::string named(message);
  if (code == kLoopClose) named = nameOf(expansion.directive, ".LEND") + named.substr(5);
  // The structure in the way: the innermost one, for a directive that
  // belongs to another kind (a .WEND while an .IF is open); for a .CNTNU,
  // the switch it stands in, which is no loop. A .BREAK has none to name.
  int64_t involved = 0;
  std::string why = "is still open";
  if (code == kContinue) {
    involved = innermostBreakable(expansion.stack) > 0 ? innermostBreakable(expansion.stack) : 0;
    why = "is not a loop";
  } else if (code != kBreak) {
    involved = expansion.stack.level;
  }
  std::string related;
  int64_t relatedLine = 0;
  if (involved > 0) {
    std::string opener = openerName(expansion, involved);
    relatedLine = entryAt(expansion.stack, involved).openedAt;
    named += ": the " + opener + " at line " + std::to_string(relatedLine) + " " + why;
    related = "the " + opener + " " + why;
  }
  if (expansion.options.messages == MessageStyle::Gnu)
    writeToolMessage(expansion, expansion.lineNumber, "error", named);
  else
    writeFormatted<kProblem>(*expansion.errors, expansion.lineNumber, message);
  keepDiagnostic(expansion, Severity::Error, expansion.lineNumber, named);
  setRange(expansion, expansion.directive);
  if (expansion.diagnostics && relatedLine > 0) {
    expansion.diagnostics->back().relatedLine = relatedLine;
    expansion.diagnostics->back().relatedMessage = related;
  }
  ++expansion.errorCount;
  flushSink(*expansion.errors);
}

void reportWarning(Expansion& expansion, std::string_view message) {
  Diagnostic d;
  d.line = expansion.lineNumber;
  d.message = std::string(message);
  reportWarning(expansion, d);
}

void reportWarning(Expansion& expansion, const Diagnostic& warning) {
  if (expansion.options.messages == MessageStyle::Gnu)
    writeToolMessage(expansion, warning.line, "warning", warning.message);
  else
    writeFormatted<kWarning>(*expansion.errors, std::string_view(expansion.sourceName),
                             warning.line, std::string_view(warning.message));
  if (expansion.diagnostics) {
    expansion.diagnostics->push_back(warning);
    expansion.diagnostics->back().severity = Severity::Warning;
  }
  ++expansion.warningCount;
  if (expansion.options.warningsAreErrors) ++expansion.errorCount;
  flushSink(*expansion.errors);
}

void reportOpenStructures(Expansion& expansion) {
  while (expansion.stack.level != 0) {
    const NestEntry& top = topEntry(expansion.stack);
    DirectiveName opener;
    if (static_cast<size_t>(expansion.stack.level) < expansion.openers.size())
      opener = expansion.openers[static_cast<size_t>(expansion.stack.level)];
    if (expansion.options.messages == MessageStyle::Gnu) {
      // At the line that opened it, where the fix is.
      std::string message = openerName(expansion, expansion.stack.level) +
                            " never closed (nest level " + std::to_string(expansion.stack.level) +
                            "); expecting to write jump target _e" +
                            std::to_string(valueOf(top.structureLabel)) + ": or _f" +
                            std::to_string(valueOf(top.structureLabel)) + ":";
      writeToolMessage(expansion, top.openedAt, "error", message);
      keepDiagnostic(expansion, Severity::Error, top.openedAt, message);
      setRange(expansion, opener);
      ++expansion.errorCount;
    } else {
      reportError(expansion, "");
      if (expansion.diagnostics) {
        // The record is kept at the opener, where the fix is.
        Diagnostic& d = expansion.diagnostics->back();
        d.line = top.openedAt;
        d.message = openerName(expansion, expansion.stack.level) + " never closed";
        setRange(expansion, opener);
      }
      writeFormatted<kOpenStructure>(*expansion.report, nestName(innermostKind(expansion.stack)),
                                     expansion.stack.level);
      writeFormatted<kExpectedTargets>(*expansion.report, top.structureLabel, top.structureLabel);
    }
    closeStructure(expansion.stack);
  }
}

int exitStatus(const Expansion& expansion) {
  return expansion.errorCount > 255 ? 255 : static_cast<int>(expansion.errorCount);
}
