// The pipelined floor: the same job as vorka_copier (carriage returns dropped,
// every line feed written as CR LF) split over three threads, so that reading,
// transforming and writing overlap instead of adding up. One thread reads
// 256 KiB blocks into a ring of page-aligned buffers, one turns each block
// into its CR LF form in a second ring, and one writes those out. What is
// left is the slowest of the three stages: on a warm page cache, the kernel
// filling the output's new pages or the transformation, each about half the
// speed of memcpy (-v shows which).
//
//   vorka_copier3 <in> <out> [-v]
//
// -v prints, on the error stream, how long each stage worked and waited.
// The output is byte for byte that of vorka_copier: the transformation keeps
// no state from one byte to the next, so blocks may be cut anywhere.
#include <errno.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr size_t kBlock = 256 << 10;
// Enough blocks in flight that a stage that stalls for a moment (a page
// fault, a write-back) does not stop the others.
constexpr size_t kSlots = 4;
// Page-aligned, so the kernel's copies to and from user memory run at full
// speed.
constexpr size_t kAlign = 4096;
// The vector loop reads and writes up to 16 bytes past the last byte it
// keeps; the slack keeps those accesses inside the buffers.
constexpr size_t kSlack = 64;

// Memory aligned to kAlign, from the ordinary allocator.
class AlignedBuffer {
 public:
  explicit AlignedBuffer(size_t size) : raw_(new char[size + kAlign]) {
    uintptr_t p = reinterpret_cast<uintptr_t>(raw_.get());
    data_ = raw_.get() + ((kAlign - p % kAlign) % kAlign);
  }
  char* data() const { return data_; }

 private:
  std::unique_ptr<char[]> raw_;
  char* data_;
};

struct Slot {
  explicit Slot(size_t capacity) : buffer(capacity + kSlack) {}
  AlignedBuffer buffer;
  size_t size = 0;
};

// Hands slots from one thread to the next in order. The producer fills the
// slot that emptySlot() gives and publishes it; the consumer takes it with
// fullSlot() and gives it back with release(). Each call locks once, a few
// thousand times for a large file.
class Ring {
 public:
  explicit Ring(size_t capacity) {
    for (auto& s : slots_) s.reset(new Slot(capacity));
  }

  // Null once the run has been cancelled.
  Slot* emptySlot() {
    std::unique_lock<std::mutex> lock(mutex_);
    notFull_.wait(lock, [&] { return cancelled_ || published_ - released_ < kSlots; });
    return cancelled_ ? nullptr : slots_[published_ % kSlots].get();
  }
  void publish() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ++published_;
    }
    notEmpty_.notify_one();
  }
  // After the last block the producer closes the ring.
  void close() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      closed_ = true;
    }
    notEmpty_.notify_one();
  }

  // Null at the end of the input or once the run has been cancelled.
  Slot* fullSlot() {
    std::unique_lock<std::mutex> lock(mutex_);
    notEmpty_.wait(lock, [&] { return cancelled_ || closed_ || released_ < published_; });
    if (cancelled_ || released_ == published_) return nullptr;
    return slots_[released_ % kSlots].get();
  }
  void release() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ++released_;
    }
    notFull_.notify_one();
  }

  // A stage failed: every wait on this ring returns at once.
  void cancel() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      cancelled_ = true;
    }
    notFull_.notify_all();
    notEmpty_.notify_all();
  }

 private:
  std::unique_ptr<Slot> slots_[kSlots];
  std::mutex mutex_;
  std::condition_variable notFull_, notEmpty_;
  size_t published_ = 0, released_ = 0;
  bool closed_ = false, cancelled_ = false;
};

#if defined(__SSE2__)
// The 16 bytes at p, whose CRs and LFs are the bits of `ends` and whose LFs
// those of `lfs`, written to o without CRs and with LFs as CR LF; returns
// the end of what it wrote. Each run of bytes before a CR or LF goes out with
// one 16-byte store (what it writes past the run is overwritten by what
// follows), then CR LF, which is kept only for a LF. The first two CRs or
// LFs, which is all that most 16 bytes of text hold, take no branch: bit 16
// stands for the end of the 16 bytes when there are fewer.
inline char* sixteenToCrLf(const char* p, unsigned ends, unsigned lfs, char* o) {
  unsigned from = 0;
  unsigned left = ends | 0x10000;
  for (int k = 0; k < 2; ++k) {
    unsigned at = static_cast<unsigned>(__builtin_ctz(left));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o),
                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + from)));
    o += at - from;
    memcpy(o, "\r\n", 2);
    o += ((lfs >> at) & 1) * 2;
    from = at + (at < 16);
    left = (left & (left - 1)) | 0x10000;
  }
  for (left &= 0xFFFF; left != 0; left &= left - 1) {
    unsigned at = static_cast<unsigned>(__builtin_ctz(left));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o),
                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + from)));
    o += at - from;
    memcpy(o, "\r\n", 2);
    o += ((lfs >> at) & 1) * 2;
    from = at + 1;
  }
  _mm_storeu_si128(reinterpret_cast<__m128i*>(o),
                   _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + from)));
  return o + 16 - from;
}

unsigned mask16(__m128i v, __m128i byte) {
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, byte)));
}
#endif

