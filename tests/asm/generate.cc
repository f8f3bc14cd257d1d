#include "tests/asm/generate.h"

#include <random>

const char* const kConditionCodes[kConditionCount] = {
    "Z",  "NZ", "E",   "NE", "C",  "NC", "A",   "NA", "AE", "NAE", "B",  "NB", "BE", "NBE", "G",
    "NG", "GE", "NGE", "L",  "NL", "LE", "NLE", "O",  "NO", "S",   "NS", "P",  "NP", "PE",  "PO"};

namespace {

// After `dec fuel` from a small start: keep going while the count is
// positive, or stop once it reaches zero or below.
const char* const kFuelGoOn[] = {"G", "NLE", "NS", "NL", "GE", "NZ", "NE"};
const char* const kFuelStop[] = {"LE", "NG", "S", "L", "NGE", "Z", "E"};

struct Gen {
  std::mt19937_64 rng;
  Target target = Target::Native64;
  // While above zero, a loop counted by cx is being generated: nothing in
  // it may write cx, cl or ch.
  int cxHeld = 0;
  int nextTrace = 1;
  int nextFuel = kFirstFuelWord;
  int budget = 0;  // nodes still allowed in this program
  // The open structures while generating, innermost last; for a loop,
  // whether a .CNTNU aims at it (its closer alone cannot then bound it).
  struct Frame {
    NodeKind kind;
    bool continued;
  };
  std::vector<Frame> frames;
};

int below(Gen* g, int n) {
  return static_cast<int>(g->rng() % static_cast<uint64_t>(n));
}
bool chance(Gen* g, int percent) {
  return below(g, 100) < percent;
}

template <size_t N>
const char* pick(Gen* g, const char* const (&list)[N]) {
  return list[below(g, N)];
}

bool cpu8086(const Gen& g) {
  return g.target == Target::Cpu8086;
}

Location dataLocation(Gen* g) {
  int r = below(g, 12);
  if (r < 8) return Location{Place::Memory, r};
  return Location{static_cast<Place>(r - 7), 0};
}

// For 8086 code a third of the places are one byte of a word or register;
// a place that is written avoids cx while a cx-counted loop is open.
Location placeFor8086(Gen* g, bool written) {
  for (;;) {
    Location loc = dataLocation(g);
    if (written && g->cxHeld > 0 && loc.place == Place::Cx) continue;
    int part = below(g, 6);
    loc.part = part == 0 ? Part::Low : part == 1 ? Part::High : Part::Word;
    return loc;
  }
}

int smallValue(Gen* g) {
  if (chance(g, 8)) {
    const int edges[] = {0x7fff, 0x8000, 0xffff, 0xfffe, 0x80};
    return edges[below(g, 5)];
  }
  return below(g, 6);
}

// Values next to where 16-bit and 8-bit arithmetic wraps, often; the
// words have such bytes too, for the instructions on al, ah and the like.
int valueFor8086(Gen* g, Part part) {
  if (part != Part::Word) {
    const int edges[] = {0x7f, 0x80, 0xff, 0xfe, 0x81};
    return chance(g, 25) ? edges[below(g, 5)] : below(g, 6);
  }
  const int edges[] = {0x7fff, 0x8000, 0xffff, 0xfffe, 0x8001, 0x7f,  0x80,
                       0xff,   0x100,  0x7f80, 0x807f, 0xff7f, 0x7ffe};
  return chance(g, 30) ? edges[below(g, 13)] : below(g, 6);
}

Instruction instructionFor8086(Gen* g) {
  Instruction in;
  int r = below(g, 10);
  in.op = r < 4 ? Op::Cmp : r < 6 ? Op::Dec : r < 8 ? Op::Inc : Op::Add;
  in.loc = placeFor8086(g, in.op != Op::Cmp);
  bool byte = in.loc.part != Part::Word;
  if (in.op == Op::Add && chance(g, 60))
    in.value = 1 + below(g, 3);
  else if (in.op == Op::Add)  // adding these wraps most values around
    in.value = byte ? 0xf0 + below(g, 16) : 0xfff0 + below(g, 16);
  else
    in.value = valueFor8086(g, in.loc.part);
  return in;
}

Instruction dataInstruction(Gen* g) {
  if (cpu8086(*g)) return instructionFor8086(g);
  Instruction in;
  in.loc = dataLocation(g);
  int r = below(g, 10);
  in.op = r < 6 ? Op::Cmp : r < 8 ? Op::Dec : r < 9 ? Op::Inc : Op::Add;
  in.value = in.op == Op::Add ? 1 + below(g, 3) : smallValue(g);
  return in;
}

// A test on the data words, or on the flags earlier code left.
Test dataTest(Gen* g) {
  Test t;
  if (!chance(g, 12)) t.instruction = dataInstruction(g);
  if (!chance(g, 15)) t.condition = pick(g, kConditionCodes);
  // Few compares overflow by chance; one with the lowest negative value
  // overflows for every value of 0 and above.
  Instruction& in = t.instruction;
  bool overflowTest = t.condition == "O" || t.condition == "NO";
  if (cpu8086(*g) && overflowTest && in.op == Op::Cmp && chance(g, 50))
    in.value = in.loc.part == Part::Word ? 0x8000 : 0x80;
  return t;
}

// The test of a .BREAK or .CNTNU: their jump is written as the condition
// says, so for 8086 code it may be `jcxz`, after an instruction or alone.
Test jumpTest(Gen* g, int percentCxz) {
  if (!cpu8086(*g) || !chance(g, percentCxz)) return dataTest(g);
  Test t;
  int r = below(g, 4);
  if (r == 1) t.instruction = dataInstruction(g);
  if (r >= 2 && g->cxHeld == 0)
    t.instruction = Instruction{r == 2 ? Op::Dec : Op::Inc, Location{Place::Cx, 0}, 0};
  t.condition = "CXZ";
  return t;
}

Test optionalTest(Gen* g, int percentPresent) {
  return chance(g, percentPresent) ? dataTest(g) : Test{};
}

Test fuelTest(Location fuel, const char* condition) {
  Test t;
  t.instruction = Instruction{Op::Dec, fuel, 0};
  t.condition = condition;
  return t;
}

// `jcxz` reaches 127 bytes forward and 128 back, so a .BREAK or .CNTNU
// with CXZ needs its loop or switch to be short. An upper bound of the
// bytes a structure assembles to, counting every jump at its long form
// (nasm writes a far conditional jump as the inverse short jump over a
// `jmp`) and every instruction at its longest.
constexpr int kInstructionBytes = 6;  // add word [si+254], 0xffff
constexpr int kJccBytes = 5;
constexpr int kJmpBytes = 3;
constexpr int kTraceBytes = 7;  // mov word [di], id / lea di, [di+2]
constexpr int kJcxzReach = 120;

int bytesOf(const Body& b);

int bytesOf(const Node& n) {
  switch (n.kind) {
    case NodeKind::Trace:
      return kTraceBytes;
    case NodeKind::Action:
      return kInstructionBytes;
    case NodeKind::Plain:
      return 1;
    case NodeKind::Break:
    case NodeKind::Continue:
      return kInstructionBytes + kJccBytes;
    case NodeKind::If: {
      int bytes = 0;
      for (const Branch& br : n.branches)
        bytes += kInstructionBytes + kJccBytes + kJmpBytes + bytesOf(br.body);
      return bytes;
    }
    case NodeKind::Loop:
      return 2 * (kInstructionBytes + kJccBytes) + bytesOf(n.body);
    case NodeKind::Switch: {
      int bytes = 0;
      for (const SwitchItem& item : n.items)
        bytes += kInstructionBytes + kJccBytes + bytesOf(item.body);
      return bytes;
    }
  }
  return 0;
}

int bytesOf(const Body& b) {
  int bytes = 0;
  for (const Node& n : b) bytes += bytesOf(n);
  return bytes;
}

// The CXZ jumps aimed at one loop or switch, with where they lie in it.
struct Reach {
  int total;  // bytes of the whole structure
  bool breaksHere, continuesHere;
};

// Turns each CXZ jump that may be too far from its target for `jcxz` into
// the same test spelled with flags: `dec cx` then Z, or `cmp cx, 0` then
// E. A .BREAK jumps forward to the structure's end, a .CNTNU back to the
// top of the loop; `offset` bounds the bytes from the top to the body.
void lengthenCxzJumps(Body* b, int offset, const Reach& r) {
  for (Node& n : *b) {
    int bytes = bytesOf(n);
    bool far = (n.kind == NodeKind::Break && r.breaksHere && r.total - offset > kJcxzReach) ||
               (n.kind == NodeKind::Continue && r.continuesHere && offset + bytes > kJcxzReach);
    if (far && n.jump.condition == "CXZ") {
      const Instruction& in = n.jump.instruction;
      bool decCx = in.op == Op::Dec && in.loc.place == Place::Cx && in.loc.part == Part::Word;
      if (!decCx) n.jump.instruction = Instruction{Op::Cmp, Location{Place::Cx, 0}, 0};
      n.jump.condition = decCx ? "Z" : "E";
    }
    // Inside an .IF the same targets hold; inside a switch only the loop's
    // .CNTNU; a nested loop has targets of its own.
    int at = offset;
    if (n.kind == NodeKind::If)
      for (Branch& br : n.branches) {
        lengthenCxzJumps(&br.body, at + kInstructionBytes + kJccBytes, r);
        at += kInstructionBytes + kJccBytes + kJmpBytes + bytesOf(br.body);
      }
    if (n.kind == NodeKind::Switch && r.continuesHere)
      for (SwitchItem& item : n.items) {
        lengthenCxzJumps(&item.body, at + kInstructionBytes + kJccBytes, {r.total, false, true});
        at += kInstructionBytes + kJccBytes + bytesOf(item.body);
      }
    offset += bytes;
  }
}

bool inside(const Gen& g, NodeKind a, NodeKind b) {
  for (const Gen::Frame& f : g.frames)
    if (f.kind == a || f.kind == b) return true;
  return false;
}

Body body(Gen* g, int depth, int minNodes);
Node jumpNode(Gen* g, NodeKind kind);

// The innermost loop or switch is a loop.
bool breakLeavesLoop(const Gen& g) {
  for (size_t i = g.frames.size(); i-- > 0;) {
    if (g.frames[i].kind == NodeKind::Loop) return true;
    if (g.frames[i].kind == NodeKind::Switch) return false;
  }
  return false;
}

Node traceNode(Gen* g) {
  Node n;
  n.kind = NodeKind::Trace;
  n.id = g->nextTrace++;
  return n;
}

Node ifNode(Gen* g, int depth) {
  Node n;
  n.kind = NodeKind::If;
  g->frames.push_back({NodeKind::If, false});
  Branch first;
  first.kind = BranchKind::If;
  first.test = dataTest(g);
  first.body = body(g, depth + 1, 0);
  // Leaving a loop from inside an .IF is a shape worth seeing often.
  if (breakLeavesLoop(*g) && chance(g, 20)) first.body.push_back(jumpNode(g, NodeKind::Break));
  n.branches.push_back(std::move(first));
  int elseIfs = below(g, 3);
  for (int i = 0; i < elseIfs; ++i) {
    Branch b;
    b.kind = BranchKind::ElseIf;
    b.test = dataTest(g);
    b.body = body(g, depth + 1, 0);
    n.branches.push_back(std::move(b));
  }
  if (chance(g, 50)) {
    Branch b;
    b.kind = BranchKind::Else;
    b.body = body(g, depth + 1, 0);
    n.branches.push_back(std::move(b));
    // Branches may come in any order; what follows an .ELSE never runs.
    if (chance(g, 10)) {
      Branch late;
      late.kind = chance(g, 70) ? BranchKind::ElseIf : BranchKind::Else;
      late.test = dataTest(g);
      late.body = body(g, depth + 1, 0);
      n.branches.push_back(std::move(late));
    }
  }
  g->frames.pop_back();
  return n;
}

// The .BREAK that leads a loop's body and leaves once the fuel is spent.
// A cx counter may also leave by `jcxz`: after the `dec cx`, or before a
// `dec cx` that follows it.
void guardLoop(Gen* g, Node* loop, Location fuel) {
  Node guard;
  guard.kind = NodeKind::Break;
  guard.jump = fuelTest(fuel, pick(g, kFuelStop));
  int form = loop->countsCx ? below(g, 3) : 0;
  if (form != 0) guard.jump.condition = "CXZ";
  if (form == 2) {
    guard.jump.instruction = Instruction{};
    Node count;
    count.kind = NodeKind::Action;
    count.action = Instruction{Op::Dec, fuel, 0};
    loop->body.insert(loop->body.begin(), std::move(count));
  }
  loop->body.insert(loop->body.begin(), std::move(guard));
}

// A loop and the `mov` that fills its fuel word just before it starts.
void loopNodes(Gen* g, int depth, Body* out) {
  Node n;
  n.kind = NodeKind::Loop;
  // In 8086 code cx may be the counter, but only of one loop at a time.
  n.countsCx = cpu8086(*g) && g->cxHeld == 0 && chance(g, 35);
  if (!n.countsCx) n.fuelWord = g->nextFuel++;
  n.fuelStart = 1 + below(g, 3);
  Location fuel = n.countsCx ? Location{Place::Cx, 0} : Location{Place::Memory, n.fuelWord};
  if (n.countsCx) g->cxHeld++;
  g->frames.push_back({NodeKind::Loop, false});
  n.body = body(g, depth + 1, 0);
  bool continued = g->frames.back().continued;
  g->frames.pop_back();
  // The fuel bounds every loop: tested by the opener, by the closer (only
  // when no .CNTNU skips it) or by a .BREAK leading the body.
  int style = below(g, continued ? 2 : 3);
  if (style == 0) {
    n.opener = fuelTest(fuel, pick(g, kFuelGoOn));
    n.closer = optionalTest(g, 40);
  } else if (style == 1) {
    n.opener = optionalTest(g, 40);
    n.closer = optionalTest(g, 40);
    guardLoop(g, &n, fuel);
  } else {
    n.opener = optionalTest(g, 30);
    n.closer = fuelTest(fuel, pick(g, kFuelStop));
  }
  if (n.countsCx) g->cxHeld--;
  if (cpu8086(*g))
    lengthenCxzJumps(&n.body, kInstructionBytes + kJccBytes, {bytesOf(n), true, true});
  Node fill;
  fill.kind = NodeKind::Action;
  fill.action = Instruction{Op::Mov, fuel, n.fuelStart};
  out->push_back(std::move(fill));
  out->push_back(std::move(n));
}

Node switchNode(Gen* g, int depth) {
  Node n;
  n.kind = NodeKind::Switch;
  n.operand = cpu8086(*g) ? placeFor8086(g, false) : dataLocation(g);
  g->frames.push_back({NodeKind::Switch, false});
  int cases = below(g, 5);
  int defaults = chance(g, 60) ? (chance(g, 8) ? 2 : 1) : 0;
  int total = cases + defaults;
  std::vector<bool> isDefault(total, false);
  for (int d = 0; d < defaults; ++d) {
    // Mostly last, sometimes between cases.
    int at = chance(g, 60) ? total - 1 - d : below(g, total);
    while (isDefault[at]) at = (at + 1) % total;
    isDefault[at] = true;
  }
  for (int i = 0; i < total; ++i) {
    SwitchItem item;
    item.kind = isDefault[i] ? ItemKind::Default : ItemKind::Case;
    item.value = cpu8086(*g) ? valueFor8086(g, n.operand.part) : smallValue(g);
    item.body = body(g, depth + 1, 0);
    if (inside(*g, NodeKind::Loop, NodeKind::Loop) && chance(g, 12)) {
      item.body.push_back(jumpNode(g, NodeKind::Continue));
    } else if (chance(g, 55)) {
      Node brk;
      brk.kind = NodeKind::Break;
      if (chance(g, 25)) brk.jump = jumpTest(g, 30);
      item.body.push_back(std::move(brk));
    }
    n.items.push_back(std::move(item));
  }
  g->frames.pop_back();
  int at = 0;
  if (cpu8086(*g))
    for (SwitchItem& item : n.items) {
      lengthenCxzJumps(&item.body, at + kInstructionBytes + kJccBytes, {bytesOf(n), true, false});
      at += kInstructionBytes + kJccBytes + bytesOf(item.body);
    }
  return n;
}

Node jumpNode(Gen* g, NodeKind kind) {
  Node n;
  n.kind = kind;
  // .CNTNU is rarer than .BREAK, so it takes CXZ more often, most of all
  // inside a loop counted by cx, where cx reaches zero.
  int cxz = kind == NodeKind::Break ? 30 : g->cxHeld > 0 ? 70 : 50;
  if (chance(g, 60)) n.jump = jumpTest(g, cxz);
  if (kind == NodeKind::Continue)
    for (size_t i = g->frames.size(); i-- > 0;)
      if (g->frames[i].kind == NodeKind::Loop) {
        g->frames[i].continued = true;
        break;
      }
  return n;
}

void node(Gen* g, int depth, Body* out) {
  bool deep = depth >= 5 || g->budget <= 0;
  bool breakable = inside(*g, NodeKind::Loop, NodeKind::Switch);
  bool inLoop = inside(*g, NodeKind::Loop, NodeKind::Loop);
  g->budget--;
  for (;;) {
    int r = below(g, 100);
    if (r < 30) {
      out->push_back(traceNode(g));
    } else if (r < 40) {
      Node n;
      n.kind = NodeKind::Action;
      n.action = dataInstruction(g);
      out->push_back(std::move(n));
    } else if (r < 44) {
      Node n;
      n.kind = NodeKind::Plain;
      n.id = below(g, 3);
      out->push_back(std::move(n));
    } else if (r < 58) {
      if (deep) continue;
      out->push_back(ifNode(g, depth));
    } else if (r < 71) {
      if (deep || g->nextFuel >= kMemoryWords) continue;
      loopNodes(g, depth, out);
    } else if (r < 83) {
      if (deep) continue;
      out->push_back(switchNode(g, depth));
    } else if (r < 92) {
      if (!breakable) continue;
      out->push_back(jumpNode(g, NodeKind::Break));
    } else {
      if (!inLoop) continue;
      out->push_back(jumpNode(g, NodeKind::Continue));
    }
    return;
  }
}

Body body(Gen* g, int depth, int minNodes) {
  Body out;
  // Most bodies say that they ran.
  if (chance(g, 75)) out.push_back(traceNode(g));
  int count = minNodes + below(g, 4);
  for (int i = 0; i < count; ++i) node(g, depth, &out);
  return out;
}

}  // namespace

uint64_t mixSeed(uint64_t seed, uint64_t a, uint64_t b) {
  uint64_t x = seed ^ (a * 0x9e3779b97f4a7c15ULL) ^ (b * 0xc2b2ae3d27d4eb4fULL);
  x ^= x >> 31;
  x *= 0xbf58476d1ce4e5b9ULL;
  x ^= x >> 29;
  return x;
}

Program generateProgram(uint64_t seed, int index, int attempt, Target target) {
  Gen g;
  g.target = target;
  g.rng.seed(mixSeed(seed, static_cast<uint64_t>(index), static_cast<uint64_t>(attempt)));
  g.budget = 20 + below(&g, 40);
  Program p;
  p.number = index;
  for (int i = 0; i < kMemoryWords; ++i)
    p.memory[i] = static_cast<uint16_t>(cpu8086(g) ? valueFor8086(&g, Part::Word) : smallValue(&g));
  p.body = body(&g, 0, 2);
  return p;
}
