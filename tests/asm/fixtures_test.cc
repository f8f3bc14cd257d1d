// Every end-to-end fixture whose source is NASM assembles cleanly once
// vorka has expanded it: each label defined once, each jump target defined.
#include <dirent.h>
#include <gtest/gtest.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/asm/batch.h"
#include "tests/asm/nasm.h"
#include "tests/support/skip.h"
#include "tests/support/test_support.h"

namespace {

// Fixtures known to hold text that is not NASM source; file names.
const std::vector<std::string> kNotNasm = {};

// A directory that cannot be opened gives an empty list rather than an error; the test below only
// requires that its two directories together yield something.
std::vector<std::string> sourcesIn(const std::string& dir) {
  std::vector<std::string> found;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      std::string name = e->d_name;
      // The size check comes first so that the subtraction cannot wrap, and it also drops a file
      // named just ".A".
      if (name.size() > 2 && name.compare(name.size() - 2, 2, ".A") == 0)
        found.push_back(dir + "/" + name);
    }
    closedir(d);
  }
  // readdir promises no order, so sorting keeps the sequence of checks and the printed list the
  // same from run to run.
  std::sort(found.begin(), found.end());
  return found;
}

bool exists(const std::string& path) {
  return access(path.c_str(), F_OK) == 0;
}

// A fixture that expects problem reports shows misuse, not a program.
bool expectsProblems(const std::string& stem) {
  std::string path = stem + ".status";
  if (!exists(path)) return false;
  std::string s = readFile(path);
  // Any character besides zeros and white space counts as a problem: "0\n" gives false, "1\n" and
  // "10\n" give true.
  return s.find_first_not_of("0 \t\r\n") != std::string::npos;
}

// Digits are left out because a label cannot start with one; ordinaryLinesOnly accepts them from
// the second character on.
bool isLabelChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == '?' || c == '$' ||
         c == '@';
}

// The source with its directive lines emptied (a label in front is kept):
// when even that does not assemble, the fixture is not NASM source.
std::string ordinaryLinesOnly(const std::string& source) {
  static const char* const keywords[] = {
      ".IF",    ".ELSEIF", ".ELSE",  ".ENDIF", ".WHILE",  ".REPEAT", ".LOOP",    ".BREAK",
      ".CNTNU", ".WEND",   ".UNTIL", ".LEND",  ".SWITCH", ".CASE",   ".DEFAULT", ".SWEND"};
  std::string out;
  size_t at = 0;
  while (at < source.size()) {
    size_t end = source.find('\n', at);
    // A last line without a newline runs to the end of the text; `at` then lands past the size and
    // ends the loop.
    if (end == std::string::npos) end = source.size();
    std::string line = source.substr(at, end - at);
    at = end + 1;
    size_t i = 0;
    if (!line.empty() && isLabelChar(line[0])) {
      while (i < line.size() && (isLabelChar(line[i]) || (line[i] >= '0' && line[i] <= '9'))) ++i;
      while (i < line.size() && line[i] == ':') ++i;
    }
    std::string label = line.substr(0, i);
    size_t k = line.find_first_not_of(" \t\f\r", i);
    bool directive = false;
    for (const char* kw : keywords) {
      size_t n = strlen(kw);
      // The keyword must end the line or be followed by white space, so ".ELSE" does not match the
      // start of ".ELSEIF". The npos test comes first because compare throws on a position past
      // the end.
      if (k != std::string::npos && line.compare(k, n, kw) == 0 &&
          (k + n == line.size() || strchr(" \t\f\r", line[k + n])))
        directive = true;
    }
    // "L1: .IF" becomes "L1:", while a directive line whose label has no colon becomes empty. The
    // newline stays either way, so line numbers still match the source.
    out += (directive ? (label.find(':') != std::string::npos ? label : "") : line) + "\n";
  }
  return out;
}

TEST(Fixtures, ExpandedFixturesAssemble) {
  if (!nasmAvailable()) SKIP_WITHOUT_TOOL("nasm");
  std::vector<std::string> sources = sourcesIn(VORKA_NASM_FIXTURES);
  for (const std::string& s : sourcesIn(VORKA_FIXTURES)) sources.push_back(s);
  // Checked before the scratch directory is made, since a failed ASSERT returns at once and would
  // skip its removal.
  ASSERT_FALSE(sources.empty());
  std::string dir = makeScratchDir();
  int checked = 0;
  std::string notChecked;
  for (const std::string& path : sources) {
    std::string stem = path.substr(0, path.size() - 2);
    std::string name = path.substr(path.rfind('/') + 1);
    if (std::find(kNotNasm.begin(), kNotNasm.end(), name) != kNotNasm.end() ||
        expectsProblems(stem)) {
      notChecked += " " + name;
      continue;
    }
    SCOPED_TRACE(path);
    std::string source = readFile(path), output, why;
    if (!expandSource(source, &output, &why)) {
      ADD_FAILURE() << why;
      continue;
    }
    Assembly a = assembleFlat(dir, "fixture", output);
    // The second run happens only after a failure and uses its own stem, leaving the first run's
    // files in place. If the ordinary lines do assemble, the expansion is to blame and the EXPECT
    // below reports it.
    if (!a.ok && !assembleFlat(dir, "ordinary", ordinaryLinesOnly(source)).ok) {
      notChecked += " " + name + "(not NASM)";
      continue;
    }
    EXPECT_TRUE(a.ok) << a.messages << "\nvorka output:\n" << output;
    ++checked;
  }
  removeScratchDir(dir);
  printf("%d fixtures assembled; not checked:%s\n", checked,
         notChecked.empty() ? " none" : notChecked.c_str());
}

}  // namespace
