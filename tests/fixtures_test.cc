// Every tests/fixtures/NAME.A is run through the vorka binary in a scratch
// directory, and through an in-memory run; both must give NAME.ASM byte for
// byte, and the standard output, error stream and status in NAME.stdout,
// NAME.stderr and NAME.status (a clean run's when a file is absent). A
// NAME.args holds options for the binary's run (the in-memory run has no
// command line, so such a fixture is run by the binary alone).
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "driver/driver.h"
#include "tests/support/test_support.h"

namespace {

const std::string kDir = VORKA_FIXTURES;

std::vector<std::string> fixtureNames() {
  std::vector<std::string> names;
  if (DIR* dir = opendir(kDir.c_str())) {
    while (dirent* entry = readdir(dir)) {
      std::string file = entry->d_name;
      if (file.size() > 2 && file.compare(file.size() - 2, 2, ".A") == 0)
        names.push_back(file.substr(0, file.size() - 2));
    }
    closedir(dir);
  }
  std::sort(names.begin(), names.end());
  return names;
}

bool exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

std::string expected(const std::string& name, const char* suffix, const char* clean) {
  std::string path = kDir + "/" + name + suffix;
  return exists(path) ? readFile(path) : clean;
}

class Fixture : public testing::TestWithParam<std::string> {};

TEST_P(Fixture, MatchesByteForByte) {
  const std::string& name = GetParam();
  std::string source = readFile(kDir + "/" + name + ".A");
  std::string output = readFile(kDir + "/" + name + ".ASM");
  std::string out = expected(name, ".stdout", "\r\n");
  std::string err = expected(name, ".stderr", "\r             \r");
  int status = std::stoi(expected(name, ".status", "0"));

  std::string args = expected(name, ".args", "");
  while (!args.empty() && (args.back() == '\n' || args.back() == '\r')) args.pop_back();

  std::string dir = makeScratchDir();
  writeFile(dir + "/" + name + ".A", source);
  ProcessRun run = runVorka(dir, args.empty() ? name : args + " " + name);
  EXPECT_EQ(readFile(dir + "/" + name + ".ASM"), output);
  EXPECT_EQ(run.standardOutput, out);
  EXPECT_EQ(run.errorStream, err);
  EXPECT_EQ(run.status, status);

  if (!args.empty()) return;
  MemoryRun memory = runOnText(source);
  EXPECT_EQ(memory.output, output);
  EXPECT_EQ(memory.standardOutput, out);
  EXPECT_EQ(memory.errorStream, err);
  EXPECT_EQ(memory.status, status);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, Fixture, testing::ValuesIn(fixtureNames()),
                         [](const testing::TestParamInfo<std::string>& info) {
                           return info.param;
                         });

TEST(Fixtures, AreThere) {
  EXPECT_GE(fixtureNames().size(), 1u) << "no fixtures in " << kDir;
}

}  // namespace
