// The names a run is given: the label prefix --nasm-labels takes from one,
// and many of them in one call, each expanded as if it were the only one.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "tests/support/run_bounded.h"
#include "tests/support/test_support.h"

namespace {

using Names = ScratchTest;

const std::string kSource = ".IF ax,Z\n.ENDIF\n";

// The prefix is the name's last part, its case kept, with every byte but a
// letter, a digit or an underscore made an underscore.
TEST_F(Names, NasmLabelPrefixFromTheName) {
  struct Case {
    const char* name;
    const char* endLabel;
  };
  const Case cases[] = {
      {"d/p", "..@p_e1:"},       {"x.y", "..@x_y_e1:"},         {"Prog1", "..@Prog1_e1:"},
      {"a$b@c", "..@a_b_c_e1:"}, {"a-b c+d", "..@a_b_c_d_e1:"}, {"AZaz09", "..@AZaz09_e1:"},
  };
  mkdir((dir + "/d").c_str(), 0755);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeFile(dir + "/" + c.name + ".A", kSource);
    BoundedRun run = runBounded(dir, {"--nasm-labels", c.name});
    EXPECT_EQ(run.status, 0);
    std::string out = readFile(dir + "/" + c.name + ".ASM");
    EXPECT_NE(out.find(std::string("\r\n") + c.endLabel + "\r\n"), std::string::npos) << out;
  }
}

// Each name's files are closed before the next is taken: forty names in a
// process that may hold twenty descriptors all succeed, and each new output
// has the permissions the umask gives, the last as well as the first.
TEST_F(Names, ManyNamesEachWithItsOwnFiles) {
  std::vector<std::string> names;
  for (int i = 0; i < 40; ++i) {
    names.push_back("n" + std::to_string(i));
    writeFile(dir + "/" + names.back() + ".A", kSource);
  }
  BoundedOptions options;
  options.openFilesLimit = 20;
  options.umask = 022;
  BoundedRun run = runBounded(dir, names, options);
  EXPECT_EQ(run.status, 0) << run.errorStream;
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    struct stat st;
    ASSERT_EQ(stat((dir + "/" + name + ".ASM").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    EXPECT_EQ(readFile(dir + "/" + name + ".ASM"),
              crlfLines({";.IF ax,Z", "ax", "jnz\t_f1", ";.ENDIF", "_f1:", "_e1:"}));
  }
}

// Three thousand names in one call: memory does not grow with their number.
TEST_F(Names, ThousandsOfNamesInBoundedMemory) {
  std::vector<std::string> names;
  for (int i = 0; i < 3000; ++i) {
    names.push_back("n" + std::to_string(i));
    writeFile(dir + "/" + names.back() + ".A", kSource);
  }
  BoundedRun one = runBounded(dir, {"-q", "n0"});
  BoundedRun all = runBounded(dir, [&] {
    std::vector<std::string> words{"-q"};
    words.insert(words.end(), names.begin(), names.end());
    return words;
  }());
  EXPECT_EQ(all.status, 0);
  EXPECT_EQ(readFile(dir + "/n2999.ASM"), readFile(dir + "/n0.ASM"));
  reportPeak("one name", one);
  reportPeak("3,000 names", all);
  // A sanitizer's quarantine keeps what was given back, and an emulator's
  // figures are its own: only a plain build's are vorka's.
#if !defined(VORKA_SANITIZED) && !defined(VORKA_EMULATOR)
  EXPECT_LT(all.peakRssKb, one.peakRssKb + 4096);
#endif
}

// Eight large names in a row: each run's buffers are given back before the
// next, so the peak stays far below eight runs' worth.
TEST_F(Names, LargeNamesInARowInBoundedMemory) {
  std::string block = lines({"  mov ax,1", ".IF ax,Z", "  nop", ".ELSE", "  inc cx", ".ENDIF",
                             ".WHILE <cmp cx,10>,L", "  inc cx", ".WEND"});
  std::string text;
  for (int i = 0; i < 200000; ++i) text += block;  // about 16 MB
  std::vector<std::string> words{"-q"};
  for (int i = 0; i < 8; ++i) {
    words.push_back("big" + std::to_string(i));
    writeFile(dir + "/" + words.back() + ".A", text);
  }
  BoundedRun one = runBounded(dir, {"-q", "big0"});
  BoundedRun all = runBounded(dir, words);
  EXPECT_EQ(all.status, 0);
  reportPeak("one large name", one);
  reportPeak("eight large names", all);
  // A sanitizer's quarantine keeps what was given back, and an emulator's
  // figures are its own: only a plain build's are vorka's.
#if !defined(VORKA_SANITIZED) && !defined(VORKA_EMULATOR)
  EXPECT_LT(all.peakRssKb, one.peakRssKb * 3);
#endif
}

}  // namespace
