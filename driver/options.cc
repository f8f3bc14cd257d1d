/*
 * Turns the argument list into one CommandLine value and writes the help, version and wrong-usage
 * texts. The parser prints nothing and opens no file: it returns an action, and for a bad line the
 * words to report, so the caller decides which text goes to which sink. Arguments are taken left
 * to right and the first error ends the parse. Rules that join several arguments, such as -o with
 * one name, are checked after the last one, since options come before the names they depend on.
 */
#include "driver/options.h"

#include "text/sink.h"

namespace {

// These texts end their lines with a bare line feed, unlike everything else
// vorka writes: they are read by people at a Unix shell and by scripts such
// as `$(vorka --version)`, where a carriage return would be a stray byte.
constexpr std::string_view kHelp =
    "Usage: vorka [OPTION]... NAME...\n"
    "Reads NAME.A and writes NAME.ASM: each structured directive becomes a\n"
    "comment line followed by labels, compares and jumps; other lines pass\n"
    "through unchanged. NAME may also be the source itself (x.A), or - for\n"
    "standard input to standard output. A name that looks like an option:\n"
    "vorka ./-h, or vorka -- -h.\n"
    "\n"
    "Options:\n"
    "  -o FILE            write the output to FILE (one NAME only)\n"
    "  -q, --quiet        nothing on the console when there is nothing to report\n"
    "  --messages=gnu     problems as FILE:LINE: error: TEXT, for editors and make\n"
    "  --messages=classic problems as LINE: TEXT, with the line count (the default)\n"
    "  -W                 warn about lines that are probably not what was meant\n"
    "  -Werror            warn, and count warnings as problems\n"
    "  --line-markers     %line lines, so NASM and YASM report FILE.A's lines\n"
    "  --nasm-labels      ..@ labels with a per-file prefix, for NASM\n"
    "  --label-prefix=P   the same, with the prefix P\n"
    "  --threads=N        accepted (N from 0 to 16) and without effect: a run\n"
    "                     reads, expands and writes on one thread\n"
    "  --lsp              serve the Language Server Protocol on standard input\n"
    "                     and output, for editors (no other argument)\n"
    "  --map-messages     ASSEMBLER 2>&1 | vorka [OPTION]... --map-messages NAME\n"
    "                     copies the messages, each NAME.ASM location made the\n"
    "                     NAME.A line it came from (give the expansion's options)\n"
    "  -h, --help         this text\n"
    "  --version          the version and licence\n"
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
    "cannot be opened, read or written; 2 for a command line that is wrong.\n"
    "Several names: the highest status of their runs. See vorka(1).\n";

// VORKA_VERSION has to be a macro for a string literal, because it is joined to its neighbours at
// compile time.
constexpr std::string_view kVersion =
    "vorka " VORKA_VERSION
    "\n"
    "Copyright (C) 2026 The vorka developers.\n"
    "License MIT: <https://opensource.org/licenses/MIT>.\n"
    "This is free software: you are free to change and redistribute it.\n"
    "There is NO WARRANTY, to the extent permitted by law.\n";

bool startsWith(std::string_view text, std::string_view start) {
  // substr cuts at the end of the text, so a text shorter than start compares unequal and nothing
  // is read past it.
  return text.substr(0, start.size()) == start;
}

// What an assembler takes in a label: the prefix is written into every
// generated one.
bool isLabelPrefix(std::string_view prefix) {
  // Plain ranges rather than isalnum: the answer does not depend on the locale, and bytes above
  // 127 are refused.
  for (char c : prefix) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '_' || c == '$' || c == '#' || c == '@' || c == '~' || c == '.' || c == '?';
    if (!ok) return false;
  }
  // An empty prefix passes the loop untouched, so `--label-prefix=` is refused here.
  return !prefix.empty();
}

// Starts from a fresh CommandLine, so options read before the error are dropped.
CommandLine wrong(std::string what) {
  CommandLine c;
  c.action = CommandLine::Action::Wrong;
  c.wrong = std::move(what);
  return c;
}

}  // namespace

