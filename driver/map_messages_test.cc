// One message line at a time: each form of location in NAME.ASM, with and
// without a directory, and what must pass as it is.
#include "driver/map_messages.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

// The files a test's messages name, and the map of prog.ASM's lines.
struct Fake {
  std::map<std::string, FileVerdict, std::less<>> files;  // the rest are Absent
  std::vector<int64_t> sourceOf;                          // prog.ASM's line k + 1 -> prog.A's
  std::vector<std::string> asked;                         // the digits sourceLine was given
};

FileVerdict fakeJudge(void* context, std::string_view path) {
  Fake& f = *static_cast<Fake*>(context);
  auto found = f.files.find(path);
  return found == f.files.end() ? FileVerdict::Absent : found->second;
}

int64_t fakeSourceLine(void* context, uint64_t line, std::string_view spelled) {
  Fake& f = *static_cast<Fake*>(context);
  f.asked.emplace_back(spelled);
  return line >= 1 && line <= f.sourceOf.size() ? f.sourceOf[line - 1] : 0;
}

MessageMap mapFor(Fake& fake) {
  MessageMap m;
  m.outputFile = "prog.ASM";
  m.sourceFile = "prog.A";
  m.sourcePath = "prog.A";
  m.context = &fake;
  m.judge = fakeJudge;
  m.sourceLine = fakeSourceLine;
  return m;
}

Fake standardFake() {
  Fake f;
  // prog.ASM's lines 1 to 12 came from prog.A's lines 1 1 2 3 3 3 4 5 5 5 6 7.
  f.sourceOf = {1, 1, 2, 3, 3, 3, 4, 5, 5, 5, 6, 7};
  f.files = {{"prog.ASM", FileVerdict::Ours},
             {"sub/prog.ASM", FileVerdict::Ours},
             {"/home/u/sub/prog.ASM", FileVerdict::Ours},
             {"my dir/prog.ASM", FileVerdict::Ours},
             {"lib/prog.ASM", FileVerdict::Other},
             {"other dir/prog.ASM", FileVerdict::Other},
             {"PROG.ASM", FileVerdict::Other}};  // a file of its own here
  return f;
}

std::string mapped(const MessageMap& map, std::string_view line) {
  std::string out;
  mapMessageLine(map, line, out);
  return out;
}

struct Case {
  const char* what;
  std::string in;
  std::string out;  // empty: the line as it is
};

