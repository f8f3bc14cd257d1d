#include "expand/jumps.h"

namespace {

// "j", then prefix, then the condition, lower-cased, in the routine's store.
PaddedText makeJump(JumpStore& store, std::string_view prefix, std::string_view condition) {
  size_t size = 1 + prefix.size() + condition.size();
  char* out = store.small;
  if (size > sizeof store.small) {
    store.large.resize(size);
    out = store.large.data();
  }
  // Byte by byte, lower-cased on the way: the pieces are a letter or two,
  // too short for a call to memcpy to pay.
  char* w = out;
  *w++ = 'j';
  for (std::string_view piece : {prefix, condition}) {
    for (char c : piece) *w++ = c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
  }
  return PaddedText(std::string_view(out, size));
}

// The two results that are no rewriting of the condition, padded too.
constexpr char kJumpIfParityOdd[16] = "jpo";
constexpr char kJumpIfParityEven[16] = "jpe";

}  // namespace

PaddedText directJump(JumpStore& store, std::string_view condition) {
  return makeJump(store, "", condition);
}

PaddedText inverseJump(JumpStore& store, std::string_view condition) {
  if (condition == "PE") return PaddedText(std::string_view(kJumpIfParityOdd, 3));
  if (condition == "PO") return PaddedText(std::string_view(kJumpIfParityEven, 3));
  // Only a leading upper-case N is a negation to take away.
  if (!condition.empty() && condition[0] == 'N') return makeJump(store, "", condition.substr(1));
  return makeJump(store, "n", condition);
}
