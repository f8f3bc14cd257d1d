/*
 * Forks a child that limits itself, redirects its streams and becomes the wanted program, while
 * the parent waits and reads the messages file. Setup and exec failures come back as exit statuses
 * 126 and 127. A separate search of PATH tells whether a program is there, without starting it.
 */
#include "tests/support/run_tool.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/test_support.h"

namespace {

constexpr int kSeconds = 60;

// Soft and hard limits are equal, so an unprivileged child cannot raise them again.
void limit(int resource, rlim_t value) {
  struct rlimit r = {value, value};
  setrlimit(resource, &r);
}

}  // namespace

ToolRun runTool(const std::string& dir, const std::vector<std::string>& words,
                const std::string& messagesFile) {
  std::vector<char*> argv;
  for (const std::string& w : words) argv.push_back(const_cast<char*>(w.c_str()));
  argv.push_back(nullptr);
  ToolRun run;
  pid_t child = fork();
  if (child < 0) return run;
  if (child == 0) {
    // Comes before the open below, so a relative messagesFile lands in dir, where the parent reads
    // it.
    if (chdir(dir.c_str()) != 0) _exit(126);
    limit(RLIMIT_CPU, kSeconds);
    limit(RLIMIT_AS, rlim_t{1} << 30);
    limit(RLIMIT_FSIZE, rlim_t{64} << 20);
    limit(RLIMIT_CORE, 0);
    alarm(kSeconds);  // kept across exec: ends a run that waits rather than computes
    int in = open("/dev/null", O_RDONLY);
    int out = open(messagesFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(out, 2) < 0) _exit(126);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  int raw = 0;
  if (waitpid(child, &raw, 0) != child) return run;
  run.messages = readFile(dir + "/" + messagesFile);
  // A program's own 126 or 127 also counts as not run, as does death by a signal.
  if (WIFEXITED(raw) && WEXITSTATUS(raw) != 127 && WEXITSTATUS(raw) != 126) {
    run.ran = true;
    run.status = WEXITSTATUS(raw);
  }
  return run;
}

bool toolOnPath(const std::string& name) {
  const char* path = getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  // With <=, a trailing colon still yields its empty entry, meaning the current directory: "/bin:"
  // gives "/bin", then "." at from = 5.
  for (size_t from = 0; from <= dirs.size();) {
    size_t end = dirs.find(':', from);
    if (end == std::string::npos) end = dirs.size();
    std::string file = (end > from ? dirs.substr(from, end - from) : ".") + "/" + name;
    struct stat st;
    // Directories can pass X_OK too, hence the regular-file test.
    if (stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(file.c_str(), X_OK) == 0)
      return true;
    from = end + 1;
  }
  return false;
}
