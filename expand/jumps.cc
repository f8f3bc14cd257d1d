/*
 * Makes the mnemonics too long for a word, and gives either jump as a plain string. The string
 * forms pad a copy of the condition, run the inline routine over it and copy the text out while
 * the local store still lives.
 */
#include "expand/jumps.h"

#include <cstdint>

namespace {

// Pads a text for directJump and inverseJump.
std::string padded(std::string_view text) {
  std::string s(text);
  s.append(kVectorBytes, '\0');
  return s;
}

}  // namespace

// Out of line, as it is rare: the short paths in line stay small.
__attribute__((noinline)) void jumps_detail::makeLongJump(JumpStore& store, bool negated,
                                                          std::string_view condition) {
  size_t size = 1 + static_cast<size_t>(negated) + condition.size();
  store.large.assign(size + kVectorBytes, '\0');
  char* w = store.large.data();
  *w++ = 'j';
  if (negated) *w++ = 'n';
  for (char c : condition) *w++ = c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}

std::string textOf(WordText text) {
  // Up to eight bytes lie in the word itself; from nine on, as in jabcdefgh, they lie in the store
  // that longer points into.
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
