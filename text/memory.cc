/*
 * Allocation here is a loop: a new handler that returns leads to another try.
 */
#include "text/memory.h"

#include <stdlib.h>

#include <new>

namespace {

void noMemory() {
  std::new_handler handler = std::get_new_handler();
  if (!handler) abort();
  handler();
}

}  // namespace

void* reallocOrFail(void* p, size_t size) {
  for (;;) {
    void* grown = realloc(p, size);
    // A failed realloc leaves the old block untouched, so p is still good for the next try.
    if (grown) return grown;
    noMemory();
  }
}

void* alignedAllocOrFail(size_t alignment, size_t size) {
  for (;;) {
#if defined(_WIN32)
    void* p = _aligned_malloc(size, alignment);
    if (p) return p;
#else
    void* p = nullptr;
    if (posix_memalign(&p, alignment, size) == 0) return p;
#endif
    noMemory();
  }
}

void freeAligned(void* p) {
#if defined(_WIN32)
  // Blocks from _aligned_malloc must not go to free.
  _aligned_free(p);
#else
  free(p);
#endif
}
