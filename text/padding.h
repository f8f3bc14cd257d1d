// How far the fast paths may read past a line and write past a sink's
// buffer. Every routine that relies on one of these rules says so with a
// static_assert next to the reads or writes it makes, so that shrinking a
// figure here stops the build instead of reading or writing out of bounds.
#ifndef VORKA_TEXT_PADDING_H_
#define VORKA_TEXT_PADDING_H_

#include <cstddef>

// Every line the reader gives has this many readable bytes after its last
// byte (the next line, or padding after the buffer's end; their values are
// unknown). The scans of a line's start read sixteen bytes from any byte of
// the line, and a line of up to 64 bytes is copied as four fixed moves.
constexpr size_t kLinePadding = 64;

// Every sink buffer has this many writable bytes after its capacity, so that
// a fixed move that starts inside the buffer may run past the bytes it means
// to write.
constexpr size_t kSinkSlack = 128;

// The widths the fast paths use: one vector, and the fixed copy of a line.
constexpr size_t kVectorBytes = 16;
constexpr size_t kFixedLineCopy = 64;

// A scan that reads `width` bytes starting at any byte of a line stays
// within the line and its padding.
constexpr bool readStaysInPadding(size_t width) {
  return width <= kLinePadding + 1;
}

// A move of `width` bytes starting at a sink's end, where at least `room`
// bytes are free before the capacity, stays within the buffer and its slack.
constexpr bool writeStaysInSlack(size_t width, size_t room = 0) {
  return width <= room + kSinkSlack;
}

#endif  // VORKA_TEXT_PADDING_H_
