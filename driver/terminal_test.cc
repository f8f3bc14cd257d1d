// On a terminal the line count shows live, but no more often than a
// terminal can take without slowing the run down; the last count and the
// blanking still come.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "tests/support/test_support.h"

namespace {

// Runs vorka in dir with its error stream on a pseudo-terminal, bounded in
// time, memory and file size (fileSizeLimit bytes); returns what the
// terminal showed.
std::string errorStreamOnATerminal(const std::string& dir, const char* name, double* seconds,
                                   rlim_t fileSizeLimit = rlim_t{1} << 30) {
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return "<no pty>";
  std::string slaveName = ptsname(master);
  auto start = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    int slave = open(slaveName.c_str(), O_RDWR);
    struct termios raw;
    tcgetattr(slave, &raw);
    cfmakeraw(&raw);  // the bytes as vorka writes them
    tcsetattr(slave, TCSANOW, &raw);
    dup2(slave, 2);
    int out = open((dir + "/.stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(out, 1);
    if (chdir(dir.c_str()) != 0) _exit(126);
    struct rlimit limit = {60, 60};
    setrlimit(RLIMIT_CPU, &limit);
    limit.rlim_cur = limit.rlim_max = fileSizeLimit;
    setrlimit(RLIMIT_FSIZE, &limit);
#ifdef VORKA_EMULATOR
    std::string command = std::string("exec " VORKA_EMULATOR " '" VORKA_BINARY "' ") + name;
    execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
#else
    execl(VORKA_BINARY, VORKA_BINARY, name, static_cast<char*>(nullptr));
#endif
    _exit(127);
  }
  std::string shown;
  char buf[4096];
  for (;;) {
    struct pollfd p = {master, POLLIN, 0};
    if (poll(&p, 1, 30000) <= 0) break;
    ssize_t n = read(master, buf, sizeof buf);
    if (n <= 0) break;  // the terminal's other side has closed: vorka ended
    shown.append(buf, static_cast<size_t>(n));
  }
  int status = 0;
  waitpid(pid, &status, 0);
  *seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  close(master);
  return shown;
}

TEST(Terminal, TheLiveCountIsThrottled) {
  std::string dir = makeScratchDir(), source;
  const int lines = 2000000;
  source.reserve(lines * 5);
  for (int i = 0; i < lines; ++i) source += "nop\n";
  writeFile(dir + "/x.A", source);
  double seconds = 0;
  std::string shown = errorStreamOnATerminal(dir, "x", &seconds);
  ASSERT_NE(shown, "<no pty>");
  size_t counts = 0;
  for (size_t at = shown.find('\r'); at != std::string::npos; at = shown.find('\r', at + 1))
    if (at + 1 < shown.size() && shown[at + 1] >= '0' && shown[at + 1] <= '9') ++counts;
  // To a file there would be 100,000 counts; here a few each tenth of a
  // second, then the last one and the blanking.
  EXPECT_GE(counts, 1u);
  EXPECT_LE(counts, static_cast<size_t>(seconds * 20) + 2) << seconds << " s";
  const std::string end = "\r" + std::to_string(lines) + "\r             \r";
  ASSERT_GE(shown.size(), end.size());
  EXPECT_EQ(shown.substr(shown.size() - end.size()), end);
  EXPECT_EQ(readFile(dir + "/.stdout"), "\r\n");
}

// On a terminal the counts shown as the run goes stay, and a write that
// fails blanks the last one before it is said.
TEST(Terminal, AFailedWriteBlanksTheLiveCount) {
  std::string dir = makeScratchDir(), source;
  for (int i = 0; i < 2000000; ++i) source += "nop\n";
  writeFile(dir + "/x.A", source);
  double seconds = 0;
  std::string shown = errorStreamOnATerminal(dir, "x", &seconds, 1 << 20);
  ASSERT_NE(shown, "<no pty>");
  const std::string end = "\r             \rCan't write x.ASM";
  EXPECT_EQ(shown.substr(0, 4), "\r20\r");
  ASSERT_GE(shown.size(), end.size());
  EXPECT_EQ(shown.substr(shown.size() - end.size()), end);
}

}  // namespace
