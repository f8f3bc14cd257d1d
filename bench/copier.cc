// The floor vorka is measured against: the least a line copier must do.
// Reads 1 MiB blocks, finds line feeds with memchr, drops carriage returns,
// writes CR LF for each LF through one 1 MiB output buffer.
//
//   vorka_copier <in> <out>
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include <memory>

namespace {

constexpr size_t kBlock = 1 << 20;

int outFd = -1;
std::unique_ptr<char[]> outBuf;  // never cleared, as vorka's are not
size_t outLen = 0;

bool flushOut() {
  const char* p = outBuf.get();
  size_t left = outLen;
  while (left > 0) {
    ssize_t n = write(outFd, p, left);
    if (n <= 0) return false;
    p += n;
    left -= static_cast<size_t>(n);
  }
  outLen = 0;
  return true;
}

// Appends [p, end) without its carriage returns; cr is the first CR at or
// after p (or end).
void copyWithoutCr(const char* p, const char* end, const char* cr) {
  while (p < end) {
    const char* stop = cr < end ? cr : end;
    memcpy(outBuf.get() + outLen, p, static_cast<size_t>(stop - p));
    outLen += static_cast<size_t>(stop - p);
    if (stop == end) return;
    p = stop + 1;
    const void* next = memchr(p, '\r', static_cast<size_t>(end - p));
    cr = next ? static_cast<const char*>(next) : end;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  int in = open(argv[1], O_RDONLY);
  outFd = open(argv[2], O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (in < 0 || outFd < 0) return 1;
  // Reads land on a cache-line boundary, as vorka's do: the kernel copies
  // into an address that is not so aligned at a fraction of the speed.
  alignas(64) static char block[kBlock];
  // Room for a whole block with every byte a line feed turned into CR LF.
  outBuf.reset(new char[2 * kBlock]);
  for (;;) {
    ssize_t n = read(in, block, kBlock);
    if (n < 0) return 1;
    if (n == 0) break;
    const char* p = block;
    const char* end = p + n;
    const void* firstCr = memchr(p, '\r', static_cast<size_t>(n));
    const char* cr = firstCr ? static_cast<const char*>(firstCr) : end;
    while (p < end) {
      const void* found = memchr(p, '\n', static_cast<size_t>(end - p));
      const char* lf = found ? static_cast<const char*>(found) : end;
      if (cr < p) {
        const void* next = memchr(p, '\r', static_cast<size_t>(end - p));
        cr = next ? static_cast<const char*>(next) : end;
      }
      copyWithoutCr(p, lf, cr);
      if (lf == end) break;
      outBuf[outLen++] = '\r';
      outBuf[outLen++] = '\n';
      p = lf + 1;
    }
    if (outLen >= kBlock && !flushOut()) return 1;
  }
  if (!flushOut() || close(outFd) != 0) return 1;
  return 0;
}
