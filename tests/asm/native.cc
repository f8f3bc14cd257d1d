/*
 * Puts assembled code into executable memory and calls it in forked children. Loading copies the
 * bytes while the pages are writable, then trades write for execute permission. Children inherit
 * that mapping, so one image serves many runs until it is unloaded. Each run has its own shared
 * mapping, through which the child hands back its data block and the end of its trace; the parent
 * reads them only after a clean exit.
 */
#include "tests/asm/native.h"

#include <signal.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr size_t kPage = 4096;
// Room for far more entries than the interpreter lets a program write, so
// a runaway program hits the guard page rather than a short buffer.
constexpr size_t kTracePages = 64;

// Must fit in one page, because the trace begins on the next: 8 + 128 * 2 = 264 bytes.
struct Shared {
  uint64_t traceEnd;
  uint16_t memory[kMemoryWords];
};

using Entry = uint64_t (*)(uint16_t* trace, uint16_t* memory);

}  // namespace

bool loadImage(const std::string& binary, NativeImage* image) {
  // Rounds up to whole pages: 5000 bytes take 8192. An empty binary gives 0, a length mmap
  // rejects.
  size_t size = (binary.size() + kPage - 1) / kPage * kPage;
  if (size == 0) return false;
  void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) return false;
  memcpy(p, binary.data(), binary.size());
  if (mprotect(p, size, PROT_READ | PROT_EXEC) != 0) {
    munmap(p, size);
    return false;
  }
  image->base = p;
  image->size = size;
  return true;
}

void unloadImage(NativeImage* image) {
  if (image->base) munmap(image->base, image->size);
  image->base = nullptr;
}

uint32_t entryOffset(const NativeImage& image, int index) {
  uint32_t offset;
  // The table starts at the image's first byte, so slot 3 is read from byte 12. The caller keeps
  // index within the table.
  memcpy(&offset, static_cast<const char*>(image.base) + 4 * index, 4);
  return offset;
}

NativeRun runNative(const NativeImage& image, uint32_t offset, const uint16_t* memory) {
  NativeRun run;
  // One shared page for the header, the trace pages, then the guard page.
  size_t total = (2 + kTracePages) * kPage;
  // Shared, since the child's writes to a private mapping would stay invisible to the parent.
  void* p = mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) {
    run.failure = "no memory for the trace";
    return run;
  }
  char* bytes = static_cast<char*>(p);
  mprotect(bytes + (1 + kTracePages) * kPage, kPage, PROT_NONE);
  Shared* shared = reinterpret_cast<Shared*>(bytes);
  uint16_t* trace = reinterpret_cast<uint16_t*>(bytes + kPage);
  memcpy(shared->memory, memory, sizeof shared->memory);
  shared->traceEnd = 0;

  pid_t child = fork();
  if (child == 0) {
    alarm(10);
    Entry entry = reinterpret_cast<Entry>(static_cast<char*>(image.base) + offset);
    shared->traceEnd = entry(trace, shared->memory);
    // Skips the exit handlers and stdio buffers inherited from the test process.
    _exit(0);
  }
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child) {
    run.failure = "could not run a child process";
  } else if (WIFSIGNALED(status)) {
    int sig = WTERMSIG(status);
    run.failure = sig == SIGALRM   ? "still running after 10 s"
                  : sig == SIGSEGV ? "crashed (SIGSEGV: wild jump or trace overrun)"
                                   : "killed by signal " + std::to_string(sig);
  } else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    run.failure = "child ended abnormally";
  } else {
    uint64_t start = reinterpret_cast<uint64_t>(trace);
    size_t count = (shared->traceEnd - start) / 2;
    // An end below the start makes the subtraction wrap, hence the first check. A completely full
    // trace, 64 * 4096 / 2 = 131072 entries, is still accepted.
    if (shared->traceEnd < start || count > kTracePages * kPage / 2) {
      run.failure = "returned a trace pointer outside the buffer";
    } else {
      run.finished = true;
      run.trace.assign(trace, trace + count);
      memcpy(run.memory, shared->memory, sizeof run.memory);
    }
  }
  munmap(p, total);
  return run;
}
