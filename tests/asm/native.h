// Calling assembled 64-bit code in this process's address space, each call
// in a child process so that a wild jump or a runaway loop is reported
// instead of taking the test down.
#ifndef VORKA_TESTS_ASM_NATIVE_H_
#define VORKA_TESTS_ASM_NATIVE_H_

#include <cstdint>
#include <string>
#include <vector>

#include "tests/asm/program.h"

struct NativeImage {
  void* base = nullptr;
  size_t size = 0;
};

// Maps a flat binary executable; false when the system refuses.
bool loadImage(const std::string& binary, NativeImage* image);
void unloadImage(NativeImage* image);

// The 32-bit entry offset stored at slot `index` of the image's table.
uint32_t entryOffset(const NativeImage& image, int index);

struct NativeRun {
  bool finished = false;
  std::string failure;  // why not, when it did not finish
  std::vector<uint16_t> trace;
  uint16_t memory[kMemoryWords] = {};
};

// Calls the function at the offset with a fresh trace buffer, guarded at
// its end by an unmapped page, and a copy of the data block.
NativeRun runNative(const NativeImage& image, uint32_t offset, const uint16_t* memory);

#endif  // VORKA_TESTS_ASM_NATIVE_H_
