// The jump mnemonics for a condition's letters: the jump taken when the
// condition holds, and the one taken when it fails.
#ifndef VORKA_EXPAND_JUMPS_H_
#define VORKA_EXPAND_JUMPS_H_

#include <string>
#include <string_view>

#include "text/format.h"

// A result store of its own for each routine: a small array that serves every
// condition an 8086 jump has, and a string for any longer run of letters (of
// more than 16, so that every result is a PaddedText).
struct JumpStore {
  char small[16];
  std::string large;
};

// Each result stays valid until the next call with the same store.
PaddedText directJump(JumpStore& store, std::string_view condition);
PaddedText inverseJump(JumpStore& store, std::string_view condition);

#endif  // VORKA_EXPAND_JUMPS_H_
