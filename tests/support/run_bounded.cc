#include "tests/support/run_bounded.h"

#include <errno.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/support/test_support.h"

namespace {

// In a cross build the target's programs run under the emulator the
// toolchain names (VORKA_EMULATOR, its words separated by blanks): the
// children the tests start are started through it.
std::vector<std::string> emulated(std::vector<std::string> words) {
#ifdef VORKA_EMULATOR
  std::vector<std::string> emulator;
  std::string all = VORKA_EMULATOR;
  for (size_t from = 0; from < all.size();) {
    size_t end = all.find(' ', from);
    if (end == std::string::npos) end = all.size();
    if (end > from) emulator.push_back(all.substr(from, end - from));
    from = end + 1;
  }
  words.insert(words.begin(), emulator.begin(), emulator.end());
#endif
  return words;
}

[[noreturn]] void execWords(std::vector<std::string> words) {
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  execv(argv[0], argv.data());
  _exit(127);
}

// A forked child starts as a copy of the test process and keeps that copy's
// resident size in its peak even after exec, which would hide vorka's own
// figure behind the test's big strings. So the child re-executes this test
// binary as a small launcher, which forks vorka from its own tiny image and
// leaves vorka's peak in a file.
constexpr const char* kLauncherMark = "VORKA_HOSTILE_LAUNCHER";
constexpr const char* kPeakFile = ".peak";
constexpr const char* kVorkaLimitMark = "VORKA_HOSTILE_AS_KB";

// The vorka the launcher started: a signal sent to the launcher (the pid a
// test is given) goes on to it.
pid_t launched = 0;

void forwardSignal(int signalNumber) {
  if (launched > 0) kill(launched, signalNumber);
}

[[noreturn]] void launch() {
  unsetenv(kLauncherMark);
  std::string cmdline = readFile("/proc/self/cmdline");
  std::vector<std::string> words;
  for (size_t from = 0; from < cmdline.size();) {
    size_t end = cmdline.find('\0', from);
    if (end == std::string::npos) end = cmdline.size();
    words.push_back(cmdline.substr(from, end - from));
    from = end + 1;
  }
  long vorkaLimitKb = 0;
  if (const char* kb = getenv(kVorkaLimitMark)) vorkaLimitKb = atol(kb);
  unsetenv(kVorkaLimitMark);
  // A signal sent to the launcher before it can forward it waits: were it
  // to end the launcher, vorka would run on unwaited for.
  sigset_t forwarded, before;
  sigemptyset(&forwarded);
  for (int s : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) sigaddset(&forwarded, s);
  sigprocmask(SIG_BLOCK, &forwarded, &before);
  pid_t pid = fork();
  if (pid == 0) {
    sigprocmask(SIG_SETMASK, &before, nullptr);
    if (vorkaLimitKb > 0) {
      struct rlimit r;
      r.rlim_cur = r.rlim_max = static_cast<rlim_t>(vorkaLimitKb) << 10;
      setrlimit(RLIMIT_AS, &r);
    }
    execWords(emulated(words));
  }
  launched = pid;
  for (int s : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) signal(s, forwardSignal);
  sigprocmask(SIG_SETMASK, &before, nullptr);
  int raw = 0;
  struct rusage usage {};
  pid_t waited;
  do {
    waited = wait4(pid, &raw, 0, &usage);
  } while (waited < 0 && errno == EINTR);
  if (pid < 0 || waited != pid) _exit(126);
  if (FILE* f = fopen(kPeakFile, "w")) {
    fprintf(f, "%ld", usage.ru_maxrss);
    fclose(f);
  }
  if (WIFSIGNALED(raw)) {
    signal(WTERMSIG(raw), SIG_DFL);
    raise(WTERMSIG(raw));
  }
  _exit(WIFEXITED(raw) ? WEXITSTATUS(raw) : 126);
}

// Runs before main, so a launcher never reaches the tests.
const bool isLauncher = getenv(kLauncherMark) != nullptr && (launch(), true);

void limit(int resource, rlim_t value) {
  struct rlimit r;
  r.rlim_cur = r.rlim_max = value;
  setrlimit(resource, &r);
}

// In the child, until exec. The test process has a single thread, so the
// calls that are not async-signal-safe (setenv) are safe here too.
[[noreturn]] void execChild(const std::string& dir, char** argv, const BoundedOptions& options) {
  if (chdir(dir.c_str()) != 0) _exit(126);
  int in = open(options.standardInputFile.c_str(), O_RDONLY);
  int out = open(options.standardOutputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  int err = options.errorStreamFile == options.standardOutputFile
                ? dup(out)
                : open(options.errorStreamFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (in < 0 || out < 0 || err < 0) _exit(126);
  dup2(in, 0);
  dup2(out, 1);
  dup2(err, 2);
  for (int fd : {in, out, err})
    if (fd > 2) close(fd);
  for (int fd = 0; fd < 3; ++fd)
    if (options.closedStreams & (1 << fd)) close(fd);
#if !defined(VORKA_SANITIZED) && !defined(VORKA_EMULATOR)
  limit(RLIMIT_AS, static_cast<rlim_t>(options.addressSpaceLimitMb) << 20);
#endif
  limit(RLIMIT_CPU, 120);
  // A fault that writes without end fails its test instead of filling the disk.
  limit(RLIMIT_FSIZE, static_cast<rlim_t>(options.fileSizeLimitMb) << 20);
  limit(RLIMIT_CORE, 0);
  if (options.openFilesLimit > 0) limit(RLIMIT_NOFILE, static_cast<rlim_t>(options.openFilesLimit));
  for (int s : options.ignoredSignals) signal(s, SIG_IGN);
  if (options.umask >= 0) ::umask(static_cast<mode_t>(options.umask));
  for (const auto& [name, value] : options.environment) setenv(name.c_str(), value.c_str(), 1);
#if !defined(VORKA_SANITIZED) && !defined(VORKA_EMULATOR)
  if (options.vorkaAddressSpaceLimitKb > 0)
    setenv(kVorkaLimitMark, std::to_string(options.vorkaAddressSpaceLimitKb).c_str(), 1);
#endif
  if (options.userId >= 0) {
    if (setgroups(0, nullptr) != 0 || setgid(static_cast<gid_t>(options.groupId)) != 0 ||
        setuid(static_cast<uid_t>(options.userId)) != 0)
      _exit(125);
  }
  setenv(kLauncherMark, "1", 1);
#ifdef VORKA_EMULATOR
  // The emulator runs this test program by its path (to the emulator,
  // /proc/self/exe is itself), with vorka's path as argv[0] as below.
  char self[4096];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) _exit(126);
  self[n] = '\0';
  std::vector<std::string> words{"-0", argv[0], self};
  for (char** a = argv + 1; *a; ++a) words.push_back(*a);
  execWords(emulated(words));
#else
  execv("/proc/self/exe", argv);
  _exit(127);
#endif
}

}  // namespace

BoundedRun runBounded(const std::string& dir, const std::vector<std::string>& args,
                      const BoundedOptions& options) {
  std::vector<std::string> words;
  words.push_back(VORKA_BINARY);
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);

