// libFuzzer entry: a whole in-memory run on arbitrary bytes, then the things
// that hold for every run whatever the source holds. Any breach aborts, so the
// fuzzer keeps the input that caused it.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "driver/driver.h"

namespace {

constexpr unsigned char kEndMark = 26;  // ^Z

void require(bool holds, const char* what) {
  if (!holds) {
    fprintf(stderr, "invariant broken: %s\n", what);
    abort();
  }
}

// The bytes the reader takes before the input ends: lines end at a line
// feed (kept) or a ^Z (consumed), and a line that keeps nothing but
// carriage returns ends the input.
std::string_view consumedPrefix(std::string_view in) {
  size_t pos = 0;
  while (pos < in.size()) {
    size_t i = pos;
    size_t kept = 0;
    bool stop = false;
    while (i < in.size() && !stop) {
      unsigned char c = static_cast<unsigned char>(in[i++]);
      if (c == kEndMark) break;
      if (c == '\r') continue;
      ++kept;
      stop = c == '\n';
    }
    if (kept == 0) break;
    pos = i;
  }
  return in.substr(0, pos);
}

// Every line feed comes after a carriage return, as the writer promises for
// all three streams.
bool lineFeedsHaveReturns(std::string_view s) {
  for (size_t i = 0; i < s.size(); ++i)
    if (s[i] == '\n' && (i == 0 || s[i - 1] != '\r')) return false;
  return true;
}

// The output file never holds a carriage return of its own: the reader drops
// those of the source, so each one is the writer's, before a line feed.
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

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view source(reinterpret_cast<const char*>(data), size);
  MemoryRun run = runOnText(source);

  require(run.status >= 0 && run.status <= 255, "status in 0..255");
  require(lineFeedsHaveReturns(run.output), "output: CR before every LF");
  require(lineFeedsHaveReturns(run.standardOutput), "standard output: CR before every LF");
  require(lineFeedsHaveReturns(run.errorStream), "error stream: CR before every LF");
  require(returnsOnlyBeforeLineFeeds(run.output), "output: no stray CR");

  // Each problem report starts on a fresh console line with "\n\r"; the
  // status is their number, held at 255.
  size_t reports = countOf(run.errorStream, "\r\n\r");
  require(static_cast<size_t>(run.status) == (reports > 255 ? 255 : reports),
          "status counts the problem reports");
  require(run.standardOutput.size() >= 2 &&
              std::string_view(run.standardOutput).substr(run.standardOutput.size() - 2) == "\r\n",
          "standard output ends with a line end");

  // Nothing read is lost: each line is copied, echoed or split, never cut, so
  // every byte taken (but the dropped CRs and ^Z marks) is in the output.
  size_t inCount[256] = {};
  size_t outCount[256] = {};
  for (unsigned char c : consumedPrefix(source)) ++inCount[c];
  for (unsigned char c : run.output) ++outCount[c];
  for (int c = 0; c < 256; ++c) {
    if (c == '\r' || c == kEndMark) continue;
    require(outCount[c] >= inCount[c], "every byte read reaches the output");
  }

  // A run leaves nothing behind that changes the next one.
  MemoryRun again = runOnText(source);
  require(again.output == run.output && again.errorStream == run.errorStream &&
              again.standardOutput == run.standardOutput && again.status == run.status,
          "runs are repeatable");
  return 0;
}
