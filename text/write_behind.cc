/*
 * Two buffers trade places between a sink and one writer thread: handOver gives the filled one to
 * writerLoop as pending and takes the spare for the sink to fill. The thread starts at the first
 * handOver, so drainWrites and stopWriteBehind accept a sink that has no state yet. One lock
 * guards pending, spare, failed and stop, and one condition serves both sides. A failed write
 * reaches the sink only at a later handOver or drainWrites.
 */
#include "text/write_behind.h"

#include <errno.h>
#include <stdlib.h>
#include <unistd.h>

#include "text/memory.h"

#if !defined(_WIN32)
#include <pthread.h>
#endif

#if defined(_WIN32)

// Windows builds write in place: no thread library is sure to be there.
void useWriteBehind(Sink&) {}

#else

namespace {

struct WriteBehind {
  pthread_t thread;
  bool running = false;
  pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
  pthread_cond_t changed = PTHREAD_COND_INITIALIZER;
  int fd = -1;
  char* pending = nullptr;  // the buffer being written, or none
  size_t pendingSize = 0;
  char* spare = nullptr;  // the buffer the writer has finished with
  bool failed = false;    // a write failed: nothing more is written
  bool stop = false;
};

void* writerLoop(void* argument) {
  WriteBehind& w = *static_cast<WriteBehind*>(argument);
  pthread_mutex_lock(&w.lock);
  for (;;) {
    while (!w.pending && !w.stop) pthread_cond_wait(&w.changed, &w.lock);
    if (!w.pending) break;
    char* p = w.pending;
    size_t n = w.pendingSize;
    bool failed = w.failed;
    // The write runs unlocked, but w.pending stays set until it ends, so waitIdle keeps the other
    // side from swapping buffers meanwhile.
    pthread_mutex_unlock(&w.lock);
    while (n > 0 && !failed) {
      ssize_t written = write(w.fd, p, n);
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0) {
        failed = true;
        break;
      }
      // A short write resumes where it ended: of 4096 bytes, a return of 1000 leaves 3096 for the
      // next pass.
      p += written;
      n -= static_cast<size_t>(written);
    }
    pthread_mutex_lock(&w.lock);
    w.failed = failed;
    w.spare = w.pending;
    w.pending = nullptr;
    pthread_cond_broadcast(&w.changed);
  }
  pthread_mutex_unlock(&w.lock);
  return nullptr;
}

// Waits until the writer holds no buffer; returns with the lock held.
void waitIdle(WriteBehind& w) {
  pthread_mutex_lock(&w.lock);
  while (w.pending) pthread_cond_wait(&w.changed, &w.lock);
}

WriteBehind* writerOf(const Sink& sink) {
  return static_cast<WriteBehind*>(sink.writerState);
}

bool start(Sink& sink) {
  WriteBehind* w = new WriteBehind;
  w->fd = sink.fd;
  // This becomes sink.bytes at the first swap, so it needs the same capacity and slack.
  w->spare = static_cast<char*>(reallocOrFail(nullptr, sink.capacity + kSinkSlack));
  if (pthread_create(&w->thread, nullptr, writerLoop, w) != 0) {
    // No thread to be had: this sink writes in place, as any other.
    free(w->spare);
    delete w;
    sink.writer = nullptr;
    return false;
  }
  w->running = true;
  sink.writerState = w;
  return true;
}

bool handOver(Sink& sink) {
  if (sink.failed) return false;
  if (!sink.writerState && !start(sink)) return flushSink(sink);
  WriteBehind& w = *writerOf(sink);
  waitIdle(w);
  // The failure belongs to an earlier buffer; the bytes now in the sink are dropped unwritten.
  if (w.failed) {
    pthread_mutex_unlock(&w.lock);
    sink.failed = true;
    sink.size = 0;
    return false;
  }
  if (sink.size > 0) {
    w.pending = sink.bytes;
    w.pendingSize = sink.size;
    sink.bytes = w.spare;
    w.spare = nullptr;
    sink.size = 0;
    pthread_cond_broadcast(&w.changed);
  }
  pthread_mutex_unlock(&w.lock);
  return true;
}

bool drainWrites(Sink& sink) {
  if (!sink.writerState) return !sink.failed;
  WriteBehind& w = *writerOf(sink);
  waitIdle(w);
  if (w.failed) sink.failed = true;
  pthread_mutex_unlock(&w.lock);
  return !sink.failed;
}

void stopWriteBehind(Sink& sink) {
  if (!sink.writerState) return;
  WriteBehind* w = writerOf(sink);
  waitIdle(*w);
  w->stop = true;
  pthread_cond_broadcast(&w->changed);
  pthread_mutex_unlock(&w->lock);
  // The thread still takes and releases the lock on its way out, so the state can be freed only
  // after the join.
  pthread_join(w->thread, nullptr);
  free(w->spare);
  delete w;
  sink.writerState = nullptr;
}

const SinkWriter kWriteBehind = {handOver, drainWrites, stopWriteBehind};

}  // namespace

void useWriteBehind(Sink& sink) {
  if (sink.fd >= 0) sink.writer = &kWriteBehind;
}

#endif
