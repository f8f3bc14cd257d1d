// The jump mnemonics for a condition's letters: the jump taken when the
// condition holds, and the one taken when it fails.
#ifndef VORKA_EXPAND_JUMPS_H_
#define VORKA_EXPAND_JUMPS_H_

#include <string>
#include <string_view>

#include "text/format.h"

// Where a mnemonic too long for a WordText is made: a string for each
// routine, kept padded, so that every result is a padded text.
struct JumpStore {
  std::string large;
};

// The mnemonic for a condition, letters only as recognition finds them: every
// condition an 8086 jump has, and any other of up to six letters, comes back
// in the WordText's word; a longer one is made in the store and stays valid
// until the next call with the same store.
WordText directJump(JumpStore& store, PaddedText condition);
WordText inverseJump(JumpStore& store, PaddedText condition);

// The same as strings, for any text of letters (no padding needed): for
// messages and tests.
std::string directJumpText(std::string_view condition);
std::string inverseJumpText(std::string_view condition);
std::string textOf(WordText text);

#endif  // VORKA_EXPAND_JUMPS_H_
