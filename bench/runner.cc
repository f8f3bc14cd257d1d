// Runs a command several times and prints, for each run, its wall time in
// nanoseconds and its peak resident set in KiB (from wait4), one run a line.
//
//   vorka_runner <runs> <stdin> <stdout> <stderr> <program> [args...]
//
// The three stream arguments name files to redirect the command's streams
// to ("-" keeps them). "pty" puts the stream on a pseudo-terminal instead,
// as when the command runs in a terminal window: it sees isatty() true, and
// this program reads everything written there, as a terminal would, so the
// command never waits for room.
//
// Each run is bounded: 10 minutes of wall time (then it is killed), 10
// minutes of CPU time, 8 GiB of address space and 8 GiB per file written.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <thread>

namespace {

constexpr unsigned kWallSeconds = 600;
constexpr rlim_t kCpuSeconds = 600;
constexpr rlim_t kMaxBytes = rlim_t{8} << 30;

bool isPty(const char* path) {
  return strcmp(path, "pty") == 0;
}

bool redirect(const char* path, int fd, int flags, const char* ptyName) {
  if (strcmp(path, "-") == 0) return true;
  int f = isPty(path) ? open(ptyName, O_RDWR | O_NOCTTY) : open(path, flags, 0666);
  if (f < 0) return false;
  dup2(f, fd);
  close(f);
  return true;
}

void limit(int resource, rlim_t value) {
  struct rlimit r = {value, value};
  setrlimit(resource, &r);
}

long long nowNs() {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1000000000LL + t.tv_nsec;
}

// The terminal's side of the pseudo-terminal. Holding the other side open
// between runs keeps the terminal from hanging up when a run ends.
struct Terminal {
  int master = -1, slave = -1;
  const char* slaveName = nullptr;
  std::thread reader;

  bool open() {
    master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return false;
    slaveName = ptsname(master);
    if (!slaveName) return false;
    slave = ::open(slaveName, O_RDWR | O_NOCTTY);
    if (slave < 0) return false;
    // Reads and drops what the command shows; ends when the last slave
    // side closes (EIO).
    reader = std::thread([fd = master] {
      static char sink[1 << 16];
      for (;;) {
        ssize_t n = read(fd, sink, sizeof sink);
        if (n > 0 || (n < 0 && errno == EINTR)) continue;
        return;
      }
    });
    return true;
  }

  void close() {
    if (slave >= 0) ::close(slave);
    if (reader.joinable()) reader.join();
    if (master >= 0) ::close(master);
  }
};

void onAlarm(int) {}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 6) {
    fprintf(stderr, "usage: %s runs stdin stdout stderr program [args...]\n", argv[0]);
    return 2;
  }
  int runs = atoi(argv[1]);
  Terminal terminal;
  if ((isPty(argv[2]) || isPty(argv[3]) || isPty(argv[4])) && !terminal.open()) {
    perror("pseudo-terminal");
    return 1;
  }
  // No SA_RESTART: the alarm interrupts wait4, and the run is killed.
  struct sigaction alarmAction;
  memset(&alarmAction, 0, sizeof alarmAction);
  alarmAction.sa_handler = onAlarm;
  sigaction(SIGALRM, &alarmAction, nullptr);
  int result = 0;
  for (int i = 0; i < runs && result == 0; ++i) {
    long long start = nowNs();
    pid_t pid = fork();
    if (pid < 0) return 1;
    if (pid == 0) {
      limit(RLIMIT_CPU, kCpuSeconds);
      limit(RLIMIT_AS, kMaxBytes);
      limit(RLIMIT_FSIZE, kMaxBytes);
      const char* name = terminal.slaveName;
      if (!redirect(argv[2], 0, O_RDONLY, name) ||
          !redirect(argv[3], 1, O_WRONLY | O_CREAT | O_TRUNC, name) ||
          !redirect(argv[4], 2, O_WRONLY | O_CREAT | O_TRUNC, name))
        _exit(126);
      execv(argv[5], argv + 5);
      _exit(127);
    }
    alarm(kWallSeconds);
    int status = 0;
    struct rusage usage;
    pid_t waited;
    while ((waited = wait4(pid, &status, 0, &usage)) < 0 && errno == EINTR) kill(pid, SIGKILL);
    long long wall = nowNs() - start;
    alarm(0);
    if (waited != pid) {
      result = 1;
    } else if (!WIFEXITED(status) || WEXITSTATUS(status) >= 126) {
      fprintf(stderr, "%s failed (status %d)\n", argv[5], status);
      result = 1;
    } else {
      printf("%lld %ld\n", wall, usage.ru_maxrss);
    }
  }
  terminal.close();
  return result;
}
