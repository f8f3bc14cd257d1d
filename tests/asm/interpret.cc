/*
 * Executes a structured program by walking its node tree, with memory, registers and flags held in
 * one Machine. interpret loads the memory, sets known flags and calls runBody, which passes nodes
 * to runNode; structures recurse back into runBody. A jump is carried by the Flow a body returns:
 * loops absorb Break and Continue, switches absorb only Break, and Exhausted unwinds the whole
 * run. Flags persist from node to node, so a test without an instruction reads what the last
 * flag-setting instruction left.
 */
#include "tests/asm/interpret.h"

namespace {

enum class Flow { Normal, Break, Continue, Exhausted };

struct Machine {
  // Registers share this array with the memory slots, from kFirstRegisterWord up, so an Operand
  // can point at either.
  uint16_t memory[kMemoryWords];
  Flags flags;
  std::vector<uint16_t> trace;
  // Counts nodes and loop passes together for the whole run, so nested loops draw on one limit.
  long steps = 0;
  // The structures being run, innermost last: .BREAK and .CNTNU look
  // through it for their target the way the directives do.
  std::vector<const Node*> open;
  Coverage* coverage;
  CpuCoverage cpu;
};

// Only the low byte counts, even for a word result: 0x0101 has one bit there, so its parity is
// odd.
bool evenParity(uint16_t result) {
  int bits = __builtin_popcount(result & 0xff);
  return bits % 2 == 0;
}

// A word, or one byte of it (the low byte is the one at the word's
// address, as al is the low byte of ax).
struct Operand {
  uint16_t* word;
  int shift;
  // Both apply after the shift. The high byte of 0x1234 has shift 8 and mask 0xff, and reads as
  // 0x12.
  uint32_t mask, sign;

