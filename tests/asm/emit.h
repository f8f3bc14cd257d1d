// Prints a structured program as vorka source, varying the spelling
// (indents, keyword synonyms, operand forms, labels, comments) without
// changing what it means.
#ifndef VORKA_TESTS_ASM_EMIT_H_
#define VORKA_TESTS_ASM_EMIT_H_

#include <cstdint>
#include <string>
#include <vector>

#include "tests/asm/program.h"

// The program as a function `vk_p<number>` for 64-bit or 16-bit code. The
// 64-bit form follows the C calling convention: trace pointer in rdi, data
// block in rsi, returns the trace end in rax. The 16-bit form is a near
// procedure that takes the same pointers in di and si and leaves di at the
// trace end.
std::string emitProgram(const Program& program, int bits, uint64_t styleSeed);

// The entry and exit code around a program's body: rbx saved, the
// registers loaded from and stored back to the data block, known flags.
std::string programEntry(int number, int bits);
std::string programExit(int bits);

// What a batch file starts with: the mode (for 16 bits `cpu 8086` and
// `org 100h`), the trace macro and a table of 32-bit entry addresses, one
// per program number in the given order.
std::string batchHeader(int bits, const std::vector<int>& numbers);

#endif  // VORKA_TESTS_ASM_EMIT_H_
