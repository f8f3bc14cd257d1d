// A structured program as the generator builds it and the interpreter runs
// it: plain data, printed to vorka source by emit.cc.
#ifndef VORKA_TESTS_ASM_PROGRAM_H_
#define VORKA_TESTS_ASM_PROGRAM_H_

#include <cstdint>
#include <string>
#include <vector>

// Where a value lives: a word of the data block the harness passes in, or
// one of the 16-bit registers, which the program loads from the block on
// entry and stores back on exit, so the interpreter treats them as words.
// An instruction may also work on one byte of either: the low byte (al, or
// the byte at the word's address) or the high byte (ah, or the next one).
enum class Place : uint8_t { Memory, Ax, Bx, Cx, Dx };
enum class Part : uint8_t { Word, Low, High };
struct Location {
  Place place = Place::Memory;
  int slot = 0;  // word index into the data block when place is Memory
  Part part = Part::Word;
};
int wordOf(Location loc);

// What the generated code runs on. Native64 programs are called as 64-bit
// functions and use whole words only; Cpu8086 programs are assembled with
// `cpu 8086` and emulated, and add byte halves, values that wrap around,
// cx as a loop counter and `jcxz` (.BREAK and .CNTNU with CXZ).
enum class Target : uint8_t { Native64, Cpu8086 };

// The condition spellings the generator uses on tests that may be
// inverted; CXZ comes on top of these where the jump is direct.
constexpr int kConditionCount = 30;
extern const char* const kConditionCodes[kConditionCount];

// Data words 0..7 are shared by conditions and actions, 8..11 hold the
// registers on entry and exit, each loop owns one fuel word from 16 on.
constexpr int kDataWords = 8;
constexpr int kFirstRegisterWord = 8;
constexpr int kFirstFuelWord = 16;
constexpr int kMemoryWords = 128;

enum class Op : uint8_t {
  None,  // no instruction: the test reads the flags left by earlier code
  Cmp,   // cmp loc, value
  Dec,   // dec loc (leaves the carry flag alone)
  Inc,   // inc loc (leaves the carry flag alone)
  Add,   // add loc, value
  Mov,   // mov loc, value (no flags)
};

struct Instruction {
  Op op = Op::None;
  Location loc;
  int value = 0;
};

// The instruction and condition a directive carries. An empty condition
// means "no test" (always taken where a test would decide).
struct Test {
  Instruction instruction;
  std::string condition;  // canonical upper-case letters, e.g. "NBE"
};

enum class NodeKind : uint8_t { Trace, Action, If, Loop, Break, Continue, Switch, Plain };

struct Node;
using Body = std::vector<Node>;

enum class BranchKind : uint8_t { If, ElseIf, Else };
struct Branch {
  BranchKind kind = BranchKind::If;
  Test test;  // unused for Else
  Body body;
};

enum class ItemKind : uint8_t { Case, Default };
struct SwitchItem {
  ItemKind kind = ItemKind::Case;
  int value = 0;
  Body body;
};

struct Node {
  NodeKind kind = NodeKind::Trace;
  int id = 0;                    // Trace: the id appended to the trace
  Instruction action;            // Action
  std::vector<Branch> branches;  // If
  Test opener, closer;           // Loop
  int fuelWord = 0;              // Loop: its own counter, set before it starts
  int fuelStart = 0;
  bool countsCx = false;          // Loop: counted by cx instead of a fuel word
  Body body;                      // Loop
  Test jump;                      // Break, Continue
  Location operand;               // Switch
  std::vector<SwitchItem> items;  // Switch
  std::string text;               // Plain: an ordinary line copied as it is
};

struct Program {
  int number = 0;  // unique in a batch; names the entry and user labels
  Body body;
  uint16_t memory[kMemoryWords] = {};  // the data block on entry
};

#endif  // VORKA_TESTS_ASM_PROGRAM_H_
