/*
 * Turns a Program tree into vorka source text. emitProgram fills an Out with the entry code, walks
 * the tree through body and node, which recurse into nested structures, and adds the exit code.
 * Style choices are drawn from the one generator in Out, in the order the text is written, so an
 * extra draw anywhere changes the spelling of what follows. The entry, exit and header functions
 * draw nothing and can also wrap a body written by hand.
 */
#include "tests/asm/emit.h"

#include <random>

namespace {

// Indexed by a Place's value less one and by a word's distance from kFirstRegisterWord, so
// location and the entry and exit code depend on this order.
const char* const kRegisters[] = {"ax", "bx", "cx", "dx"};

struct Out {
  std::string text;
  std::mt19937_64 rng;
  int bits = 64;
  int program = 0;
  // nextLabel
  int nextLabel = 0;
};

// Takes the remainder itself because the results of the standard distributions differ between
// libraries; n must be above zero.
int below(Out* o, int n) {
  return static_cast<int>(o->rng() % static_cast<uint64_t>(n));
}
bool chance(Out* o, int percent) {
  return below(o, 100) < percent;
}

std::string location(const Out& o, Location loc) {
  if (loc.place != Place::Memory) {
    std::string name = kRegisters[static_cast<int>(loc.place) - 1];
    // Swaps the x for the half's letter: ax becomes al or ah.
    if (loc.part != Part::Word) name[1] = loc.part == Part::Low ? 'l' : 'h';
    return name;
  }
  // Slots count 16-bit words and the high byte lies second: the high half of slot 3 is at 2 * 3 +
  // 1 = 7.
  int offset = 2 * loc.slot + (loc.part == Part::High ? 1 : 0);
  // The size is spelled out since `cmp [rsi+6], 5` has no register to imply it.
  return std::string(loc.part == Part::Word ? "word [" : "byte [") + (o.bits == 64 ? "rsi" : "si") +
         "+" + std::to_string(offset) + "]";
}

std::string instruction(const Out& o, const Instruction& in) {
  std::string loc = location(o, in.loc);
  std::string value = std::to_string(in.value);
  switch (in.op) {
    case Op::Cmp:
      return "cmp " + loc + ", " + value;
    case Op::Dec:
      return "dec " + loc;
    case Op::Inc:
      return "inc " + loc;
    case Op::Add:
      return "add " + loc + ", " + value;
    case Op::Mov:
      return "mov " + loc + ", " + value;
    // The empty text tells operands that the test has no instruction.
    case Op::None:
      break;
  }
  return "";
}

// Condition letters are matched by case where they decide a jump: only a
// capital N negates and only capital PE/PO swap, so where the inverse jump
// is used the spelling must give a mnemonic the assembler knows.
std::string spell(Out* o, const std::string& condition, bool inverted) {
  std::string lower;
  // Holds for capital letters only, which is what kConditionCodes and CXZ consist of.
  for (char c : condition) lower += static_cast<char>(c - 'A' + 'a');
  int r = below(o, 10);
  if (r < 7) return condition;
  bool negated = condition.size() > 1 && condition[0] == 'N';
  bool parity = condition == "PE" || condition == "PO";
  // Without inversion the condition goes into the jump as it stands, so lower case is fine
  // throughout.
  if (!inverted) return lower;
  // NBE becomes Nbe: the N stays capital so that it is still seen as a negation.
  if (negated) return "N" + lower.substr(1);
  if (parity) return condition;
  return lower;
}

std::string indent(Out* o) {
  const char* const indents[] = {"    ", "    ", "\t", "", " ", "  \t", "        ", "\f "};
  return indents[below(o, 8)];
}

// No entry is empty, or the keyword and its operands would run together.
std::string gap(Out* o) {
  const char* const gaps[] = {" ", " ", " ", "\t", "  "};
  return gaps[below(o, 5)];
}

// The text after a keyword for an instruction and a condition.
std::string operands(Out* o, const Test& t, bool inverted) {
  std::string in = instruction(*o, t.instruction);
  std::string cond = t.condition.empty() ? "" : spell(o, t.condition, inverted);
  std::string s;
  // The comma in `cmp ax, 3` would be taken for the one before the condition, so such an
  // instruction needs the angle brackets; for `dec ax` they are optional.
  bool hasComma = in.find(',') != std::string::npos;
  if (in.empty()) {
    // A condition alone, as in `,Z`, tests the flags that earlier code left.
    if (!cond.empty()) s = "," + cond;
  } else if (hasComma || chance(o, 40)) {
    s = "<" + in + ">";
    if (!cond.empty()) s += (chance(o, 10) ? " then," : ",") + cond;
  } else {
    s = in;
    if (!cond.empty()) s += "," + cond;
  }
  // A trailing comment; without a condition, in the plain form, it joins
  // the copied instruction, which is still a valid line.
  if (chance(o, 10)) s += (s.empty() ? "; note" : " ; note");
  return s;
}

// Operands that the directive ignores.
std::string ignored(Out* o) {
  switch (below(o, 8)) {
    case 0:
      return "; done";
    case 1:
      // Looks like a real test; if it were acted on, ax would change and the run would show it.
      return "<mov ax, 1>,Z";
    case 2:
      return "junk";
    default:
      return "";
  }
}

void directive(Out* o, const std::string& ind, const char* keyword, const std::string& rest) {
  // About one directive in eight gets a label such as P7L0. The program number keeps labels apart
  // within a batch, the counter within a program.
  if (chance(o, 12))
    o->text += "P" + std::to_string(o->program) + "L" + std::to_string(o->nextLabel++) + ":" +
               (chance(o, 70) ? " " : "");
  o->text += ind + keyword;
  // With no operands the line ends at the keyword or in blanks, both of which must read the same.
  o->text += rest.empty() && chance(o, 50) ? "" : gap(o);
  o->text += rest + "\n";
}

// Declared early because the structures below contain bodies themselves.
void body(Out* o, const Body& b);

void trace(Out* o, int id) {
  // T is the macro from batchHeader, so this text assembles only below that header.
  o->text += indent(o) + "T " + std::to_string(id) + "\n";
}

void ifStructure(Out* o, const Node& n) {
  std::string ind = indent(o);
  // Branches are written in the order given, even an .ELSEIF after an .ELSE.
  for (const Branch& br : n.branches) {
    switch (br.kind) {
      case BranchKind::If:
        directive(o, ind, ".IF", operands(o, br.test, true));
        break;
      case BranchKind::ElseIf:
        directive(o, ind, ".ELSEIF", operands(o, br.test, true));
        break;
      case BranchKind::Else:
        directive(o, ind, ".ELSE", ignored(o));
        break;
    }
    body(o, br.body);
  }
  directive(o, ind, ".ENDIF", ignored(o));
}

void loop(Out* o, const Node& n) {
  const char* const openers[] = {".WHILE", ".REPEAT", ".LOOP"};
  const char* const closers[] = {".WEND", ".UNTIL", ".LEND"};
  std::string ind = indent(o);
  // Opener and closer are drawn separately, so .WHILE may end with .LEND; the keywords of each
  // list mean the same.
  directive(o, ind, openers[below(o, 3)], operands(o, n.opener, true));
  body(o, n.body);
  directive(o, ind, closers[below(o, 3)], operands(o, n.closer, true));
}

void switchStructure(Out* o, const Node& n) {
  std::string ind = indent(o);
  std::string op = location(*o, n.operand);
  // A comment after a plain operand would become part of every compare.
  std::string head = chance(o, 50) ? op : "<" + op + ">" + (chance(o, 30) ? " ; key" : "");
  directive(o, ind, ".SWITCH", head);
  for (const SwitchItem& item : n.items) {
    if (item.kind == ItemKind::Case) {
      std::string v = std::to_string(item.value);
      int r = below(o, 6);
      // One value in six carries `,Z`, which must not alter the compare, and one in six a trailing
      // comment.
      directive(o, ind, ".CASE", r == 0 ? "<" + v + ">,Z" : r == 1 ? v + " ; value" : v);
    } else {
      directive(o, ind, ".DEFAULT", ignored(o));
    }
    body(o, item.body);
  }
  directive(o, ind, ".SWEND", ignored(o));
}

void node(Out* o, const Node& n) {
  switch (n.kind) {
    case NodeKind::Trace:
      trace(o, n.id);
      return;
    case NodeKind::Action:
      o->text += indent(o) + instruction(*o, n.action) + "\n";
      return;
    case NodeKind::Plain: {
      // None of these touches the flags, so a later test without an instruction still sees the
      // same ones.
      const char* const plain[] = {"\n", "; a comment line\n", "    nop\n"};
      o->text += plain[n.id % 3];
      return;
    }
    case NodeKind::If:
      ifStructure(o, n);
      return;
    case NodeKind::Loop:
      loop(o, n);
      return;
    case NodeKind::Switch:
      switchStructure(o, n);
      return;
    case NodeKind::Break:
      // Not inverted, which is why CXZ can occur here: `jcxz` has no opposite jump.
      directive(o, indent(o), ".BREAK", operands(o, n.jump, false));
      return;
    case NodeKind::Continue:
      directive(o, indent(o), ".CNTNU", operands(o, n.jump, false));
      return;
  }
}

void body(Out* o, const Body& b) {
  for (const Node& n : b) node(o, n);
}

}  // namespace

