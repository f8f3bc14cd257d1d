// The informational options and the words that only look like them.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <regex>

#include "tests/support/test_support.h"

namespace {

TEST(Options, HelpAndVersionGoToStandardOutputAndTouchNoFile) {
  struct Case {
    const char* arguments;
    const char* base;  // the first word, were it a file name base
    const char* mustContain;
  };
  const Case cases[] = {
      {"--help", "--help", ".SWITCH op .CASE value .DEFAULT .SWEND"},
      {"-h", "-h", "Usage: vorka [OPTION]... NAME...\n"},
      {"--version", "--version", "vorka " VORKA_VERSION "\n"},
      {"--help extra words", "--help", "Usage: vorka [OPTION]... NAME...\n"},
      {"-q --help", "--help", "--messages=gnu"},
      {"--help", "--help", "--messages=classic"},
  };
  for (const Case& c : cases) {
    std::string dir = makeScratchDir();
    // A source under the option's name must be left alone, no output made.
    writeFile(dir + "/" + c.base + ".A", ".IF ,Z\n");
    ProcessRun run = runVorka(dir, c.arguments);
    EXPECT_EQ(run.status, 0) << c.arguments;
    EXPECT_EQ(run.errorStream, "") << c.arguments;
    EXPECT_NE(run.standardOutput.find(c.mustContain), std::string::npos) << c.arguments << "\n"
                                                                         << run.standardOutput;
    EXPECT_EQ(run.standardOutput.find('\r'), std::string::npos) << c.arguments;
    EXPECT_EQ(access((dir + "/" + c.base + ".ASM").c_str(), F_OK), -1) << c.arguments;
  }
}

// The version on its first line, as scripts read it, then the copyright
// and the licence, as GNU tools print them.
TEST(Options, VersionFirstThenTheLicence) {
  std::string dir = makeScratchDir();
  ProcessRun run = runVorka(dir, "--version");
  EXPECT_TRUE(std::regex_match(
      run.standardOutput,
      std::regex("vorka [0-9]+\\.[0-9]+\\.[0-9]+\n"
                 "Copyright \\(C\\) 20[0-9][0-9] The vorka developers\\.\n"
                 "License MIT: <https://opensource.org/licenses/MIT>\\.\n"
                 "This is free software: you are free to change and redistribute it\\.\n"
                 "There is NO WARRANTY, to the extent permitted by law\\.\n")))
      << run.standardOutput;
}

TEST(Options, HelpListsEveryDirective) {
  std::string dir = makeScratchDir();
  std::string help = runVorka(dir, "--help").standardOutput;
  for (const char* keyword :
       {".IF", ".ELSEIF", ".ELSE", ".ENDIF", ".WHILE", ".REPEAT", ".LOOP", ".WEND", ".UNTIL",
        ".LEND", ".BREAK", ".CNTNU", ".SWITCH", ".CASE", ".DEFAULT", ".SWEND"})
    EXPECT_NE(help.find(std::string(keyword) + " "), std::string::npos) << keyword;
  for (size_t start = 0, end; (end = help.find('\n', start)) != std::string::npos; start = end + 1)
    EXPECT_LE(end - start, 79u) << help.substr(start, end - start);
  // Its parts stand apart, each after one empty line: the usage, the
  // options, the directives, the exit status.
  size_t empty = 0;
  for (size_t at = help.find("\n\n"); at != std::string::npos; at = help.find("\n\n", at + 1)) {
    ++empty;
    EXPECT_NE(help.substr(at + 2, 1), "\n") << "two empty lines";
  }
  EXPECT_EQ(empty, 3u);
  EXPECT_NE(help.find("\n\nOptions:\n"), std::string::npos);
  EXPECT_NE(help.find("\n\nDirectives"), std::string::npos);
  EXPECT_NE(help.find("\n\nExit status:"), std::string::npos);
  EXPECT_EQ(help.substr(help.size() - 2), ".\n");
}

TEST(Options, NoArgumentStillGivesTheUsageOnTheErrorStream) {
  std::string dir = makeScratchDir();
  ProcessRun run = runVorka(dir, "");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.standardOutput, "");
  EXPECT_EQ(run.errorStream, "VORKA [file]\r\n\trewrites [file].A with structures expanded");
}

constexpr const char* kLabelPrefixWrong =
    "--label-prefix takes letters, digits and _ $ # @ ~ . ? (one at least)";

