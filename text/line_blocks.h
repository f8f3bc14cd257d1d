// The source classed 64 bytes at a time, for the line loop's plain path:
// which bytes end lines, which of those line feeds need a carriage return
// put before them, and which lines must be looked at one by one. Every other
// line goes out as it is, with CR LF for its line end, and is never looked
// at alone.
//
// Three twins with one contract: plain C++ (every processor), SSE2 and
// AVX2. Which one a run uses is chosen once, when it starts (bestVectors);
// classifyBlocks is the one place that dispatches on it, and the tests hold
// all the twins a machine can run equal to the plain one.
#ifndef VORKA_TEXT_LINE_BLOCKS_H_
#define VORKA_TEXT_LINE_BLOCKS_H_

#include <cstddef>
#include <cstdint>

enum class Vectors { Plain, Sse2, Avx2 };

// The widest twin this build has and this processor runs.
Vectors bestVectors();
// Whether this build has the twin and this processor runs it.
bool canUse(Vectors vectors);

// One 64-byte block, bit i for byte i.
struct BlockMasks {
  uint64_t lineFeeds = 0;
  // The line feeds with no carriage return right before them: the ones that
  // become CR LF on the way out (a CR LF goes out as it is).
  uint64_t bareLineFeeds = 0;
  // Bytes that make their line one to look at: its first byte after the
  // blanks (space, TAB, FF) where that is a dot; a colon or a dot anywhere
  // in a line whose first byte may begin a label (a letter, `_`, `?`, `$`,
  // `@`, or a byte that shares their range); and every byte of `odd`.
  uint64_t marks = 0;
  // The marks of the first kind: a dot first after a line's blanks.
  uint64_t dotsFirst = 0;
  // Bytes that the reader's slow path must take: a carriage return not
  // followed by a line feed, and ^Z.
  uint64_t odd = 0;
};

// What one block hands the next.
struct BlockCarry {
  uint64_t lineStart = 1;    // the next block's first byte begins a line
  uint64_t inIndent = 0;     // ... or is inside the blanks that begin one
  uint64_t inLabelLine = 0;  // ... or is inside a line a label character begins
  uint64_t endsInCr = 0;     // the last byte was a carriage return
};

// Classes `blocks` whole blocks from p into masks[0, blocks). The byte at
// p + 64 * blocks is read when `more` says it is the source's too (a
// carriage return at a block's end is followed by a line feed or not);
// without it, such a carriage return is odd. p[0] must begin a line when
// carry is the default.
void classifyBlocks(Vectors vectors, const char* p, size_t blocks, bool more, BlockMasks* masks,
                    BlockCarry& carry);

#endif  // VORKA_TEXT_LINE_BLOCKS_H_