  uint32_t get() const { return (*word >> shift) & mask; }
  void set(uint32_t v) const {
    *word = static_cast<uint16_t>((*word & ~(mask << shift)) | ((v & mask) << shift));
  }
};

Operand operandOf(Machine* m, Location loc) {
  uint16_t* word = &m->memory[wordOf(loc)];
  if (loc.part == Part::Word) return Operand{word, 0, 0xffff, 0x8000};
  return Operand{word, loc.part == Part::High ? 8 : 0, 0xff, 0x80};
}

// The result must already be cut to the operand's width: a byte sum left as 0x100 would not count
// as zero.
void setResultFlags(Flags* f, const Operand& o, uint32_t result) {
  f->zf = result == 0;
  f->sf = (result & o.sign) != 0;
  f->pf = evenParity(static_cast<uint16_t>(result));
}

// The flags as the 8086 sets them: cmp and add set all five, inc and dec
// all but the carry, mov none.
void run(Machine* m, const Instruction& in) {
  if (in.op == Op::None) return;
  Operand o = operandOf(m, in.loc);
  uint32_t a = o.get();
  uint32_t b = static_cast<uint32_t>(in.value) & o.mask;
  uint32_t r = a;
  Flags& f = m->flags;
  bool wrapped = false;
  switch (in.op) {
    case Op::Cmp:
      r = (a - b) & o.mask;
      f.cf = a < b;
      // Subtraction overflows when the operands differ in sign and the result's sign differs from
      // a's: for bytes, 0x80 - 1 = 0x7f.
      f.of = ((a ^ b) & (a ^ r) & o.sign) != 0;
      wrapped = f.cf;
      break;
    case Op::Dec:
      r = (a - 1) & o.mask;
      // The one overflowing case is the most negative value, 0x80 to 0x7f for a byte; cf keeps its
      // earlier value.
      f.of = a == o.sign;
      wrapped = a == 0;
      break;
    case Op::Inc:
      r = (a + 1) & o.mask;
      f.of = a == o.sign - 1;
      wrapped = a == o.mask;
      break;
    case Op::Add:
      r = (a + b) & o.mask;
      // The sum is held in 32 bits, so the carry is still visible: 0xff + 1 = 0x100 exceeds a
      // byte's mask.
      f.cf = a + b > o.mask;
      f.of = (~(a ^ b) & (a ^ r) & o.sign) != 0;
      wrapped = f.cf;
      break;
    case Op::Mov:
      o.set(b);
      break;
    case Op::None:
      break;
  }
  if (o.mask == 0xff) m->cpu.byteInstructions++;
  // Going on would overwrite flags that mov must keep, and could count an overflow left by an
  // earlier instruction.
  if (in.op == Op::Mov) return;
  if (in.op != Op::Cmp) o.set(r);
  setResultFlags(&f, o, r);
  if (wrapped) m->cpu.wrapped++;
  if (f.of) m->cpu.signedOverflow++;
}

void countCondition(Machine* m, const std::string& condition, bool holds) {
  for (int i = 0; i < kConditionCount; ++i)
    if (condition == kConditionCodes[i]) (holds ? m->cpu.held : m->cpu.failed)[i]++;
}

// Runs a directive's instruction, then says whether its test passes; no
// condition means no test, which passes. CXZ, which only .BREAK and .CNTNU
// use, tests cx rather than the flags.
bool passes(Machine* m, const Test& test) {
  run(m, test.instruction);
  if (test.condition.empty()) return true;
  // Returns before the condition counters; runJump counts this one itself.
  if (test.condition == "CXZ") return m->memory[wordOf(Location{Place::Cx, 0})] == 0;
  if (test.instruction.op == Op::None) m->coverage->staleFlagTest++;
  bool holds = conditionHolds(test.condition, m->flags);
  countCondition(m, test.condition, holds);
  return holds;
}

// The innermost open structure of the given kinds, counted from the top.
int innermost(const Machine& m, bool loops, bool switches) {
  // The index is signed so that an empty stack ends the loop at once and gives -1.
  for (int i = static_cast<int>(m.open.size()) - 1; i >= 0; --i) {
    NodeKind k = m.open[i]->kind;
    if ((loops && k == NodeKind::Loop) || (switches && k == NodeKind::Switch)) return i;
  }
  return -1;
}

bool anyAbove(const Machine& m, int level, NodeKind kind) {
  for (size_t i = level + 1; i < m.open.size(); ++i)
    if (m.open[i]->kind == kind) return true;
  return false;
}

Flow runBody(Machine* m, const Body& body);

Flow runIf(Machine* m, const Node& node) {
  bool sawElse = false;
  // Counted in a pass of its own, because the loop below returns at the first branch taken and an
  // .ELSE is always taken.
  for (const Branch& branch : node.branches) {
    if (branch.kind == BranchKind::ElseIf && sawElse) m->coverage->elseIfAfterElse++;
    if (branch.kind == BranchKind::Else) sawElse = true;
  }
  // Tests run in order until one passes, and the instructions of failed tests keep their effects
  // on memory and flags.
  for (const Branch& branch : node.branches) {
    bool taken = branch.kind == BranchKind::Else || passes(m, branch.test);
    if (taken) return runBody(m, branch.body);
  }
  return Flow::Normal;
}

// The two tests work in opposite senses: the opener must pass to enter the body, while the
// closer's condition must hold to leave.
Flow runLoop(Machine* m, const Node& node) {
  if (node.countsCx) m->cpu.cxCountedLoops++;
  for (;;) {
    // Counting each pass also bounds a loop whose body is empty.
    if (++m->steps > kStepLimit) return Flow::Exhausted;
    if (!passes(m, node.opener)) return Flow::Normal;
    Flow flow = runBody(m, node.body);
    if (flow == Flow::Break) return Flow::Normal;
    if (flow == Flow::Exhausted) return flow;
    // Goes back to the opener without running the closer, so an instruction there is skipped too.
    if (flow == Flow::Continue) continue;
    run(m, node.closer.instruction);
    // This is why passes is not used here: it treats an empty condition as passing, which would
    // end the loop instead of repeating it.
    if (node.closer.condition.empty()) continue;
    if (node.closer.instruction.op == Op::None) m->coverage->staleFlagTest++;
    bool leave = conditionHolds(node.closer.condition, m->flags);
    countCondition(m, node.closer.condition, leave);
    if (leave) {
      if (node.opener.condition.empty()) m->coverage->repeatUntilLeave++;
      return Flow::Normal;
    }
    if (node.opener.condition.empty()) m->coverage->repeatUntilBack++;
  }
}

// Items run as a chain of compares with fall-through. With operand 2 and items case 1, case 2,
// default, the first compare fails, the second body runs, and the default body follows unless a
// break intervenes.
Flow runSwitch(Machine* m, const Node& node) {
  bool hasDefault = false;
  for (const SwitchItem& item : node.items) hasDefault |= item.kind == ItemKind::Default;
  if (!hasDefault) m->coverage->switchWithoutDefault++;
  Instruction compare{Op::Cmp, node.operand, 0};
  for (size_t i = 0; i < node.items.size(); ++i) {
    const SwitchItem& item = node.items[i];
    if (item.kind == ItemKind::Case) {
      compare.value = item.value;
      // The operand is read afresh each time, so a body that changes it and falls through affects
      // later compares.
      run(m, compare);
      if (!m->flags.zf) continue;
    }
    Flow flow = runBody(m, item.body);
    if (flow == Flow::Break) return Flow::Normal;
    // A Continue belongs to a loop outside, so it passes through the switch.
    if (flow != Flow::Normal) return flow;
    if (i + 1 < node.items.size()) {
      bool nextIsCase = node.items[i + 1].kind == ItemKind::Case;
      if (item.kind == ItemKind::Default && nextIsCase) m->coverage->defaultFallsIntoCase++;
      if (item.kind == ItemKind::Case)
        (nextIsCase ? m->coverage->caseFallsIntoCase : m->coverage->caseFallsIntoDefault)++;
    }
  }
  return Flow::Normal;
}

// Finds the target only to check that one exists and to count coverage; the returned Flow does the
// actual leaving. A break may target a loop or a switch, a continue only a loop.
Flow runJump(Machine* m, const Node& node) {
  bool isBreak = node.kind == NodeKind::Break;
  bool taken = passes(m, node.jump);
  if (node.jump.condition == "CXZ") (isBreak ? m->cpu.breakCxz : m->cpu.continueCxz)[taken]++;
  if (!taken) return Flow::Normal;
  int target = innermost(*m, true, isBreak);
  if (target < 0) return Flow::Exhausted;  // the generator never does this
  const Node& t = *m->open[target];
  // When the target is itself the innermost loop the two indices are equal, so this is false.
  bool loopOutside = innermost(*m, true, false) >= 0 && innermost(*m, true, false) < target;
  if (isBreak && t.kind == NodeKind::Loop && anyAbove(*m, target, NodeKind::If))
    m->coverage->breakFromIfInLoop++;
  if (isBreak && t.kind == NodeKind::Switch && loopOutside) m->coverage->breakLeavesSwitchInLoop++;
  if (!isBreak && anyAbove(*m, target, NodeKind::Switch) && !t.opener.condition.empty())
    m->coverage->continueFromSwitchToWhile++;
  return isBreak ? Flow::Break : Flow::Continue;
}

Flow runNode(Machine* m, const Node& node) {
  if (++m->steps > kStepLimit) return Flow::Exhausted;
  switch (node.kind) {
    case NodeKind::Trace:
      m->trace.push_back(static_cast<uint16_t>(node.id));
      // The entry is added before the check, so an exhausted trace can hold kTraceLimit + 1
      // entries.
      return m->trace.size() > kTraceLimit ? Flow::Exhausted : Flow::Normal;
    case NodeKind::Action:
      run(m, node.action);
      return Flow::Normal;
    case NodeKind::Plain:
      return Flow::Normal;
    case NodeKind::Break:
    case NodeKind::Continue:
      return runJump(m, node);
    case NodeKind::If:
    case NodeKind::Loop:
    case NodeKind::Switch:
      break;
  }
  // Nothing returns between push and pop, so the stack stays balanced even when a jump or the step
  // limit ends the structure.
  m->open.push_back(&node);
  Flow flow = node.kind == NodeKind::If     ? runIf(m, node)
              : node.kind == NodeKind::Loop ? runLoop(m, node)
                                            : runSwitch(m, node);
  m->open.pop_back();
  return flow;
}

Flow runBody(Machine* m, const Body& body) {
  for (const Node& node : body) {
    Flow flow = runNode(m, node);
    if (flow != Flow::Normal) return flow;
  }
  return Flow::Normal;
}

}  // namespace

