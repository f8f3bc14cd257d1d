// The jump mnemonics for a condition's letters: the jump taken when the
// condition holds, and the one taken when it fails.
#ifndef VORKA_EXPAND_JUMPS_H_
#define VORKA_EXPAND_JUMPS_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "text/compiler.h"
#include "text/format.h"
#include "text/padding.h"

// Where a mnemonic too long for a WordText is made: a string for each
// routine, kept padded, so that every result is a padded text.
struct JumpStore {
  std::string large;
};

namespace jumps_detail {

static_assert(readStaysInPadding(sizeof(uint64_t)), "a condition is read as eight bytes");

VORKA_ALWAYS_INLINE constexpr uint64_t lowBytes(size_t n) {
  return n >= 8 ? ~uint64_t{0} : (uint64_t{1} << (8 * n)) - 1;
}

// The first n (up to eight) letters of a padded text as a word, lower-cased:
// for a letter, setting bit 5 is lower-casing.
VORKA_ALWAYS_INLINE uint64_t lowerWord(PaddedText letters, size_t n) {
  return (loadWord(letters.data()) | 0x2020202020202020ull) & lowBytes(n);
}

// "j", then an "n" when negated, then the condition, lower-cased, made in
// the store: for conditions longer than any jump has. Made by a call that
// returns nothing, and the text taken from the store after it: a WordText
// returned would be stored through a pointer to the caller's frame.
void makeLongJump(JumpStore& store, bool negated, std::string_view condition);
VORKA_ALWAYS_INLINE WordText longJump(JumpStore& store, bool negated, std::string_view condition) {
  makeLongJump(store, negated, condition);
  return WordText{0, 1 + static_cast<size_t>(negated) + condition.size(), store.large.data()};
}

constexpr uint64_t kJ = 'j';
constexpr uint64_t kJn = 'j' | uint64_t{'n'} << 8;
constexpr WordText kJumpIfParityOdd = {kJ | uint64_t{'p'} << 8 | uint64_t{'o'} << 16, 3};
constexpr WordText kJumpIfParityEven = {kJ | uint64_t{'p'} << 8 | uint64_t{'e'} << 16, 3};

}  // namespace jumps_detail

// The mnemonic for a condition, letters only as recognition finds them: every
// condition an 8086 jump has, and any other of up to six letters, comes back
// in the WordText's word; a longer one is made in the store and stays valid
// until the next call with the same store. In line, as a directive's lines
// are filled: a call would cost more than the few operations on the word,
// and would make the output's cursor go through memory.
VORKA_ALWAYS_INLINE WordText directJump(JumpStore& store, PaddedText condition) {
  using namespace jumps_detail;
  size_t n = condition.size();
  if (n > 7) return longJump(store, false, condition);
  return WordText{kJ | lowerWord(condition, n) << 8, n + 1};
}

VORKA_ALWAYS_INLINE WordText inverseJump(JumpStore& store, PaddedText condition) {
  using namespace jumps_detail;
  size_t n = condition.size();
  if (n == 2 && condition[0] == 'P') {
    if (condition[1] == 'E') return kJumpIfParityOdd;
    if (condition[1] == 'O') return kJumpIfParityEven;
  }
  // Only a leading upper-case N is a negation to take away: the j takes its
  // place.
  if (n > 0 && condition[0] == 'N') {
    if (n > 8) return longJump(store, false, std::string_view(condition.data() + 1, n - 1));
    return WordText{kJ | (lowerWord(condition, n) & ~uint64_t{0xFF}), n};
  }
  if (n > 6) return longJump(store, true, condition);
  return WordText{kJn | lowerWord(condition, n) << 16, n + 2};
}

// The longest condition whose mnemonics both fit in a word as they are
// made here, with no store: directShortJump and inverseShortJump take only
// these (the others go the long way, through directJump and inverseJump).
constexpr size_t kLongestShortCondition = 6;

// directJump and inverseJump for a condition of at most
// kLongestShortCondition letters, whose mnemonic is made in the word alone:
// no call for a long one is left in the routine that fills the lines. The
// word's bytes past the mnemonic are left as the line's bytes after the
// condition, lower-cased, with no mask: a word text is stored as eight
// bytes and the text goes on from its size, over them.
VORKA_ALWAYS_INLINE WordText directShortJump(PaddedText condition) {
  using namespace jumps_detail;
  uint64_t letters = loadWord(condition.data()) | 0x2020202020202020ull;
  return WordText{kJ | letters << 8, condition.size() + 1};
}

VORKA_ALWAYS_INLINE WordText inverseShortJump(PaddedText condition) {
  using namespace jumps_detail;
  size_t n = condition.size();
  if (n == 2 && condition[0] == 'P') {
    if (condition[1] == 'E') return kJumpIfParityOdd;
    if (condition[1] == 'O') return kJumpIfParityEven;
  }
  uint64_t letters = loadWord(condition.data()) | 0x2020202020202020ull;
  if (n > 0 && condition[0] == 'N') return WordText{kJ | (letters & ~uint64_t{0xFF}), n};
  return WordText{kJn | letters << 16, n + 2};
}

// The same as strings, for any text of letters (no padding needed): for
// messages and tests.
std::string directJumpText(std::string_view condition);
std::string inverseJumpText(std::string_view condition);
std::string textOf(WordText text);

#endif  // VORKA_EXPAND_JUMPS_H_
