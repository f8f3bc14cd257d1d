#include "tests/asm/nasm.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

#include "tests/support/test_support.h"

namespace {

// nasm gets a minute, 1 GiB of address space and 64 MiB per file it
// writes: far more than any batch needs, and a bound if one ever runs away.
constexpr int kSeconds = 60;
constexpr rlim_t kAddressSpace = rlim_t{1} << 30;
constexpr rlim_t kFileSize = rlim_t{64} << 20;

void limit(int resource, rlim_t value) {
  struct rlimit r = {value, value};
  setrlimit(resource, &r);
}

// Runs the command with no input and its two output streams in files;
// returns the wait status, or -1 when it could not be run or took too long.
int runBounded(const std::vector<std::string>& args, const std::string& out,
               const std::string& err) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t child = fork();
  if (child < 0) return -1;
  if (child == 0) {
    limit(RLIMIT_CPU, kSeconds);
    limit(RLIMIT_AS, kAddressSpace);
    limit(RLIMIT_FSIZE, kFileSize);
    alarm(kSeconds);  // kept across exec: ends a run that waits rather than computes
    int in = open("/dev/null", O_RDONLY);
    int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || o < 0 || e < 0 || dup2(in, 0) < 0 || dup2(o, 1) < 0 || dup2(e, 2) < 0) _exit(127);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child) return -1;
  return WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM ? -1 : status;
}

bool exitedCleanly(int status) {
  return status >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

bool nasmAvailable() {
  static const bool available = [] {
    std::string dir = makeScratchDir();
    return exitedCleanly(runBounded({"nasm", "-v"}, dir + "/version", dir + "/version.err"));
  }();
  return available;
}

Assembly assembleFlat(const std::string& dir, const std::string& stem, const std::string& source) {
  std::string base = dir + "/" + stem;
  writeFile(base + ".asm", source);
  int status = runBounded({"nasm", "-f", "bin", "-o", base + ".bin", base + ".asm"}, base + ".out",
                          base + ".err");
  Assembly a;
  a.messages = readFile(base + ".err") + readFile(base + ".out");
  if (status < 0)
    a.messages += "nasm could not be run, or ran past " + std::to_string(kSeconds) + " s";
  a.ok = exitedCleanly(status) && a.messages.empty();
  if (a.ok) a.binary = readFile(base + ".bin");
  return a;
}