// The part plays no role, since both halves of a register live in one word. A memory slot is
// returned unchecked and must lie within the array.
int wordOf(Location loc) {
  switch (loc.place) {
    case Place::Memory:
      return loc.slot;
    case Place::Ax:
      return kFirstRegisterWord;
    case Place::Bx:
      return kFirstRegisterWord + 1;
    case Place::Cx:
      return kFirstRegisterWord + 2;
    case Place::Dx:
      return kFirstRegisterWord + 3;
  }
  return 0;
}

bool conditionHolds(const std::string& c, const Flags& f) {
  if (c == "PE") return f.pf;
  if (c == "PO") return !f.pf;
  // Strips one N and negates the rest: NBE with cf and zf clear finds BE false, so it holds.
  if (c.size() > 1 && c[0] == 'N') return !conditionHolds(c.substr(1), f);
  if (c == "Z" || c == "E") return f.zf;
  if (c == "C" || c == "B") return f.cf;
  if (c == "A") return !f.cf && !f.zf;
  if (c == "AE") return !f.cf;
  if (c == "BE") return f.cf || f.zf;
  if (c == "G") return !f.zf && f.sf == f.of;
  if (c == "GE") return f.sf == f.of;
  // After a byte compare of 0x80 with 1 the result is 0x7f, so sf is clear and of set: they
  // differ, and -128 is less than 1.
  if (c == "L") return f.sf != f.of;
  if (c == "LE") return f.zf || f.sf != f.of;
  if (c == "O") return f.of;
  if (c == "S") return f.sf;
  if (c == "P") return f.pf;
  return false;
}

