#include "tests/asm/generate.h"

#include <random>

namespace {

const char* const kConditions[] = {"Z",  "NZ",  "E",  "NE",  "C", "NC", "A",  "NA",  "AE", "NAE",
                                   "B",  "NB",  "BE", "NBE", "G", "NG", "GE", "NGE", "L",  "NL",
                                   "LE", "NLE", "O",  "NO",  "S", "NS", "P",  "NP",  "PE", "PO"};
// After `dec fuel` from a small start: keep going while the count is
// positive, or stop once it reaches zero or below.
const char* const kFuelGoOn[] = {"G", "NLE", "NS", "NL", "GE", "NZ", "NE"};
const char* const kFuelStop[] = {"LE", "NG", "S", "L", "NGE", "Z", "E"};

struct Gen {
  std::mt19937_64 rng;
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

Location dataLocation(Gen* g) {
  int r = below(g, 12);
  if (r < 8) return Location{Place::Memory, r};
  return Location{static_cast<Place>(r - 7), 0};
}

int smallValue(Gen* g) {
  if (chance(g, 8)) {
    const int edges[] = {0x7fff, 0x8000, 0xffff, 0xfffe, 0x80};
    return edges[below(g, 5)];
  }
  return below(g, 6);
}

Instruction dataInstruction(Gen* g) {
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
  if (!chance(g, 15)) t.condition = pick(g, kConditions);
  return t;
}

Test optionalTest(Gen* g, int percentPresent) {
  return chance(g, percentPresent) ? dataTest(g) : Test{};
}

Test fuelTest(int word, const char* condition) {
  Test t;
  t.instruction = Instruction{Op::Dec, Location{Place::Memory, word}, 0};
  t.condition = condition;
  return t;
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

// A loop and the `mov` that fills its fuel word just before it starts.
void loopNodes(Gen* g, int depth, Body* out) {
  Node n;
  n.kind = NodeKind::Loop;
  n.fuelWord = g->nextFuel++;
  n.fuelStart = 1 + below(g, 3);
  g->frames.push_back({NodeKind::Loop, false});
  n.body = body(g, depth + 1, 0);
  bool continued = g->frames.back().continued;
  g->frames.pop_back();
  // The fuel bounds every loop: tested by the opener, by the closer (only
  // when no .CNTNU skips it) or by a .BREAK leading the body.
  int style = below(g, continued ? 2 : 3);
  if (style == 0) {
    n.opener = fuelTest(n.fuelWord, pick(g, kFuelGoOn));
    n.closer = optionalTest(g, 40);
  } else if (style == 1) {
    n.opener = optionalTest(g, 40);
    n.closer = optionalTest(g, 40);
    Node guard;
    guard.kind = NodeKind::Break;
    guard.jump = fuelTest(n.fuelWord, pick(g, kFuelStop));
    n.body.insert(n.body.begin(), std::move(guard));
  } else {
    n.opener = optionalTest(g, 30);
    n.closer = fuelTest(n.fuelWord, pick(g, kFuelStop));
  }
  Node fill;
  fill.kind = NodeKind::Action;
  fill.action = Instruction{Op::Mov, Location{Place::Memory, n.fuelWord}, n.fuelStart};
  out->push_back(std::move(fill));
  out->push_back(std::move(n));
}

Node switchNode(Gen* g, int depth) {
  Node n;
  n.kind = NodeKind::Switch;
  n.operand = dataLocation(g);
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
    item.value = smallValue(g);
    item.body = body(g, depth + 1, 0);
    if (inside(*g, NodeKind::Loop, NodeKind::Loop) && chance(g, 12)) {
      item.body.push_back(jumpNode(g, NodeKind::Continue));
    } else if (chance(g, 55)) {
      Node brk;
      brk.kind = NodeKind::Break;
      if (chance(g, 25)) brk.jump = dataTest(g);
      item.body.push_back(std::move(brk));
    }
    n.items.push_back(std::move(item));
  }
  g->frames.pop_back();
  return n;
}

Node jumpNode(Gen* g, NodeKind kind) {
  Node n;
  n.kind = kind;
  if (chance(g, 60)) n.jump = dataTest(g);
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

Program generateProgram(uint64_t seed, int index, int attempt) {
  Gen g;
  g.rng.seed(mixSeed(seed, static_cast<uint64_t>(index), static_cast<uint64_t>(attempt)));
  g.budget = 20 + below(&g, 40);
  Program p;
  p.number = index;
  for (int i = 0; i < kMemoryWords; ++i) p.memory[i] = static_cast<uint16_t>(smallValue(&g));
  p.body = body(&g, 0, 2);
  return p;
}
