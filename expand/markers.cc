// %line markers, so that NASM and YASM name the source's own lines in their
// messages and debug line tables. `%line N+M name` gives the line after it
// the number N+M and each one after that M more (both assemblers count the
// marker line as N). A source line that becomes one output line keeps the
// count stepping by one; one that becomes several (a directive and what it
// writes, a label moved to its own line) has every output line numbered
// with its own number, by a step of 0. So markers stand only where those two
// kinds of line meet.
#include <string>

#include "expand/expand.h"

namespace {

// The word after the '%' that starts a line (after its blanks), lower-cased,
// or empty when the line starts otherwise.
std::string preprocessorWord(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  if (i == text.size() || text[i] != '%') return "";
  std::string word;
  for (++i; i < text.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    if (c < 'a' || c > 'z') break;
    word += c;
  }
  return word;
}

void writeMarker(Expansion& expansion, int64_t number, int step) {
  std::string line = "%line " + std::to_string(number) + "+" + std::to_string(step) + " " +
                     expansion.sourceName + "\r\n";
  appendBytes(*expansion.output, line.data(), line.size());
}

}  // namespace

void writeMarkerFor(Expansion& expansion, int64_t lineNumber, std::string_view text, bool single) {
  MarkerState& m = expansion.markers;
  std::string word = preprocessorWord(text);
  bool opensMacro = word == "macro" || word == "imacro" || word == "rmacro" || word == "irmacro";
  bool closesMacro = word == "endmacro" || word == "endm";
  // Markers inside a macro's body would be applied at every use of it by
  // YASM; the lines after a block the preprocessor may skip or repeat are
  // numbered afresh.
  m.resyncAfter = closesMacro || word == "else" || word.compare(0, 4, "elif") == 0 ||
                  word == "endif" || word == "endrep";
  if (m.macroDepth > 0 || m.midLine) {
    if (opensMacro) ++m.macroDepth;
    if (closesMacro && m.macroDepth > 0) --m.macroDepth;
    m.synced = false;
    return;
  }
  if (opensMacro) ++m.macroDepth;
  if (single) {
    if (!m.synced || m.next != lineNumber) writeMarker(expansion, lineNumber - 1, 1);
    m.synced = true;
    m.next = lineNumber + 1;
  } else {
    writeMarker(expansion, lineNumber, 0);
    m.synced = false;
  }
}

void noteMarkedLineWritten(Expansion& expansion, bool endsLine) {
  MarkerState& m = expansion.markers;
  m.midLine = !endsLine;
  if (m.resyncAfter || m.macroDepth > 0) m.synced = false;
}
