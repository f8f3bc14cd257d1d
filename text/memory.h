// Allocations of the byte layer's buffers, which never come back empty:
// when memory cannot be had they ask the new handler, as operator new does
// (the program sets one that reports and ends the run), and abort if there
// is none.
#ifndef VORKA_TEXT_MEMORY_H_
#define VORKA_TEXT_MEMORY_H_

#include <cstddef>

void* reallocOrFail(void* p, size_t size);
void* alignedAllocOrFail(size_t alignment, size_t size);
void freeAligned(void* p);

#endif  // VORKA_TEXT_MEMORY_H_
