#include "driver/cores.h"

#include <stdio.h>

#if !defined(_WIN32)
#include <unistd.h>
#endif

#include <string>

#if defined(__linux__)
#include <sched.h>
#endif

namespace {

// The decimal number at the start of text (after blanks), or -1 when there
// is none or it does not fit.
long long leadingNumber(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  long long n = 0;
  size_t start = i;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    if (n > (1LL << 50)) return -1;
    n = n * 10 + (text[i] - '0');
  }
  return i == start ? -1 : n;
}

unsigned wholeCpus(long long quota, long long period) {
  if (quota <= 0 || period <= 0) return 0;
  return static_cast<unsigned>((quota + period - 1) / period);
}

#if defined(__linux__)
// A small file's text, empty when it cannot be read.
std::string fileText(const std::string& path) {
  std::string text;
  FILE* f = fopen(path.c_str(), "r");
  if (!f) return text;
  char buf[256];
  size_t n = fread(buf, 1, sizeof buf, f);
  fclose(f);
  text.assign(buf, n);
  return text;
}

// The least non-zero of a and b (0: neither limits).
unsigned tighter(unsigned a, unsigned b) {
  return a == 0 ? b : b == 0 ? a : a < b ? a : b;
}

// The quota of the group at `path` under `root`, and of each group above
// it: the tightest limits.
template <typename Read>
unsigned quotaUpFrom(const std::string& root, std::string path, Read read) {
  unsigned cores = read(root);  // the mount's own group: a container's
  for (;;) {
    cores = tighter(cores, read(root + path));
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos || path.size() <= 1) break;
    path.resize(slash == 0 ? 1 : slash);
    if (path == "/") break;
  }
  return cores;
}

unsigned quotaCores() {
  std::string groups = fileText("/proc/self/cgroup");
  unsigned cores = 0;
  size_t at = 0;
  while (at < groups.size()) {
    size_t end = groups.find('\n', at);
    if (end == std::string::npos) end = groups.size();
    std::string line = groups.substr(at, end - at);
    at = end + 1;
    size_t first = line.find(':'), second = line.find(':', first + 1);
    if (first == std::string::npos || second == std::string::npos) continue;
    std::string controllers = line.substr(first + 1, second - first - 1);
    std::string path = line.substr(second + 1);
    if (controllers.empty()) {  // v2
      for (const char* root : {"/sys/fs/cgroup", "/sys/fs/cgroup/unified"})
        cores = tighter(cores, quotaUpFrom(root, path, [](const std::string& dir) {
                          return coresOfCpuMax(fileText(dir + "/cpu.max"));
                        }));
    } else if ((',' + controllers + ',').find(",cpu,") != std::string::npos) {  // v1
      for (const char* root : {"/sys/fs/cgroup/cpu", "/sys/fs/cgroup/cpu,cpuacct"})
        cores = tighter(cores, quotaUpFrom(root, path, [](const std::string& dir) {
                          return coresOfCfsQuota(fileText(dir + "/cpu.cfs_quota_us"),
                                                 fileText(dir + "/cpu.cfs_period_us"));
                        }));
    }
  }
  return cores;
}
#endif

}  // namespace

unsigned coresOfCpuMax(std::string_view text) {
  size_t blank = text.find(' ');
  if (blank == std::string_view::npos) return 0;
  return wholeCpus(leadingNumber(text.substr(0, blank)), leadingNumber(text.substr(blank + 1)));
}

unsigned coresOfCfsQuota(std::string_view quota, std::string_view period) {
  return wholeCpus(leadingNumber(quota), leadingNumber(period));
}

unsigned usableCores() {
  unsigned cores = 0;
#if defined(__linux__)
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) cores = static_cast<unsigned>(CPU_COUNT(&set));
#endif
#if defined(_WIN32)
  // Windows builds start no helper threads, whatever the count.
  if (cores == 0) cores = 1;
#else
  if (cores == 0) {
    long n = sysconf(_SC_NPROCESSORS_ONLN);
    cores = n > 0 ? static_cast<unsigned>(n) : 1;
  }
#endif
#if defined(__linux__)
  unsigned granted = quotaCores();
  if (granted > 0 && granted < cores) cores = granted;
#endif
  return cores;
}
