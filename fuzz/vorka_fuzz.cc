// libFuzzer entry: a whole in-memory run on arbitrary bytes, then the things
// that hold for every run whatever the source holds. Any breach aborts, so the
// fuzzer keeps the input that caused it.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "driver/driver.h"
#include "tests/support/reference.h"

namespace {

void require(bool holds, const char* what) {
  if (!holds) {
    fprintf(stderr, "invariant broken: %s\n", what);
    abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view source(reinterpret_cast<const char*>(data), size);
  MemoryRun run = runOnText(source);

  std::string broken =
      brokenRunRule(source, {run.output, run.standardOutput, run.errorStream, run.status});
  require(broken.empty(), broken.c_str());

  // A run leaves nothing behind that changes the next one.
  MemoryRun again = runOnText(source);
  require(again.output == run.output && again.errorStream == run.errorStream &&
              again.standardOutput == run.standardOutput && again.status == run.status,
          "runs are repeatable");
  return 0;
}
