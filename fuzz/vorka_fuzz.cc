// libFuzzer entry: a whole in-memory run on arbitrary bytes, then the things
// that hold for every run whatever the source holds. Any breach aborts, so the
// fuzzer keeps the input that caused it.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "driver/driver.h"
#include "expand/expand_text.h"
#include "tests/support/reference.h"

namespace {

void require(bool holds, const char* what) {
  if (!holds) {
    fprintf(stderr, "invariant broken: %s\n", what);
    abort();
  }
}

// The first four bytes choose how the rest reaches the reader: the size of
// its buffer (64 to 1084 bytes) and three read sizes taken in turn, so that
// line ends, carriage returns, ^Z marks and long lines fall on every
// boundary of the buffer and of the reads; the line ends are found by one of
// the twins the machine runs (plain, SSE2, AVX2). However the bytes arrive,
// the run must be the one made from the whole text at once.
TextFeed feedFrom(const uint8_t* data) {
  TextFeed feed;
  feed.blockSize = 64 + 4 * static_cast<size_t>(data[0]);
  for (int i = 1; i < 4; ++i) feed.reads.push_back(1 + data[i]);
  const Vectors twins[] = {Vectors::Plain, Vectors::Sse2, Vectors::Avx2};
  Vectors twin = twins[data[0] % 3];
  if (canUse(twin)) feed.vectors = twin;
  return feed;
}

bool sameRun(const MemoryRun& a, const MemoryRun& b) {
  return a.output == b.output && a.errorStream == b.errorStream &&
         a.standardOutput == b.standardOutput && a.status == b.status;
}

// Under -W the output is the plain run's, and every warning marks a part of
// its own line and fixes a part of it: columns within the line as vorka reads
// it (never longer than its bytes less their carriage returns), at a line
// the source has or the one after its last. A ^Z ends a line, as a line feed
// does.
void checkWarnings(std::string_view source, const MemoryRun& run) {
  TextOptions options;
  options.expansion.warnings = true;
  TextExpansion warned = expandText(source, options);
  require(warned.output == run.output, "warnings change no output");
  std::vector<size_t> lengths;
  size_t length = 0;
  for (char c : source) {
    if (c == '\n' || c == 26) {  // a ^Z ends its line too
      lengths.push_back(length);
      length = 0;
    } else if (c != '\r') {
      ++length;
    }
  }
  lengths.push_back(length);
  for (const Diagnostic& d : warned.diagnostics) {
    if (d.severity != Severity::Warning) continue;
    require(d.line >= 1 && static_cast<size_t>(d.line) <= lengths.size() + 1,
            "a warning is at a line of the source");
    size_t most = static_cast<size_t>(d.line) <= lengths.size() ? lengths[d.line - 1] : 0;
    require(d.begin <= d.end && d.end <= most, "a warning marks a part of its line");
    require(!d.message.empty() && d.message.find('\n') == std::string::npos,
            "a warning is one line");
    if (d.hasFix)
      require(d.fix.begin <= d.fix.end && d.fix.end <= most, "a fix rewrites a part of its line");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  TextFeed feed = feedFrom(data);
  std::string_view source(reinterpret_cast<const char*>(data) + 4, size - 4);
  MemoryRun run = runOnText(source);

  std::string broken =
      brokenRunRule(source, {run.output, run.standardOutput, run.errorStream, run.status});
  require(broken.empty(), broken.c_str());

  require(sameRun(runOnText(source, feed), run), "reads of any size give the same run");
  checkWarnings(source, run);
  // A run leaves nothing behind that changes the next one.
  require(sameRun(runOnText(source), run), "runs are repeatable");
  return 0;
}
