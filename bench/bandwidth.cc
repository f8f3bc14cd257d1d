// The ceilings under the floors, for context: how fast this machine copies
// memory, reads a file from the page cache and writes a new file. Prints the
// median of several passes in GB/s (10^9 bytes a second).
//
//   vorka_bandwidth memcpy <MiB>        memcpy between two buffers of that size
//   vorka_bandwidth read <file>         read() the file into a 256 KiB buffer
//   vorka_bandwidth write <file> <MB>   write() a new file of that many MB
//
// A copier must at least read its input and write its output; memcpy shows
// how far from the memory's own speed either of those is.
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

constexpr int kPasses = 5;
constexpr size_t kBlock = 256 << 10;
constexpr size_t kAlign = 4096;

int64_t nowNs() {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1000000000LL + t.tv_nsec;
}

// Page-aligned memory, every page touched, so that no pass pays for faults.
class Buffer {
 public:
  explicit Buffer(size_t size) : raw_(new char[size + kAlign]) {
    uintptr_t p = reinterpret_cast<uintptr_t>(raw_.get());
    data_ = raw_.get() + ((kAlign - p % kAlign) % kAlign);
    memset(data_, 'x', size);
  }
  char* data() const { return data_; }

 private:
  std::unique_ptr<char[]> raw_;
  char* data_;
};

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

double memcpyPass(size_t size) {
  static Buffer from(size), to(size);
  int64_t t = nowNs();
  memcpy(to.data(), from.data(), size);
  t = nowNs() - t;
  // Keeps the copy from being dropped as unused.
  if (to.data()[size / 2] != 'x') abort();
  return static_cast<double>(size) / static_cast<double>(t);
}

// -1 when the file cannot be read.
double readPass(const char* path) {
  static Buffer block(kBlock);
  int fd = open(path, O_RDONLY);
  if (fd < 0) return -1;
  int64_t t = nowNs();
  size_t total = 0;
  for (;;) {
    ssize_t n = read(fd, block.data(), kBlock);
    if (n < 0) return -1;
    if (n == 0) break;
    total += static_cast<size_t>(n);
  }
  t = nowNs() - t;
  close(fd);
  return static_cast<double>(total) / static_cast<double>(t);
}

// Each pass writes a file that did not exist, as the copiers do: the earlier
// one is removed and everything written back before the clock starts.
double writePass(const char* path, size_t size) {
  static Buffer block(kBlock);
  unlink(path);
  sync();
  int64_t t = nowNs();
  int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (fd < 0) return -1;
  for (size_t left = size; left > 0;) {
    ssize_t n = write(fd, block.data(), std::min(left, kBlock));
    if (n <= 0) return -1;
    left -= static_cast<size_t>(n);
  }
  if (close(fd) != 0) return -1;
  t = nowNs() - t;
  return static_cast<double>(size) / static_cast<double>(t);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: %s memcpy MiB | read file | write file MB\n", argv[0]);
    return 2;
  }
  std::vector<double> rates;
  for (int i = 0; i < kPasses; ++i) {
    double rate = -1;
    if (strcmp(argv[1], "memcpy") == 0) {
      rate = memcpyPass(strtoull(argv[2], nullptr, 10) << 20);
    } else if (strcmp(argv[1], "read") == 0) {
      rate = readPass(argv[2]);
    } else if (strcmp(argv[1], "write") == 0 && argc > 3) {
      rate = writePass(argv[2], strtoull(argv[3], nullptr, 10) * 1000000);
    } else {
      fprintf(stderr, "unknown measure %s\n", argv[1]);
      return 2;
    }
    if (rate < 0) {
      perror(argv[2]);
      return 1;
    }
    rates.push_back(rate);
  }
  if (strcmp(argv[1], "write") == 0) unlink(argv[2]);
  printf("%.2f\n", median(rates));
  return 0;
}
