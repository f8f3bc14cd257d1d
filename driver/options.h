// The command line: vorka [OPTION]... NAME...
#ifndef VORKA_DRIVER_OPTIONS_H_
#define VORKA_DRIVER_OPTIONS_H_

#include <string>
#include <string_view>
#include <vector>

#include "expand/expand.h"
#include "text/sink.h"

struct CommandLine {
  enum class Action { Expand, Usage, Help, Version, Wrong };
  Action action = Action::Expand;
  std::string wrong;  // for Wrong: what is wrong, one line
  std::vector<std::string> names;
  std::string outputName;  // -o: one name only
  bool quiet = false;
  ExpansionOptions expansion;
  bool nasmLabels = false;  // --nasm-labels: ..@ labels with a per-file prefix
  std::string labelPrefix;  // --label-prefix: that prefix, given
  // --map-messages: an assembler's messages, NAME.ASM's locations made NAME.A's
  bool mapMessages = false;
};

// Options before names; "--" ends them; "-" is a name (standard input).
CommandLine parseCommandLine(int argc, char** argv);

// The help and version texts, with bare line feeds: they are read at a shell.
void showHelp(Sink& standardOutput);
void showVersion(Sink& standardOutput);
// "vorka: <what>" and a pointer to --help, for a command line that cannot be
// carried out (status 2).
void showWrongUsage(Sink& errorStream, std::string_view what);

#endif  // VORKA_DRIVER_OPTIONS_H_
