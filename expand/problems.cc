#include "expand/expand.h"
#include "text/format.h"

namespace {

constexpr Template kProblem = "\n\r%d: %s";
constexpr Template kOpenStructure = "Open %s at nest level %d. ";
constexpr Template kExpectedTargets = "Expecting to write jump target _e%d: or _f%d:";

}  // namespace

void reportError(Expansion& x, std::string_view message) {
  writeFormatted<kProblem>(*x.errors, x.lineNumber, message);
  ++x.errorCount;
  // Said at once: a run that is killed or stalls later keeps what it found.
  flushSink(*x.errors);
}

void reportOpenStructures(Expansion& x) {
  while (x.stack.level != 0) {
    const NestEntry& top = topEntry(x.stack);
    reportError(x, "");
    writeFormatted<kOpenStructure>(*x.report, nestName(top.kind), x.stack.level);
    writeFormatted<kExpectedTargets>(*x.report, top.structureLabel, top.structureLabel);
    closeStructure(x.stack);
  }
}

int exitStatus(const Expansion& x) {
  return x.errorCount > 255 ? 255 : static_cast<int>(x.errorCount);
}
