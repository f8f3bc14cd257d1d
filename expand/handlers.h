// The expansions of the three directive families, called by processLine after
// it has written a directive's echo line. Each reads lineFields.
#ifndef VORKA_EXPAND_HANDLERS_H_
#define VORKA_EXPAND_HANDLERS_H_

#include "scan/scan.h"

void expandIfFamily(DirectiveCode code);
void expandLoopFamily(DirectiveCode code);
void expandSwitchFamily(DirectiveCode code);

// "%s%s\n" with the indent and the instruction, when there is an instruction.
void writeInstruction();

#endif  // VORKA_EXPAND_HANDLERS_H_
