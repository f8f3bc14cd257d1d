#include "tests/support/reference.h"

#include <cstddef>

namespace {

constexpr unsigned char kEndMark = 26;  // ^Z

// Takes one line from input at pos the plain way; false when it keeps
// nothing, which ends the input.
bool takeReferenceLine(std::string_view input, size_t& pos, std::string* line) {
  size_t kept = 0;
  while (pos < input.size()) {
    unsigned char c = static_cast<unsigned char>(input[pos++]);
    if (c == kEndMark) break;
    if (c == '\r') continue;
    ++kept;
    if (line) *line += static_cast<char>(c);
    if (c == '\n') break;
  }
  return kept > 0;
}

bool lineFeedsHaveReturns(std::string_view s) {
  for (size_t i = 0; i < s.size(); ++i)
    if (s[i] == '\n' && (i == 0 || s[i - 1] != '\r')) return false;
  return true;
}

bool returnsOnlyBeforeLineFeeds(std::string_view s) {
  for (size_t i = 0; i < s.size(); ++i)
    if (s[i] == '\r' && (i + 1 == s.size() || s[i + 1] != '\n')) return false;
  return true;
}

size_t countOf(std::string_view s, std::string_view what) {
  size_t n = 0;
  for (size_t at = s.find(what); at != std::string_view::npos; at = s.find(what, at + 1)) ++n;
  return n;
}

}  // namespace

std::vector<std::string> referenceLines(std::string_view input) {
  std::vector<std::string> lines;
  size_t pos = 0;
  for (;;) {
    std::string line;
    if (!takeReferenceLine(input, pos, &line)) break;
    lines.push_back(line);
  }
  return lines;
}

std::string_view consumedPrefix(std::string_view input) {
  size_t pos = 0;
  for (;;) {
    size_t before = pos;
    if (!takeReferenceLine(input, pos, nullptr)) return input.substr(0, before);
  }
}

std::string brokenRunRule(std::string_view source, const RunResult& run) {
  if (run.status < 0 || run.status > 255) return "status in 0..255";
  if (!lineFeedsHaveReturns(run.output)) return "output: CR before every LF";
  if (!lineFeedsHaveReturns(run.standardOutput)) return "standard output: CR before every LF";
  if (!lineFeedsHaveReturns(run.errorStream)) return "error stream: CR before every LF";
  if (!returnsOnlyBeforeLineFeeds(run.output)) return "output: no stray CR";
  // Each problem report starts on a fresh console line with "\n\r".
  size_t reports = countOf(run.errorStream, "\r\n\r");
  if (static_cast<size_t>(run.status) != (reports > 255 ? 255 : reports))
    return "status counts the problem reports";
  std::string_view out = run.standardOutput;
  if (out.size() < 2 || out.substr(out.size() - 2) != "\r\n")
    return "standard output ends with a line end";
  // Nothing read is lost: each line is copied, echoed or split, never cut, so
  // every byte taken (but the dropped CRs and ^Z marks) is in the output.
  size_t inCount[256] = {}, outCount[256] = {};
  for (unsigned char c : consumedPrefix(source)) ++inCount[c];
  for (unsigned char c : run.output) ++outCount[c];
  for (int c = 0; c < 256; ++c) {
    if (c == '\r' || c == kEndMark) continue;
    if (outCount[c] < inCount[c]) return "every byte read reaches the output";
  }
  return "";
}
