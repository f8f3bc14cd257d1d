#include "expand/jumps.h"

#include <cstdint>

namespace {

static_assert(readStaysInPadding(sizeof(uint64_t)), "a condition is read as eight bytes");

constexpr uint64_t lowBytes(size_t n) {
  return n >= 8 ? ~uint64_t{0} : (uint64_t{1} << (8 * n)) - 1;
}

// The first n (up to eight) letters of a padded text as a word, lower-cased:
// for a letter, setting bit 5 is lower-casing.
uint64_t lowerWord(PaddedText letters, size_t n) {
  return (loadWord(letters.data()) | 0x2020202020202020ull) & lowBytes(n);
}

// "j", then prefix, then the condition, lower-cased, in the store: for
// conditions longer than any jump has. Out of line, so that the short path
// keeps no frame.
__attribute__((noinline)) WordText longJump(JumpStore& store, std::string_view prefix,
                                            std::string_view condition) {
  size_t size = 1 + prefix.size() + condition.size();
  store.large.assign(size + kVectorBytes, '\0');
  char* w = store.large.data();
  *w++ = 'j';
  for (std::string_view piece : {prefix, condition}) {
    for (char c : piece) *w++ = c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
  }
  return WordText{0, size, store.large.data()};
}

constexpr uint64_t kJ = 'j';
constexpr uint64_t kJn = 'j' | uint64_t{'n'} << 8;
constexpr WordText kJumpIfParityOdd = {kJ | uint64_t{'p'} << 8 | uint64_t{'o'} << 16, 3};
constexpr WordText kJumpIfParityEven = {kJ | uint64_t{'p'} << 8 | uint64_t{'e'} << 16, 3};

// Pads a text for the routines above.
std::string padded(std::string_view text) {
  std::string s(text);
  s.append(kVectorBytes, '\0');
  return s;
}

}  // namespace

WordText directJump(JumpStore& store, PaddedText condition) {
  size_t n = condition.size();
  if (n > 7) return longJump(store, "", condition);
  return WordText{kJ | lowerWord(condition, n) << 8, n + 1};
}

WordText inverseJump(JumpStore& store, PaddedText condition) {
  size_t n = condition.size();
  if (n == 2 && condition[0] == 'P') {
    if (condition[1] == 'E') return kJumpIfParityOdd;
    if (condition[1] == 'O') return kJumpIfParityEven;
  }
  // Only a leading upper-case N is a negation to take away: the j takes its
  // place.
  if (n > 0 && condition[0] == 'N') {
    if (n > 8) return longJump(store, "", condition.substr(1));
    return WordText{kJ | (lowerWord(condition, n) & ~uint64_t{0xFF}), n};
  }
  if (n > 6) return longJump(store, "n", condition);
  return WordText{kJn | lowerWord(condition, n) << 16, n + 2};
}

std::string textOf(WordText text) {
  if (text.size > 8) return std::string(text.longer, text.size);
  char bytes[sizeof text.word];
  storeWord(bytes, text.word);
  return std::string(bytes, text.size);
}

std::string directJumpText(std::string_view condition) {
  JumpStore store;
  std::string p = padded(condition);
  return textOf(directJump(store, PaddedText(std::string_view(p.data(), condition.size()))));
}

std::string inverseJumpText(std::string_view condition) {
  JumpStore store;
  std::string p = padded(condition);
  return textOf(inverseJump(store, PaddedText(std::string_view(p.data(), condition.size()))));
}
