#include "driver/scan_ahead.h"

#if defined(_WIN32)

bool startScanAhead(LineReader&, ScanAhead**) {
  return false;
}
void stopScanAhead(LineReader&, ScanAhead*) {}

#else

#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <chrono>

namespace {

constexpr unsigned kChunkLines = 8192;
constexpr unsigned kSlots = 8;

// How far one chunk of a pass looks. The first ones after the buffer has
// been filled are short, so that the loop waits little for its first lines.
size_t chunkReach(uint64_t index) {
  return index == 0 ? 4096 : index == 1 ? 16384 : index == 2 ? 65536 : 262144;
}

struct Chunk {
  size_t base = 0;  // the line ends are offsets from it
  size_t scannedTo = 0;
  unsigned count = 0;
  uint32_t ends[kChunkLines];
  uint8_t tags[kChunkLines];
};

}  // namespace

// A pass scans the bytes read so far, from where the reader stood when the
// loop asked for it, a chunk at a time into a ring of slots: chunk i goes
// to slot i % kSlots, and the one the loop has taken last is still in use.
//
// Handing a chunk over must cost far less than making it: the side that
// finds nothing to do spins a little before it sleeps, and the other side
// wakes it only when it sleeps (the flags and counts are sequentially
// consistent atomics, so that a sleeper's flag and its last look at the
// counts cannot both miss the other side's change).
struct ScanAhead {
  pthread_t thread;
  pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
  pthread_cond_t changed = PTHREAD_COND_INITIALIZER;
  bool passOpen = false;              // the loop's own: it asked for a pass not yet ended
  std::atomic<bool> scanning{false};  // the thread works on a pass
  std::atomic<bool> stop{false};
  std::atomic<uint64_t> published{0};  // chunks of the pass made
  std::atomic<uint64_t> taken{0};      // and taken by the loop
  std::atomic<bool> loopSleeps{false};
  std::atomic<bool> threadSleeps{false};
  // The pass, set by the loop while the thread is idle.
  char* buf = nullptr;
  size_t end = 0;
  size_t plainUntil = 0;
  // Where the pass stands: the thread's own while it scans.
  size_t from = 0;     // the next chunk's first byte
  size_t linePos = 0;  // where the next line starts
  Chunk chunks[kSlots];
};

namespace {

void pause() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  __asm__ __volatile__("yield");
#endif
}

int64_t nowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Waits until ready() holds: spinning for a few microseconds, then giving
// the processor away in turns (to the writer, on a machine with few) for
// some tens, longer than a chunk takes to make, and only then sleeping,
// which costs the other side a wake and this one the time to be woken.
// `sleeps` says that this side sleeps, for the other side's wake().
template <typename Ready>
void waitFor(ScanAhead& s, std::atomic<bool>& sleeps, Ready ready) {
  for (int i = 0; i < 64; ++i) {
    if (ready()) return;
    pause();
  }
  int64_t until = nowNs() + 100000;
  while (nowNs() < until) {
    if (ready()) return;
    sched_yield();
  }
  pthread_mutex_lock(&s.lock);
  sleeps = true;
  while (!ready()) pthread_cond_wait(&s.changed, &s.lock);
  sleeps = false;
  pthread_mutex_unlock(&s.lock);
}

void wake(ScanAhead& s, const std::atomic<bool>& sleeps) {
  if (!sleeps) return;
  pthread_mutex_lock(&s.lock);
  pthread_cond_broadcast(&s.changed);
  pthread_mutex_unlock(&s.lock);
}

// The thread makes chunk p only while its slot is free of the ones the
// loop holds; once the ring is full it waits until half of it is free, so
// that it is not woken for every chunk taken.
bool roomFor(const ScanAhead& s, uint64_t p) {
  return p + 1 < s.taken + kSlots;
}
bool roomAfterFull(const ScanAhead& s, uint64_t p) {
  return p + 1 + kSlots / 2 <= s.taken + kSlots;
}

