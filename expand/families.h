// The expansions of the three directive families, called by processLine
// after it has written a directive's echo line. Each reads x.fields.
#ifndef VORKA_EXPAND_FAMILIES_H_
#define VORKA_EXPAND_FAMILIES_H_

#include "expand/expand.h"

void expandIfFamily(Expansion& x, DirectiveCode code);
void expandLoopFamily(Expansion& x, DirectiveCode code);
void expandSwitchFamily(Expansion& x, DirectiveCode code);

// "%s%s\n" with the indent and the instruction, when there is an instruction.
void writeInstruction(Expansion& x);

#endif  // VORKA_EXPAND_FAMILIES_H_
