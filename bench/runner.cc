// Runs a command several times and prints, for each run, its wall time in
// nanoseconds and its peak resident set in KiB (from wait4), one run a line.
//
//   vorka_runner <runs> <stdin> <stdout> <stderr> <program> [args...]
//
// The three file arguments redirect the command's streams ("-" keeps them).
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace {

bool redirect(const char* path, int fd, int flags) {
  if (path[0] == '-' && path[1] == 0) return true;
  int f = open(path, flags, 0666);
  if (f < 0) return false;
  dup2(f, fd);
  close(f);
  return true;
}

long long nowNs() {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1000000000LL + t.tv_nsec;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 6) {
    fprintf(stderr, "usage: %s runs stdin stdout stderr program [args...]\n", argv[0]);
    return 2;
  }
  int runs = atoi(argv[1]);
  for (int i = 0; i < runs; ++i) {
    long long start = nowNs();
    pid_t pid = fork();
    if (pid < 0) return 1;
    if (pid == 0) {
      if (!redirect(argv[2], 0, O_RDONLY) || !redirect(argv[3], 1, O_WRONLY | O_CREAT | O_TRUNC) ||
          !redirect(argv[4], 2, O_WRONLY | O_CREAT | O_TRUNC))
        _exit(126);
      execv(argv[5], argv + 5);
      _exit(127);
    }
    int status = 0;
    struct rusage usage;
    if (wait4(pid, &status, 0, &usage) != pid) return 1;
    long long wall = nowNs() - start;
    if (!WIFEXITED(status) || WEXITSTATUS(status) >= 126) {
      fprintf(stderr, "%s failed (status %d)\n", argv[5], status);
      return 1;
    }
    printf("%lld %ld\n", wall, usage.ru_maxrss);
  }
  return 0;
}