void* scanLoop(void* argument) {
  ScanAhead& s = *static_cast<ScanAhead*>(argument);
  for (;;) {
    waitFor(s, s.threadSleeps, [&] { return s.stop || s.scanning; });
    if (s.stop) break;
    uint64_t index = s.published;
    if (!roomFor(s, index)) {
      waitFor(s, s.threadSleeps, [&] { return s.stop || roomAfterFull(s, index); });
      if (s.stop) break;
    }
    Chunk& c = s.chunks[index % kSlots];
    size_t from = s.from;
    size_t linePos = s.linePos;
    size_t reach = s.end - from < chunkReach(index) ? s.end : from + chunkReach(index);

    // The reader's own scan, but leaving every byte as it is.
    LineEndScan scan = scanLineEnds(s.buf, from, reach, s.plainUntil, c.ends, kChunkLines, false);
    for (unsigned i = 0; i < scan.count; ++i) {
      size_t lineEnd = from + (c.ends[i] & 0x7FFFFFFF);
      std::string_view line(s.buf + linePos, lineEnd + 1 - linePos);
      c.tags[i] = tagOf(plainLabelEnd(line));
      linePos = lineEnd + 1 + (c.ends[i] >> 31);
    }
    c.base = from;
    c.scannedTo = scan.scannedTo;
    c.count = scan.count;
    s.from = scan.scannedTo;
    s.linePos = linePos;
    if (scan.count > 0) {
      s.published = index + 1;
    } else {
      // Where the reader's own scan would find nothing: the loop takes the
      // slow path from here, and the thread touches the buffer no more.
      s.scanning = false;
    }
    wake(s, s.loopSleeps);
  }
  return nullptr;
}

// The reader's findLineEnds while the thread scans for it.
bool nextBatch(LineReader& r, void* context) {
  ScanAhead& s = *static_cast<ScanAhead*>(context);
  if (!s.passOpen) {
    // The slow path has taken the reader as far as it stands now. The
    // reader finds the first batch itself, as it would alone, and the
    // thread, woken for a pass over the rest of what has been read, has the
    // time that batch takes to start: no wait for it here.
    if (!findOwnLineEnds(r)) return false;
    uint32_t last = r.lineEnds[r.endCount - 1];
    s.passOpen = true;
    s.published = s.taken = 0;
    s.buf = r.buf;
    s.from = r.scanned;
    s.end = r.end;
    s.plainUntil = r.plainUntil;
    s.linePos = r.batchBase + (last & 0x7FFFFFFF) + 1 + (last >> 31);
    s.scanning = true;
    wake(s, s.threadSleeps);
    return true;
  }
  uint64_t next = s.taken;
  waitFor(s, s.loopSleeps, [&] { return s.published > next || !s.scanning; });
  if (s.published > next) {
    const Chunk& c = s.chunks[next % kSlots];
    s.taken = next + 1;  // the chunk before is free
    if (roomAfterFull(s, s.published)) wake(s, s.threadSleeps);
    r.batchBase = c.base;
    r.batchEnds = c.ends;
    r.batchTags = c.tags;
    r.nextEnd = 0;
    r.endCount = c.count;
    r.scanned = c.scannedTo;
    return true;
  }
  // The pass is over and the thread idle: it stopped scanning after its
  // last chunk.
  s.passOpen = false;
  r.batchEnds = nullptr;
  r.batchTags = nullptr;
  r.nextEnd = r.endCount = 0;
  return false;
}

}  // namespace

bool startScanAhead(LineReader& reader, ScanAhead** scanAhead) {
  ScanAhead* s = new ScanAhead;
  if (pthread_create(&s->thread, nullptr, scanLoop, s) != 0) {
    delete s;
    return false;
  }
  reader.nextBatch = nextBatch;
  reader.batchContext = s;
  *scanAhead = s;
  return true;
}

void stopScanAhead(LineReader& reader, ScanAhead* s) {
  if (!s) return;
  pthread_mutex_lock(&s->lock);
  s->stop = true;
  pthread_cond_broadcast(&s->changed);
  pthread_mutex_unlock(&s->lock);
  pthread_join(s->thread, nullptr);
  delete s;
  if (reader.batchContext == s) {
    reader.nextBatch = nullptr;
    reader.batchContext = nullptr;
    reader.batchEnds = nullptr;
    reader.batchTags = nullptr;
  }
}

#endif