// Options come before the names; a word that starts with a dash there and
// is none of them is a mistake, said with status 2, and nothing is touched.
TEST(Options, UnknownOptionsAreUsageErrors) {
  for (const char* word : {"--HELP", "-H", "-help", "--h", "--version2", "-v", "-x", "--quiet=1"}) {
    std::string dir = makeScratchDir();
    writeFile(dir + "/" + std::string(word) + ".A", ".IF ,Z\n");
    ProcessRun run = runVorka(dir, std::string("'") + word + "' x");
    EXPECT_EQ(run.status, 2) << word;
    EXPECT_EQ(run.standardOutput, "") << word;
    EXPECT_EQ(run.errorStream, std::string("vorka: unknown option '") + word +
                                   "'\nTry 'vorka --help' for more information.\n")
        << word;
    EXPECT_EQ(access((dir + "/" + word + ".ASM").c_str(), F_OK), -1) << word;
  }
  struct Case {
    const char* arguments;
    const char* wrong;
  };
  const Case cases[] = {
      {"--", "no NAME given"},
      {"-q", "no NAME given"},
      {"-o", "option '-o' needs a file name"},
      {"-o out a b", "-o takes one NAME only"},
      {"-o '' a", "option '-o' needs a file name"},
      {"--output= a", "option '--output' needs a file name"},
      {"--messages=foo a", "--messages takes gnu or classic"},
      {"--messages= a", "--messages takes gnu or classic"},
      // The prefix goes into every label made: only what an assembler
      // takes in a label, and one character at least.
      {"--label-prefix= a", kLabelPrefixWrong},
      {"'--label-prefix=a b' a", kLabelPrefixWrong},
      {"--label-prefix=a-b a", kLabelPrefixWrong},
      {"--label-prefix=a;b a", kLabelPrefixWrong},
      {"--threads= a", "--threads takes a number from 0 to 16"},
      {"--threads=x a", "--threads takes a number from 0 to 16"},
      {"--threads=-1 a", "--threads takes a number from 0 to 16"},
      {"--threads=17 a", "--threads takes a number from 0 to 16"},
      {"--threads=100 a", "--threads takes a number from 0 to 16"},
      {"--threads=016 a", "--threads takes a number from 0 to 16"},
      // The server has standard input and output to itself.
      {"--lsp a", "--lsp serves on standard input and output and takes no other argument"},
      {"-W --lsp", "--lsp serves on standard input and output and takes no other argument"},
  };
  for (const Case& c : cases) {
    ProcessRun run = runVorka(makeScratchDir(), c.arguments);
    EXPECT_EQ(run.status, 2) << c.arguments;
    EXPECT_EQ(run.errorStream,
              std::string("vorka: ") + c.wrong + "\nTry 'vorka --help' for more information.\n")
        << c.arguments;
  }
}

// A prefix of every character an assembler takes in a label is taken as
// it is; a line end in it is refused before any file is touched.
TEST(Options, LabelPrefixOfLabelCharacters) {
  std::string dir = makeScratchDir();
  writeFile(dir + "/p.A", ".IF ax,Z\n.ENDIF\n");
  BoundedRun wrong = runBounded(dir, {"--label-prefix=a b\nc", "p"});
  EXPECT_EQ(wrong.status, 2);
  EXPECT_EQ(wrong.errorStream, std::string("vorka: ") + kLabelPrefixWrong +
                                   "\nTry 'vorka --help' for more information.\n");
  EXPECT_EQ(access((dir + "/p.ASM").c_str(), F_OK), -1);
  BoundedRun right = runBounded(dir, {"--label-prefix=aZ09_$#@~.?", "p"});
  EXPECT_EQ(right.status, 0);
  EXPECT_EQ(readFile(dir + "/p.ASM"),
            crlfLines({";.IF ax,Z", "ax", "jnz\t..@aZ09_$#@~.?_f1", ";.ENDIF",
                       "..@aZ09_$#@~.?_f1:", "..@aZ09_$#@~.?_e1:"}));
}

// A name given with the output's suffix (no demo.ASM.A) is answered with
// the name to give.
TEST(Options, NameGivenWithTheOutputSuffixGetsAHint) {
  for (const char* name : {"demo.ASM", "demo.asm", "d/demo.Asm"}) {
    std::string dir = makeScratchDir();
    mkdir((dir + "/d").c_str(), 0755);
    ProcessRun run = runVorka(dir, name);
    std::string base = std::string(name).substr(0, strlen(name) - 4);
    EXPECT_EQ(run.status, 1) << name;
    EXPECT_EQ(run.errorStream, std::string("Can't open ") + name +
                                   ".A\r\n(the name is given without .A or .ASM: vorka " + base +
                                   ")")
        << name;
  }
  // Without that suffix, no hint.
  ProcessRun plain = runVorka(makeScratchDir(), "demo");
  EXPECT_EQ(plain.errorStream, "Can't open demo.A");
}

// Words that are no options name files: after "--", without a dash, or the
// lone "-" (standard input).
TEST(Options, NamesThatLookLikeOptions) {
  for (const char* arguments : {"-- -h", "./-h", "-- --version"}) {
    std::string dir = makeScratchDir();
    std::string base = std::string(arguments).substr(std::string(arguments).rfind(' ') + 1);
    writeFile(dir + "/" + base + ".A", "  .REPEAT\n  .UNTIL ,C\n");
    ProcessRun run = runVorka(dir, arguments);
    EXPECT_EQ(run.status, 0) << arguments;
    EXPECT_EQ(readFile(dir + "/" + base + ".ASM"),
              crlfLines({";  .REPEAT", "  _b1:", ";  .UNTIL ,C", "  jnc\t_b1", "  _e1:"}))
        << arguments;
  }
}

}  // namespace