// Appends [in, in + n) to out without its carriage returns and with every
// line feed as CR LF; returns the bytes written, at most 2 * n. May read up
// to 16 bytes past in + n and write up to 16 past the end of what it keeps.
size_t toCrLf(const char* in, size_t n, char* out) {
  char* o = out;
  size_t i = 0;
#if defined(__SSE2__)
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i cr = _mm_set1_epi8('\r');
  // 64 bytes a step. Those without a CR or LF, the inside of a long line,
  // are copied as they are: taking them 16 bytes at a time would load bytes
  // just stored past the end, which stalls when the input and the output
  // sit at the same offset in their pages, as page-aligned buffers do.
  for (; i + 64 <= n; i += 64) {
    const char* p = in + i;
    __m128i v[4];
    uint64_t lfs = 0, ends = 0;
    for (int k = 0; k < 4; ++k) {
      v[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
      uint64_t l = mask16(v[k], lf);
      lfs |= l << (16 * k);
      ends |= (l | mask16(v[k], cr)) << (16 * k);
    }
    if (ends == 0) {
      for (int k = 0; k < 4; ++k) _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 16 * k), v[k]);
      o += 64;
      continue;
    }
    for (int k = 0; k < 4; ++k) {
      o = sixteenToCrLf(p + 16 * k, static_cast<unsigned>(ends >> (16 * k)) & 0xFFFF,
                        static_cast<unsigned>(lfs >> (16 * k)) & 0xFFFF, o);
    }
  }
  for (; i + 16 <= n; i += 16) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
    unsigned lfs = mask16(v, lf);
    o = sixteenToCrLf(in + i, lfs | mask16(v, cr), lfs, o);
  }
#endif
  for (; i < n; ++i) {
    char c = in[i];
    if (c == '\r') continue;
    if (c == '\n') *o++ = '\r';
    *o++ = c;
  }
  return static_cast<size_t>(o - out);
}

int64_t nowNs() {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1000000000LL + t.tv_nsec;
}

// Time a stage spent doing its work and waiting for the stage next to it.
struct StageTimes {
  int64_t work = 0, wait = 0;
  void print(const char* name) const {
    fprintf(stderr, "%-9s %8.2f ms working %8.2f ms waiting\n", name, work / 1e6, wait / 1e6);
  }
};

std::atomic<bool> failed{false};
Ring* readRing = nullptr;   // reader -> transformer
Ring* writeRing = nullptr;  // transformer -> writer

void fail() {
  failed = true;
  readRing->cancel();
  writeRing->cancel();
}

void readStage(int fd, StageTimes& times) {
  for (;;) {
    int64_t t0 = nowNs();
    Slot* slot = readRing->emptySlot();
    int64_t t1 = nowNs();
    times.wait += t1 - t0;
    if (!slot) return;
    ssize_t n;
    do {
      n = read(fd, slot->buffer.data(), kBlock);
    } while (n < 0 && errno == EINTR);
    times.work += nowNs() - t1;
    if (n < 0) return fail();
    if (n == 0) return readRing->close();
    slot->size = static_cast<size_t>(n);
    readRing->publish();
  }
}

void transformStage(StageTimes& times) {
  for (;;) {
    int64_t t0 = nowNs();
    Slot* in = readRing->fullSlot();
    Slot* out = in ? writeRing->emptySlot() : nullptr;
    int64_t t1 = nowNs();
    times.wait += t1 - t0;
    if (!in) {
      if (!failed) writeRing->close();
      return;
    }
    if (!out) return;
    out->size = toCrLf(in->buffer.data(), in->size, out->buffer.data());
    times.work += nowNs() - t1;
    readRing->release();
    writeRing->publish();
  }
}

void writeStage(int fd, StageTimes& times) {
  for (;;) {
    int64_t t0 = nowNs();
    Slot* slot = writeRing->fullSlot();
    int64_t t1 = nowNs();
    times.wait += t1 - t0;
    if (!slot) return;
    const char* p = slot->buffer.data();
    size_t left = slot->size;
    while (left > 0) {
      ssize_t n = write(fd, p, left);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return fail();
      p += n;
      left -= static_cast<size_t>(n);
    }
    times.work += nowNs() - t1;
    writeRing->release();
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: %s in out [-v]\n", argv[0]);
    return 2;
  }
  bool verbose = argc > 3 && strcmp(argv[3], "-v") == 0;
  int in = open(argv[1], O_RDONLY);
  int out = open(argv[2], O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (in < 0 || out < 0) return 1;
  Ring reads(kBlock), writes(2 * kBlock);
  readRing = &reads;
  writeRing = &writes;
  StageTimes readTimes, transformTimes, writeTimes;
  int64_t start = nowNs();
  std::thread transformer(transformStage, std::ref(transformTimes));
  std::thread writer(writeStage, out, std::ref(writeTimes));
  readStage(in, readTimes);
  transformer.join();
  writer.join();
  if (close(out) != 0) failed = true;
  if (verbose) {
    readTimes.print("read");
    transformTimes.print("transform");
    writeTimes.print("write");
    fprintf(stderr, "%-9s %8.2f ms\n", "total", (nowNs() - start) / 1e6);
  }
  return failed ? 1 : 0;
}
