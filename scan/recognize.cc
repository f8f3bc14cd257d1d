#include "scan/scan.h"

LineFields lineFields;

namespace {

struct Keyword {
  std::string_view text;
  DirectiveCode code;
};

// No text can match two of these, since each must be followed by a blank.
constexpr Keyword kKeywords[] = {
    {".IF", kIf},          {".ELSEIF", kElseIf},   {".ELSE", kElse},       {".ENDIF", kEndIf},
    {".WHILE", kLoopOpen}, {".REPEAT", kLoopOpen}, {".LOOP", kLoopOpen},   {".BREAK", kBreak},
    {".CNTNU", kContinue}, {".WEND", kLoopClose},  {".UNTIL", kLoopClose}, {".LEND", kLoopClose},
    {".SWITCH", kSwitch},  {".CASE", kCase},       {".DEFAULT", kDefault}, {".SWEND", kSwitchEnd},
};

size_t skipBlanks(std::string_view text, size_t i) {
  while (i < text.size() && isBlank(static_cast<unsigned char>(text[i]))) ++i;
  return i;
}

// Index of the first `stop` byte at or after i outside quotes, or text.size().
// A quote with no partner later on runs to the end of the text.
size_t scanOperand(std::string_view text, size_t i, char stop) {
  while (i < text.size()) {
    char c = text[i];
    if (c == stop) return i;
    if (c == '\'' || c == '"') {
      size_t close = text.find(c, i + 1);
      if (close == std::string_view::npos) return text.size();
      i = close;
    }
    ++i;
  }
  return i;
}

}  // namespace

bool matchKeyword(std::string_view text, std::string_view keyword) {
  size_t i = skipBlanks(text, 0);
  return text.size() - i > keyword.size() && text.compare(i, keyword.size(), keyword) == 0 &&
         isBlank(static_cast<unsigned char>(text[i + keyword.size()]));
}

DirectiveCode recognizeDirective(std::string_view line) {
  size_t start = skipBlanks(line, 0);
  if (start == line.size() || line[start] != '.') return kOrdinaryLine;
  // Every keyword is letters after the dot and must be followed by a blank, so
  // the run of letters must equal a keyword exactly and be followed by a blank.
  size_t wordEnd = start + 1;
  while (wordEnd < line.size() && isLetter(static_cast<unsigned char>(line[wordEnd]))) ++wordEnd;
  if (wordEnd == line.size() || !isBlank(static_cast<unsigned char>(line[wordEnd])))
    return kOrdinaryLine;
  std::string_view word = line.substr(start, wordEnd - start);
  const Keyword* keyword = nullptr;
  for (const Keyword& k : kKeywords) {
    if (k.text.size() == word.size() && k.text[1] == word[1] && k.text == word) {
      keyword = &k;
      break;
    }
  }
  if (!keyword) return kOrdinaryLine;
  std::string_view text = line.substr(start);

  lineFields.indent = line.substr(0, start);
  lineFields.instruction = {};
  lineFields.condition = {};
  size_t from = skipBlanks(text, keyword->text.size());
  std::string_view operand = text.substr(from);
  if (!operand.empty() && operand.back() == '\n') operand.remove_suffix(1);
  if (operand.empty() || operand[0] == ';') return keyword->code;

  size_t stop;
  if (operand[0] == '<') {
    stop = scanOperand(operand, 1, '>');
    lineFields.instruction = operand.substr(1, stop - 1);
  } else {
    stop = scanOperand(operand, 0, ',');
    lineFields.instruction = operand.substr(0, stop);
  }
  // The condition follows the first comma from here on, quotes or not.
  size_t comma = operand.find(',', stop);
  if (comma == std::string_view::npos) return keyword->code;
  size_t end = comma + 1;
  while (end < operand.size() && isLetter(static_cast<unsigned char>(operand[end]))) ++end;
  lineFields.condition = operand.substr(comma + 1, end - comma - 1);
  return keyword->code;
}
