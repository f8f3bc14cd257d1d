#include "driver/options.h"

#include "text/sink.h"

namespace {

// These texts end their lines with a bare line feed, unlike everything else
// vorka writes: they are read by people at a Unix shell and by scripts such
// as `$(vorka --version)`, where a carriage return would be a stray byte.
constexpr std::string_view kHelp =
    "Usage: vorka NAME\n"
    "       vorka --help | -h | --version\n"
    "Reads NAME.A and writes NAME.ASM: each structured directive becomes a\n"
    "comment line followed by labels, compares and jumps; other lines pass\n"
    "through unchanged. A file base that looks like an option: vorka ./-h\n"
    "\n"
    "Directives (op: an instruction or <instruction>; cc: a condition code):\n"
    "  .IF op,cc .ELSEIF op,cc .ELSE .ENDIF    run a branch when cc holds\n"
    "  .WHILE op,cc  .REPEAT  .LOOP           open a loop; leave when cc fails\n"
    "  .WEND  .UNTIL op,cc  .LEND             close it; leave when cc holds\n"
    "  .BREAK op,cc                           leave the innermost loop or switch\n"
    "  .CNTNU op,cc                           go to the top of the innermost loop\n"
    "  .SWITCH op .CASE value .DEFAULT .SWEND compare op with each value in turn\n"
    "\n"
    "Exit status: the number of problems reported (at most 255); 1 when a file\n"
    "cannot be opened, read or written. See vorka(1).\n";

constexpr std::string_view kVersion = "vorka " VORKA_VERSION "\n";

}  // namespace

bool showOptionText(Sink& standardOutput, std::string_view argument) {
  std::string_view text;
  if (argument == "--help" || argument == "-h")
    text = kHelp;
  else if (argument == "--version")
    text = kVersion;
  else
    return false;
  appendBytes(standardOutput, text.data(), text.size());
  return true;
}
