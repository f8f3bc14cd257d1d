/*
 * Builds an Outline in one pass over the lines of a source. Each line is split into label and
 * rest, and a recognized directive is matched against a stack of open structures to find the one
 * it belongs to. Directives, structures and labels refer to one another by index, which stays
 * valid while the vectors grow. The pass also fills a table by line, which directiveOn reads.
 */
#include "lsp/outline.h"

#include "text/line_reader.h"

namespace {

std::string_view trimmedLine(std::string_view s) {
  while (!s.empty() && isBlank(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

}  // namespace

Outline outlineOf(std::string_view text) {
  Outline o;
  std::vector<int> open;  // structures, innermost last
  LineReader reader;
  openReaderOnText(reader, text);
  int64_t lineNumber = 0;
  for (;;) {
    std::string_view line = readLine(reader);
    // A null data pointer marks the end, not an empty view, so blank lines are still counted.
    if (!line.data()) break;
    ++lineNumber;
    // Every line read gets an entry, directive or not, so that line n stays at index n - 1.
    o.directiveOnLine.push_back(-1);
    LabelSplit label = splitLabel(line);
    if (label.ownLine()) {
      OutlineLabel l;
      l.line = lineNumber;
      l.begin = 0;
      l.end = label.wordEnd;
      l.name = std::string(line.substr(0, label.wordEnd));
      int index = static_cast<int>(o.labels.size());
      o.labels.push_back(std::move(l));
      (open.empty() ? o.topLabels : o.structures[open.back()].labels).push_back(index);
      if (restIsEqu(line.substr(label.restBegin))) continue;
    }
    // As the expansion splits it: a bare leading word runs on into the
    // rest, which may still be a directive.
    LineFields fields;
    std::string_view rest = line.substr(label.restBegin);
    DirectiveCode code = recognizeDirective(rest, &fields);
    if (code == kOrdinaryLine) continue;
    OutlineDirective d;
    d.line = lineNumber;
    d.code = code;
    // indent is a view into line, so the pointer difference is the dot's column: 5 for "top:
    // .ENDIF", with the keyword ending at 11.
    const char* dot = fields.indent.data() + fields.indent.size();
    d.begin = static_cast<size_t>(dot - line.data());
    d.end = d.begin + 1;
    while (d.end < line.size() && line[d.end] >= 'A' && line[d.end] <= 'Z') ++d.end;
    d.text = std::string(trimmedLine(line.substr(d.begin)));
    // The index d will have once it is pushed at the end of the loop body; nothing may be added to
    // directives before that.
    int index = static_cast<int>(o.directives.size());
    o.directiveOnLine.back() = index;

    // An .IF in between is passed over, so a .BREAK inside an .IF inside a loop finds the loop.
    // With loopsOnly, switches are passed over too.
    auto innermost = [&](bool loopsOnly) {
      for (size_t k = open.size(); k-- > 0;) {
        NestKind kind = o.structures[open[k]].kind;
        if (kind == NestLoop || (!loopsOnly && kind == NestSwitch)) return open[k];
      }
      return -1;
    };
    // Branches and closers count only for the innermost structure. On a mismatch the directive
    // keeps structure -1 and the stack stays as it was.
    auto topIs = [&](NestKind kind) {
      return !open.empty() && o.structures[open.back()].kind == kind;
    };
    switch (code) {
      case kIf:
      case kLoopOpen:
      case kSwitch: {
        OutlineStructure s;
        s.kind = code == kIf ? NestIf : code == kLoopOpen ? NestLoop : NestSwitch;
        s.opener = index;
        s.parent = open.empty() ? -1 : open.back();
        int si = static_cast<int>(o.structures.size());
        (open.empty() ? o.topStructures : o.structures[open.back()].children).push_back(si);
        o.structures.push_back(std::move(s));
        open.push_back(si);
        d.structure = si;
        break;
      }
      case kElseIf:
      case kElse:
      case kCase:
      case kDefault:
        if (topIs(code == kElseIf || code == kElse ? NestIf : NestSwitch)) {
          d.structure = open.back();
          o.structures[open.back()].branches.push_back(index);
        }
        break;
      case kBreak:
      case kContinue:
        d.structure = innermost(code == kContinue);
        if (d.structure >= 0) o.structures[d.structure].jumps.push_back(index);
        break;
      case kEndIf:
      case kLoopClose:
      case kSwitchEnd:
        if (topIs(code == kEndIf ? NestIf : code == kLoopClose ? NestLoop : NestSwitch)) {
          d.structure = open.back();
          o.structures[open.back()].closer = index;
          open.pop_back();
        }
        break;
      case kOrdinaryLine:
        break;
    }
    o.directives.push_back(std::move(d));
  }
  releaseReader(reader);
  return o;
}

const OutlineDirective* directiveOn(const Outline& o, int64_t line) {
  if (line < 1 || static_cast<size_t>(line) > o.directiveOnLine.size()) return nullptr;
  int index = o.directiveOnLine[static_cast<size_t>(line - 1)];
  return index < 0 ? nullptr : &o.directives[static_cast<size_t>(index)];
}
