/*
 * Holds the run's line and problem counts and writes messages to shared streams. Each reportError
 * call raises errorCount, so reportOpenStructures must run before exitStatus for open structures
 * to count.
 */
#include "driver/diagnostics.h"

#include "driver/writer.h"
#include "expand/expand.h"

int64_t lineNumber = 0;
int64_t errorCount = 0;

void reportError(std::string_view message) {
  writeFormatted(errorStream, "\n\r%d: %s", {lineNumber, message});
  ++errorCount;
}

void showUsage() {
  writeText(errorStream, "VORKA [file]\n\trewrites [file].A with structures expanded");
}

int cantOpen(std::string_view name) {
  writeFormatted(errorStream, "Can't open %s", {name});
  return 1;
}

int cantRead(std::string_view name) {
  writeFormatted(errorStream, "Can't read %s", {name});
  return 1;
}

int cantWrite(std::string_view name) {
  writeFormatted(errorStream, "Can't write %s", {name});
  return 1;
}

void reportOpenStructures() {
  while (nestStack.level != 0) {
    const NestEntry& top = topEntry();
    reportError("");
    writeFormatted(standardOutput, "Open %s at nest level %d. ",
                   {nestName(top.kind), nestStack.level});
    writeFormatted(standardOutput, "Expecting to write jump target _e%d: or _f%d:",
                   {top.structureLabel, top.structureLabel});
    // The loop ends only once this brings nestStack.level to 0; it follows the last use of top.
    closeStructure();
  }
}

int exitStatus() {
  // POSIX keeps only the low 8 bits of a status, so 256 problems would otherwise read as 0.
  return errorCount > 255 ? 255 : static_cast<int>(errorCount);
}