  BoundedRun run;
  pid_t pid = fork();
  if (pid == 0) execChild(dir, argv.data(), options);
  if (pid < 0) return run;
  if (options.whileRunning) options.whileRunning(static_cast<int>(pid));
  int raw = 0;
  struct rusage usage {};
  if (wait4(pid, &raw, 0, &usage) != pid) return run;
  if (WIFEXITED(raw)) run.status = WEXITSTATUS(raw);
  if (WIFSIGNALED(raw)) run.signal = WTERMSIG(raw);
  // The launcher's own figure, which includes the test's image, is the
  // fallback bound should the launcher have left none.
  std::string peak = readFile(dir + "/" + kPeakFile);
  run.peakRssKb = peak.empty() ? usage.ru_maxrss : atol(peak.c_str());
  auto inDir = [&](const std::string& name) { return name[0] == '/' ? name : dir + "/" + name; };
  run.standardOutput = readFile(inDir(options.standardOutputFile));
  run.errorStream = readFile(inDir(options.errorStreamFile));
  return run;
}

bool addressSpaceLimitsApply() {
#if defined(VORKA_SANITIZED) || defined(VORKA_EMULATOR)
  return false;
#else
  return true;
#endif
}

bool userReachesThePrograms(int userId, int groupId) {
  char self[4096];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return false;
  self[n] = '\0';
  pid_t pid = fork();
  if (pid == 0) {
    if (setgroups(0, nullptr) != 0 || setgid(static_cast<gid_t>(groupId)) != 0 ||
        setuid(static_cast<uid_t>(userId)) != 0)
      _exit(1);
    _exit(access(self, X_OK) == 0 && access(VORKA_BINARY, X_OK) == 0 ? 0 : 1);
  }
  if (pid < 0) return false;
  int raw = 0;
  while (waitpid(pid, &raw, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(raw) && WEXITSTATUS(raw) == 0;
}

bool ignoredSignalsStayIgnored() {
#if defined(VORKA_EMULATOR)
  return false;
#else
  return true;
#endif
}

long rssBoundKb(long limitMb) {
#if defined(VORKA_SANITIZED) || defined(VORKA_EMULATOR)
  return limitMb * 1024 * 4;
#else
  return limitMb * 1024;
#endif
}

void reportPeak(const char* what, const BoundedRun& run) {
  printf("[ figures  ] %s: peak RSS %.1f MB\n", what, static_cast<double>(run.peakRssKb) / 1024);
}

void ScratchTest::SetUp() {
  dir = makeScratchDir();
}

void ScratchTest::TearDown() {
  std::string command = "chmod -R u+rwx '" + dir + "' && rm -rf '" + dir + "'";
  if (system(command.c_str()) != 0) ADD_FAILURE() << "could not remove " << dir;
}