std::string programEntry(int number, int bits) {
  bool wide = bits == 64;
  std::string base = wide ? "rsi" : "si";
  std::string s = "vk_p" + std::to_string(number) + ":\n";
  s += wide ? "    push rbx\n" : "    push bx\n";
  for (int r = 0; r < 4; ++r)
    s += std::string("    mov ") + kRegisters[r] + ", [" + base + "+" +
         std::to_string(2 * (kFirstRegisterWord + r)) + "]\n";
  // Comes last so that a body opening with a bare condition finds flags set by data word 0,
  // whatever the caller left.
  return s + "    cmp word [" + base + "+0], 0\n";
}

std::string programExit(int bits) {
  bool wide = bits == 64;
  std::string base = wide ? "rsi" : "si";
  std::string s;
  for (int r = 0; r < 4; ++r)
    s += "    mov [" + base + "+" + std::to_string(2 * (kFirstRegisterWord + r)) + "], " +
         kRegisters[r] + "\n";
  // The registers are stored first, since the pop overwrites bx and the return value overwrites
  // ax.
  return s + (wide ? "    pop rbx\n    mov rax, rdi\n    ret\n" : "    pop bx\n    ret\n");
}

std::string emitProgram(const Program& program, int bits, uint64_t styleSeed) {
  Out o;
  // Only the body draws from this generator, so the seed cannot affect the entry or exit code.
  o.rng.seed(styleSeed);
  o.bits = bits;
  o.program = program.number;
  o.text = programEntry(program.number, bits);
  body(&o, program.body);
  return o.text + programExit(bits);
}

std::string batchHeader(int bits, const std::vector<int>& numbers) {
  bool wide = bits == 64;
  // 16-bit code is 8086 code, loaded at 100h as a .COM program would be.
  std::string s = wide ? "bits 64\n" : "cpu 8086\nbits 16\norg 100h\n";
  s += "%macro T 1\n";
  // Advances with `lea`, not `add`, because `lea` leaves the flags alone: a trace may stand
  // between an instruction and the test of its flags.
  s += wide ? "    mov word [rdi], %1\n    lea rdi, [rdi+2]\n"
            : "    mov word [di], %1\n    lea di, [di+2]\n";
  s += "%endmacro\n";
  s += "vk_table:\n";
  // The table has to open the image, as entry i is read at byte 4 * i.
  for (int n : numbers) s += "    dd vk_p" + std::to_string(n) + "\n";
  return s;
}
