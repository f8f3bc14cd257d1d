/*
 * Builds source texts, moves whole files in and out as bytes, and turns a command string into a
 * bounded child run. A test usually takes a directory from makeScratchDir, writes its input there,
 * calls runVorka and reads the output back. The scratch directories share one root, which is
 * removed at normal process exit.
 */
#include "tests/support/test_support.h"

#include <ftw.h>
#include <stdio.h>
#include <stdlib.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

#include "text/padding.h"

std::string lines(std::initializer_list<std::string_view> text) {
  std::string out;
  for (std::string_view line : text) out.append(line).append("\n");
  return out;
}

std::string crlfLines(std::initializer_list<std::string_view> text) {
  std::string out;
  for (std::string_view line : text) out.append(line).append("\r\n");
  return out;
}

std::string_view padded(std::string_view text) {
  // Each string has its own heap object, so growth of the vector never moves the characters of
  // earlier views, even short ones stored inside the string object.
  static std::vector<std::unique_ptr<std::string>> kept;
  kept.push_back(std::make_unique<std::string>(text));
  // What follows a line in the reader's buffer is the next line: bytes that
  // would change the result if they were looked at.
  static const char kJunk[] = ",'\">:. \t\nA";
  for (size_t i = 0; i < kLinePadding; ++i) kept.back()->push_back(kJunk[i % (sizeof kJunk - 1)]);
  return std::string_view(kept.back()->data(), text.size());
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void writeFile(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

namespace {

std::string scratchRoot;

int removeEntry(const char* path, const struct stat*, int, struct FTW*) {
  return remove(path);
}

// Scratch directories live under one root per test process, removed at exit.
void removeScratchRoot() {
  // Depth-first order empties each directory before remove reaches it; symbolic links are removed,
  // not followed.
  nftw(scratchRoot.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
}

}  // namespace

std::string makeScratchDir() {
  if (scratchRoot.empty()) {
    const char* tmp = getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/vorka-test-XXXXXX";
    // mkdtemp replaces the X's in place, so pattern then holds the real path.
    if (!mkdtemp(pattern.data())) abort();
    scratchRoot = pattern;
    atexit(removeScratchRoot);
  }
  std::string pattern = scratchRoot + "/XXXXXX";
  if (!mkdtemp(pattern.data())) abort();
  return pattern;
}

ProcessRun runVorka(const std::string& dir, const std::string& args) {
  std::vector<std::string> words;
  bool inWord = false, quoted = false;
  for (char c : args) {
    if (c == '\'') {
      quoted = !quoted;
      // A quote opens a word by itself, so '' gives an empty argument, and a'b c'd gives the
      // single word "ab cd".
      if (!inWord) words.emplace_back();
      inWord = true;
    } else if (c == ' ' && !quoted) {
      inWord = false;
    } else {
      if (!inWord) words.emplace_back();
      inWord = true;
      words.back() += c;
    }
  }
  return runBounded(dir, words);
}
