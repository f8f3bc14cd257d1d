#include "text/format.h"

#include <stdint.h>
#include <string.h>

// Numbers that are negative or of nine digits or more, which no label has.
char* putLargeNumber(char* w, int64_t n) {
  return format_detail::putLargeNumberInLine(w, n);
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
