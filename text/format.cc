#include "text/format.h"

#include <stdint.h>
#include <string.h>

namespace {

// The number of decimal digits of u, with no loop: from its bit length, then
// one compare with the power of ten where the count may step up.
size_t digitCount(uint64_t u) {
  static constexpr uint64_t kPowers[] = {1,
                                         10,
                                         100,
                                         1000,
                                         10000,
                                         100000,
                                         1000000,
                                         10000000,
                                         100000000,
                                         1000000000,
                                         10000000000ULL,
                                         100000000000ULL,
                                         1000000000000ULL,
                                         10000000000000ULL,
                                         100000000000000ULL,
                                         1000000000000000ULL,
                                         10000000000000000ULL,
                                         100000000000000000ULL,
                                         1000000000000000000ULL,
                                         10000000000000000000ULL};
  uint64_t v = u | 1;
  size_t bits = 64 - static_cast<size_t>(__builtin_clzll(v));
  size_t guess = (bits * 1233) >> 12;  // about log10 of 2 to the bits
  return guess + (v >= kPowers[guess]);
}

}  // namespace

// Numbers that are negative or of nine digits or more, which no label has:
// the digits go straight to their places, two a step from the right (made in
// a scratch buffer and moved, they would be read back before the bytes had
// settled, which costs more than making them).
char* putLargeNumber(char* w, int64_t n) {
  static constexpr char kPairs[] =
      "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
      "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
      "8081828384858687888990919293949596979899";
  uint64_t u = n < 0 ? 0 - static_cast<uint64_t>(n) : static_cast<uint64_t>(n);
  if (n < 0) *w++ = '-';
  char* end = w + digitCount(u);
  char* d = end;
  while (u > UINT32_MAX) {
    const char* pair = kPairs + 2 * (u % 100);
    u /= 100;
    *--d = pair[1];
    *--d = pair[0];
  }
  // The rest in 32 bits, where dividing by a constant is cheaper.
  uint32_t v = static_cast<uint32_t>(u);
  while (v >= 100) {
    const char* pair = kPairs + 2 * (v % 100);
    v /= 100;
    *--d = pair[1];
    *--d = pair[0];
  }
  if (v >= 10) {
    *--d = kPairs[2 * v + 1];
    *--d = kPairs[2 * v];
  } else {
    *--d = static_cast<char>('0' + v);
  }
  return end;
}

namespace {

// True when the word holds a line feed byte.
template <typename Word>
bool holdsLineFeed(Word x) {
  constexpr Word ones = static_cast<Word>(0x0101010101010101ULL);
  x ^= static_cast<Word>(ones * '\n');  // a zero byte where a line feed was
  return (x - ones) & ~x & static_cast<Word>(ones * 0x80);
}

// Copies n bytes from p to w, n from 4 to 16, as two words that may overlap,
// unless a line feed is among them. Fields and mnemonics are mostly this short.
template <typename Word>
bool copyShort(char* w, const char* p, size_t n) {
  Word head, tail;
  memcpy(&head, p, sizeof head);
  memcpy(&tail, p + n - sizeof tail, sizeof tail);
  if (holdsLineFeed(head) || holdsLineFeed(tail)) return false;
  memcpy(w, &head, sizeof head);
  memcpy(w + n - sizeof tail, &tail, sizeof tail);
  return true;
}

}  // namespace

char* putText(char* w, std::string_view text) {
  const char* p = text.data();
  size_t n = text.size();
  if (n >= 8 && n <= 16 && copyShort<uint64_t>(w, p, n)) return w + n;
  if (n >= 4 && n < 8 && copyShort<uint32_t>(w, p, n)) return w + n;
  for (; n >= 8; n -= 8, p += 8, w += 8) {
    uint64_t chunk;
    memcpy(&chunk, p, 8);
    if (holdsLineFeed(chunk)) break;
    memcpy(w, &chunk, 8);
  }
  for (; n > 0; --n) {
    char c = *p++;
    if (c == '\n') *w++ = '\r';
    *w++ = c;
  }
  return w;
}

int64_t valueOf(Decimal n) {
  if (n.word & kWholeValue) return static_cast<int64_t>(n.word & ~kWholeValue);
  int64_t value = 0;
  for (uint64_t digits = n.word; digits != 0; digits >>= 8)
    value = 10 * value + (digits & 0xFF) - '0';
  return value;
}

namespace format_detail {

void appendNumber(Sink& sink, int64_t n) {
  char digits[kMostNumberBytes];
  appendBytes(sink, digits, static_cast<size_t>(putNumber(digits, n) - digits));
}

}  // namespace format_detail