CommandLine parseCommandLine(int argc, char** argv) {
  CommandLine c;
  if (argc < 2) {
    c.action = CommandLine::Action::Usage;
    return c;
  }
  int i = 1;
  for (; i < argc; ++i) {
    std::string_view a = argv[i];
    if (a == "--") {
      // Steps over the "--" itself, so that the names start at the argument after it.
      ++i;
      break;
    }
    // The size test comes first because an empty argument has no a[0]; such an argument counts as
    // a name too.
    if (a.size() < 2 || a[0] != '-') break;  // a name, "-" among them
    if (a == "-h" || a == "--help") {
      // Returns at once: `--help -x` shows the help, while `-x --help` is wrong because -x is met
      // first.
      c.action = CommandLine::Action::Help;
      return c;
    }
    if (a == "--version") {
      c.action = CommandLine::Action::Version;
      return c;
    }
    if (a == "-o") {
      // The next argument is taken whatever it looks like: `-o -q x` writes to a file called -q.
      // The end of the list is tested before that argument is read.
      if (i + 1 == argc || argv[i + 1][0] == '\0') return wrong("option '-o' needs a file name");
      c.outputName = argv[++i];
    } else if (startsWith(a, "--output=")) {
      c.outputName = std::string(a.substr(9));
      if (c.outputName.empty()) return wrong("option '--output' needs a file name");
    } else if (a == "-q" || a == "--quiet") {
      c.quiet = true;
    } else if (a == "--messages=gnu") {
      c.expansion.messages = MessageStyle::Gnu;
    } else if (a == "--messages=classic") {
      c.expansion.messages = MessageStyle::Classic;
    } else if (startsWith(a, "--messages=")) {
      // Reached only after both exact spellings have failed, so this test must stay below them.
      return wrong("--messages takes gnu or classic");
    } else if (a == "-W" || a == "--warnings") {
      c.expansion.warnings = true;
    } else if (a == "-Werror") {
      // A later -W does not undo this: it sets warnings and leaves warningsAreErrors alone.
      c.expansion.warnings = c.expansion.warningsAreErrors = true;
    } else if (a == "--line-markers") {
      c.expansion.lineMarkers = true;
    } else if (a == "--no-line-markers") {
      c.expansion.lineMarkers = false;
    } else if (a == "--nasm-labels") {
      c.nasmLabels = true;
    } else if (startsWith(a, "--label-prefix=")) {
      // A prefix implies the labels, so --nasm-labels need not be given as well, before or after.
      c.nasmLabels = true;
      c.labelPrefix = std::string(a.substr(15));
      if (!isLabelPrefix(c.labelPrefix))
        return wrong("--label-prefix takes letters, digits and _ $ # @ ~ . ? (one at least)");
    } else if (a == "--map-messages") {
      c.mapMessages = true;
    } else if (startsWith(a, "--threads=")) {
      std::string_view n = a.substr(10);
      int threads = 0;
      // One or two characters, digits only: "16" gives 1 * 10 + 6 = 16 and passes, "17" is too
      // large, and "016" is refused for its length.
      bool ok = !n.empty() && n.size() <= 2;
      for (char d : n) {
        ok = ok && d >= '0' && d <= '9';
        threads = threads * 10 + (d - '0');
      }
      // Scripts pass it; a run takes one thread whatever it says.
      if (!ok || threads > 16) return wrong("--threads takes a number from 0 to 16");
    } else if (a == "--lsp") {
      // Refused even as the only argument, so serving has to be chosen before this parser is
      // called.
      return wrong("--lsp serves on standard input and output and takes no other argument");
    } else {
      return wrong("unknown option '" + std::string(a) + "'");
    }
  }
  // Everything from the first name on is a name: `vorka a -q` gives the names a and -q.
  for (; i < argc; ++i) c.names.push_back(argv[i]);
  if (c.names.empty()) return wrong("no NAME given");
  if (!c.outputName.empty() && c.names.size() > 1) return wrong("-o takes one NAME only");
  // names[0] exists because an empty list has already returned above.
  if (c.mapMessages && (c.names.size() > 1 || c.names[0] == "-" || c.outputName == "-"))
    return wrong("--map-messages takes one NAME, whose files are named");
  return c;
}

void showHelp(Sink& standardOutput) {
  appendBytes(standardOutput, kHelp.data(), kHelp.size());
}

void showVersion(Sink& standardOutput) {
  appendBytes(standardOutput, kVersion.data(), kVersion.size());
}

void showWrongUsage(Sink& errorStream, std::string_view what) {
  std::string text = "vorka: " + std::string(what) + "\nTry 'vorka --help' for more information.\n";
  appendBytes(errorStream, text.data(), text.size());
}