TEST(MapMessages, EachFormAndSpellingOfTheFile) {
  const Case cases[] = {
      // fasm: the location, the line echoed, what it made of it, the error.
      {"fasm", "prog.ASM [5]:\n", "prog.A [3]:\n"},
      {"fasm's echo", "cmpx ax,2\n", ""},
      {"fasm, processed", "processed: cmpx ax,2\n", ""},
      {"fasm in a macro: only the file's line", "prog.ASM [5] m [2]:\n", "prog.A [3] m [2]:\n"},
      {"fasm, a directory", "sub/prog.ASM [7]:\n", "sub/prog.A [4]:\n"},
      {"fasm, a full path", "/home/u/sub/prog.ASM [11]:\n", "/home/u/sub/prog.A [6]:\n"},
      // The MASM family.
      {"MASM", "prog.ASM(5) : error A2008: syntax error : cmpx\r\n",
       "prog.A(3) : error A2008: syntax error : cmpx\r\n"},
      {"MASM, a warning", "prog.ASM(7) : warning A4011: multiple .MODEL directives found\r\n",
       "prog.A(4) : warning A4011: multiple .MODEL directives found\r\n"},
      {"MASM, a macro's caller", "  prog.ASM(11): Main Line Code\r\n",
       "  prog.A(6): Main Line Code\r\n"},
      {"MASM, the macro's own line", " m(2): Macro Called From\r\n", ""},
      {"MASM, a DOS path spelt in capitals",
       "C:\\WORK\\PROG.ASM(7) : error A2006: undefined symbol : x\r\n",
       "C:\\WORK\\prog.A(4) : error A2006: undefined symbol : x\r\n"},
      {"JWasm", "prog.ASM(5) : Error A2049: Invalid instruction operands\n",
       "prog.A(3) : Error A2049: Invalid instruction operands\n"},
      {"JWasm, a macro", " m(2)[prog.ASM]: Macro called from\n", ""},
      {"UASM, a backslashed directory", "sub\\prog.ASM(12) : Warning A4130: x\n",
       "sub\\prog.A(7) : Warning A4130: x\n"},
      {"TASM", "**Error** prog.ASM(5) Illegal instruction\r\n",
       "**Error** prog.A(3) Illegal instruction\r\n"},
      {"TASM, a warning", "*Warning* prog.asm(7) Argument needs type override\r\n",
       "*Warning* prog.A(4) Argument needs type override\r\n"},
      {"TASM, a fatal error in a macro", "**Fatal** prog.ASM(12) M(2) Out of memory\r\n",
       "**Fatal** prog.A(7) M(2) Out of memory\r\n"},
      {"TASM, the file being assembled", "Assembling file:   prog.ASM\r\n", ""},
      // GNU, as NASM and YASM write it without markers.
      {"GNU", "prog.ASM:5: error: parser: instruction expected\n",
       "prog.A:3: error: parser: instruction expected\n"},
      {"GNU with a column", "prog.ASM:5:3: error: x\n", "prog.A:3:3: error: x\n"},
      {"GNU, a directory", "sub/prog.ASM:12: warning: label alone on a line\n",
       "sub/prog.A:7: warning: label alone on a line\n"},
      {"two locations in a line", "prog.ASM:5: error: x redefined; first at prog.ASM:7: here\n",
       "prog.A:3: error: x redefined; first at prog.A:4: here\n"},
      {"quoted", "at `prog.ASM:5:'\n", "at `prog.A:3:'\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fake fake = standardFake();
    EXPECT_EQ(mapped(mapFor(fake), c.in), c.out.empty() ? c.in : c.out);
  }
}

TEST(MapMessages, LeavesWhatIsNotALocationInTheFile) {
  const Case cases[] = {
      {"another file", "inc.inc [2]:\n", ""},
      {"another file of the MASM form", "other.ASM(5) : error A2008\n", ""},
      {"a name that ends in the file's", "myprog.ASM(5) : error\n", ""},
      {"a file of the same name elsewhere", "lib/prog.ASM:5: error: x\n", ""},
      {"a file here of another case", "PROG.ASM(5) : error\n", ""},
      {"the name followed by a letter", "prog.ASMX(5)\n", ""},
      {"past the end", "prog.ASM:13: error: x\n", ""},
      {"line 0", "prog.ASM:0: error: x\n", ""},
      {"too many digits", "prog.ASM(99999999999999999999999) : error\n", ""},
      {"no digits", "prog.ASM() prog.ASM:: prog.ASM [] prog.ASM:x:\n", ""},
      {"not closed", "prog.ASM(5 prog.ASM:5 prog.ASM [5\n", ""},
      {"fasm's form without its colon", "prog.ASM [5]\n", ""},
      {"fasm's form then a letter", "prog.ASM [5]x\n", ""},
      {"a sign", "prog.ASM(-5) prog.ASM(+5)\n", ""},
      {"an empty line", "\n", ""},
      {"nothing", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fake fake = standardFake();
    EXPECT_EQ(mapped(mapFor(fake), c.in), c.in);
  }
}

TEST(MapMessages, TheLineIsAskedForAsSpelled) {
  Fake fake = standardFake();
  mapped(mapFor(fake), "prog.ASM(007) prog.ASM(99999999999999999999999)\n");
  EXPECT_EQ(fake.asked, (std::vector<std::string>{"007", "99999999999999999999999"}));
  EXPECT_EQ(mapped(mapFor(fake), "prog.ASM(007)\n"), "prog.A(4)\n");
}

// A file name may hold blanks: the nearest start that names a file here
// decides; where none does, the message came from another machine.
TEST(MapMessages, NamesWithBlanks) {
  const Case cases[] = {
      {"a directory with a blank", "my dir/prog.ASM:5: error\n", "my dir/prog.A:3: error\n"},
      {"after TASM's word", "**Error** my dir/prog.ASM(5) x\n", "**Error** my dir/prog.A(3) x\n"},
      {"the nearer names nothing, the wider another file", "other dir/prog.ASM:5: error\n", ""},
      {"none names a file here", "at C:\\Program Files\\x\\prog.ASM(5): e\n",
       "at C:\\Program Files\\x\\prog.A(3): e\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fake fake = standardFake();
    EXPECT_EQ(mapped(mapFor(fake), c.in), c.out.empty() ? c.in : c.out);
  }
}

TEST(MapMessages, BytesAreBytes) {
  Fake fake = standardFake();
  MessageMap map = mapFor(fake);
  std::string nul("\0\xff prog.ASM:5: \xfe\0\r\n", 18);
  std::string nulOut("\0\xff prog.A:3: \xfe\0\r\n", 16);
  EXPECT_EQ(mapped(map, nul), nulOut);
  // A last line without its line end stays so.
  EXPECT_EQ(mapped(map, "prog.ASM:5: x"), "prog.A:3: x");
  EXPECT_EQ(mapped(map, "prog.ASM(5)"), "prog.A(3)");
  // A long line, the location at its end.
  std::string filler(200000, 'x');
  EXPECT_EQ(mapped(map, filler + " prog.ASM(12)\n"), filler + " prog.A(7)\n");
}

// With -o elsewhere, NAME.A is not beside NAME.ASM: the location names it as
// given.
TEST(MapMessages, SourceInAnotherDirectory) {
  Fake fake = standardFake();
  fake.files = {{"build/prog.ASM", FileVerdict::Ours}};
  MessageMap map = mapFor(fake);
  map.sourcePath = "src/prog.A";
  map.sameDirectory = false;
  EXPECT_EQ(mapped(map, "build/prog.ASM [5]:\n"), "src/prog.A [3]:\n");
}

}  // namespace
