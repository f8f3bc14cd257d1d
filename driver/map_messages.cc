#include "driver/map_messages.h"

#include <vector>

namespace {

char lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool sameLetters(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// Bytes that end a file name on its left: blanks, and the quotes and
// brackets messages put around names.
bool isBreak(char c) {
  switch (c) {
    case ' ':
    case '\t':
    case '"':
    case '\'':
    case '`':
    case '<':
    case '>':
    case '|':
    case '(':
    case '[':
    case '{':
    case ',':
    case ';':
    case '=':
      return true;
    default:
      return false;
  }
}

// Bytes that may stand right before NAME.ASM's last component: the end of a
// directory part, or of a drive (D:PROG.ASM).
bool endsDirectory(char c) {
  return c == '/' || c == '\\' || c == ':';
}

// A location's line number: where its digits are in the line, and where the
// location's form ends after them.
struct Number {
  size_t digits = 0;  // the first digit
  size_t end = 0;     // past the last digit
  bool found = false;
};

size_t digitsFrom(std::string_view line, size_t at) {
  size_t end = at;
  while (end < line.size() && isDigit(line[end])) ++end;
  return end;
}

// The number of a location whose file name ends at `at`, in one of the
// three forms.
Number numberAfter(std::string_view line, size_t at) {
  Number n;
  std::string_view rest = line.substr(at);
  size_t open = 0;
  char close = 0;
  if (rest.substr(0, 2) == " [") {  // fasm: [N] then ':' or a macro's name
    open = 2;
    close = ']';
  } else if (rest.substr(0, 1) == "(") {  // the MASM family
    open = 1;
    close = ')';
  } else if (rest.substr(0, 1) == ":") {  // GNU
    open = 1;
    close = ':';
  } else {
    return n;
  }
  size_t end = digitsFrom(line, at + open);
  if (end == at + open || end == line.size() || line[end] != close) return n;
  if (close == ']' && (end + 1 == line.size() || (line[end + 1] != ':' && line[end + 1] != ' ')))
    return n;
  n.digits = at + open;
  n.end = end;
  n.found = true;
  return n;
}

uint64_t lineNumber(std::string_view digits) {
  if (digits.size() > 18) return 0;  // no file has so many lines
  uint64_t n = 0;
  for (char d : digits) n = n * 10 + static_cast<uint64_t>(d - '0');
  return n;
}

// Where the spelled file of a location whose last component starts at
// `name` begins (not before `floor`), or npos when it is not NAME.ASM.
size_t ourFileStart(const MessageMap& map, std::string_view line, size_t floor, size_t name,
                    size_t nameEnd) {
  size_t nearest = name;
  while (nearest > floor && !isBreak(line[nearest - 1])) --nearest;
  // The starts to try: the nearest, then each further one after a break.
  for (size_t start = nearest;;) {
    switch (map.judge(map.context, line.substr(start, nameEnd - start))) {
      case FileVerdict::Ours:
        return start;
      case FileVerdict::Other:
        return std::string_view::npos;
      case FileVerdict::Absent:
        break;
    }
    // The next start to the left: past the breaks before this one, back to
    // the break before the word there.
    size_t s = start;
    while (s > floor && isBreak(line[s - 1])) --s;
    if (s == floor) break;
    while (s > floor && !isBreak(line[s - 1])) --s;
    start = s;
  }
  return nearest;  // named no file here: another machine's spelling
}

}  // namespace

void mapMessageLine(const MessageMap& map, std::string_view line, std::string& out) {
  const std::string_view name = map.outputFile;
  size_t copied = 0;  // line[0, copied) is in out
  if (!name.empty() && line.size() >= name.size()) {
    for (size_t at = 0; at + name.size() <= line.size(); ++at) {
      if (lower(line[at]) != lower(name[0]) || !sameLetters(line.substr(at, name.size()), name))
        continue;
      if (at > 0 && !endsDirectory(line[at - 1]) && !isBreak(line[at - 1])) continue;
      size_t nameEnd = at + name.size();
      Number number = numberAfter(line, nameEnd);
      if (!number.found) continue;
      size_t start = ourFileStart(map, line, copied, at, nameEnd);
      if (start == std::string_view::npos) continue;
      std::string_view digits = line.substr(number.digits, number.end - number.digits);
      int64_t source = map.sourceLine(map.context, lineNumber(digits), digits);
      if (source <= 0) continue;
      out.append(line.data() + copied, start - copied);
      if (map.sameDirectory) {
        out.append(line.data() + start, at - start);  // the directory part as spelled
        out += map.sourceFile;
      } else {
        out += map.sourcePath;
      }
      out.append(line.data() + nameEnd, number.digits - nameEnd);
      out += std::to_string(source);
      copied = number.end;
      at = number.end - 1;
    }
  }
  out.append(line.data() + copied, line.size() - copied);
}
