/*
 * Writes the driver's fixed messages to the sink it is given. The three file failures share one
 * signature, so runJob can hand cantRead or cantWrite to failed() as the message to say.
 */
#include "driver/console.h"

#include "text/format.h"

namespace {

constexpr Template kCantOpen = "Can't open %s";
constexpr Template kCantRead = "Can't read %s";
constexpr Template kCantWrite = "Can't write %s";
// Starts with the line feed that cantOpen leaves out, so the hint gets its own line.
constexpr Template kWithoutSuffix = "\n(the name is given without .A or .ASM: vorka %s)";

}  // namespace

void showUsage(Sink& errorStream) {
  writeText(errorStream, "VORKA [file]\n\trewrites [file].A with structures expanded");
}

int cantOpen(Sink& errorStream, std::string_view name) {
  writeFormatted<kCantOpen>(errorStream, name);
  return 1;
}

int cantRead(Sink& errorStream, std::string_view name) {
  writeFormatted<kCantRead>(errorStream, name);
  return 1;
}

int cantWrite(Sink& errorStream, std::string_view name) {
  writeFormatted<kCantWrite>(errorStream, name);
  return 1;
}

void hintNameWithoutSuffix(Sink& errorStream, std::string_view base) {
  writeFormatted<kWithoutSuffix>(errorStream, base);
}