void CpuCoverage::add(const CpuCoverage& o) {
  for (int i = 0; i < kConditionCount; ++i) {
    held[i] += o.held[i];
    failed[i] += o.failed[i];
  }
  for (int i = 0; i < 2; ++i) {
    breakCxz[i] += o.breakCxz[i];
    continueCxz[i] += o.continueCxz[i];
  }
  byteInstructions += o.byteInstructions;
  wrapped += o.wrapped;
  signedOverflow += o.signedOverflow;
  cxCountedLoops += o.cxCountedLoops;
}

// Works on a copy of the program's memory. Counts go straight into coverage, even from a run that
// does not finish, while those for cpu are added at the end.
Outcome interpret(const Program& program, Coverage* coverage, CpuCoverage* cpu) {
  Machine m;
  m.coverage = coverage;
  for (int i = 0; i < kMemoryWords; ++i) m.memory[i] = program.memory[i];
  // The entry code ends with `cmp word [data], 0`, so every program starts
  // from known flags.
  run(&m, Instruction{Op::Cmp, Location{Place::Memory, 0}, 0});
  Outcome out;
  m.cpu = CpuCoverage{};  // the entry's compare is not the program's
  out.finished = runBody(&m, program.body) != Flow::Exhausted;
  if (cpu) cpu->add(m.cpu);
  out.trace = std::move(m.trace);
  // Includes the register words, and after an unfinished run shows the state where it stopped.
  for (int i = 0; i < kMemoryWords; ++i) out.memory[i] = m.memory[i];
  return out;
}
