#include "text/line_reader.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <string.h>
#include <unistd.h>

#include <random>
#include <string>
#include <vector>

#include "tests/support/reference.h"
#include "tests/support/test_support.h"

namespace {

// Every view readLine gives until the end, and whether the line went on.
struct Piece {
  std::string text;
  bool goesOn;
};
std::vector<Piece> readPieces(LineReader& reader) {
  std::vector<Piece> got;
  for (std::string_view line = readLine(reader); line.data(); line = readLine(reader))
    got.push_back({std::string(line), reader.lineGoesOn});
  return got;
}

// Every line until the end, its pieces joined, with "<end>" or "<failed>" last.
std::vector<std::string> readAll(LineReader& reader) {
  std::vector<std::string> got;
  bool joining = false;
  for (const Piece& piece : readPieces(reader)) {
    if (joining)
      got.back().append(piece.text);
    else
      got.push_back(piece.text);
    joining = piece.goesOn;
  }
  got.push_back(reader.failed ? "<failed>" : "<end>");
  return got;
}

// The twins findLineEnds has that this machine runs, the plain one first.
std::vector<Vectors> twinsHere() {
  std::vector<Vectors> twins;
  for (Vectors v : {Vectors::Plain, Vectors::Sse2, Vectors::Avx2})
    if (canUse(v)) twins.push_back(v);
  return twins;
}

std::vector<std::string> readText(std::string_view text, Vectors twin = bestVectors()) {
  LineReader reader;
  openReaderOnText(reader, text);
  reader.vectors = twin;
  std::vector<std::string> got = readAll(reader);
  releaseReader(reader);
  return got;
}

using Lines = std::vector<std::string>;

TEST(LineReader, TakesPhysicalLines) {
  struct Case {
    const char* what;
    std::string input;
    Lines lines;
  };
  const std::string z(1, '\x1a');
  const Case cases[] = {
      {"empty file", "", {"<end>"}},
      {"LF ends", "a\nbb\n", {"a\n", "bb\n", "<end>"}},
      {"CR LF ends read as LF", "a\r\nbb\r\n", {"a\n", "bb\n", "<end>"}},
      {"last line without LF", "a\nlast", {"a\n", "last", "<end>"}},
      {"CR inside a line is dropped", "a\rb\n", {"ab\n", "<end>"}},
      {"CR-only line ends make one line", "a\rb\rc\r", {"abc", "<end>"}},
      {"empty lines are lines", "\n\r\n\n", {"\n", "\n", "\n", "<end>"}},
      {"^Z after the last line ends input", "a\n" + z + "b\n", {"a\n", "<end>"}},
      {"^Z first in a line ends input", "a\n" + z, {"a\n", "<end>"}},
      {"^Z inside a line cuts it", "ab" + z + "cd\nx\n", {"ab", "cd\n", "x\n", "<end>"}},
      {"^Z right before LF", "ab" + z + "\nx\n", {"ab", "\n", "x\n", "<end>"}},
      {"CRs then ^Z store nothing", "a\n\r\r" + z + "b\n", {"a\n", "<end>"}},
      {"many CRs then text", std::string(300, '\r') + "x\n", {"x\n", "<end>"}},
      {"NUL is an ordinary byte", std::string("a\0b\n", 4), {std::string("a\0b\n", 4), "<end>"}},
      {"bytes above 127 kept", "\xff\x80\xc3\xa9\n", {"\xff\x80\xc3\xa9\n", "<end>"}},
  };
  for (const Case& c : cases) EXPECT_EQ(readText(c.input), c.lines) << c.what;
}

TEST(LineReader, LongLinesComeBackWhole) {
  for (size_t length : {253u, 254u, 255u, 300u, 70000u}) {
    std::string line(length, 'x');
    EXPECT_EQ(readText(line + "\n"), (Lines{line + "\n", "<end>"})) << length;
    EXPECT_EQ(readText(line + "\r\n"), (Lines{line + "\n", "<end>"})) << length;
  }
}

// What the reader gives of a file holding input.
Lines readFile(const std::string& input, Vectors twin = bestVectors()) {
  std::string dir = makeScratchDir();
  writeFile(dir + "/in", input);
  int fd = open((dir + "/in").c_str(), O_RDONLY);
  if (fd < 0) return {"<cannot open>"};
  LineReader reader;
  openReader(reader, fd);
  reader.vectors = twin;
  Lines got = readAll(reader);
  close(fd);
  releaseReader(reader);
  return got;
}

// The rules, one byte at a time, to check the block reader against.
Lines referenceRead(const std::string& in) {
  Lines out = referenceLines(in);
  out.push_back("<end>");
  return out;
}

// Line ends, CRs and ^Z marks fall on and around the reader's block edges,
// and one line is longer than a block.
TEST(LineReader, FileReadsMatchTheRulesAcrossBlockEdges) {
  std::mt19937 random(7);
  std::string input;
  while (input.size() < (3u << 20)) {
    size_t length = random() % 5 == 0 ? random() % 3000 : random() % 80;
    if (input.size() > (1u << 20) && input.size() < (1u << 20) + 4000) length = 1500000;
    for (size_t i = 0; i < length; ++i) {
      unsigned roll = random() % 200;
      input += roll == 0 ? '\r' : roll == 1 ? '\0' : static_cast<char>('a' + roll % 26);
    }
    input += random() % 2 ? "\r\n" : "\n";
  }
  input += '\x1a';  // one mark far from the start: the file ends there
  input += "not read\n";

  Lines want = referenceRead(input);
  for (Vectors twin : twinsHere()) {
    Lines got = readFile(input, twin);
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i)
      ASSERT_EQ(got[i], want[i]) << "line " << i << ", twin " << static_cast<int>(twin);
  }
}

// Runs of empty and very short lines put many line feeds in each 64 bytes,
// and long stretches none; line ends are LF, CR LF or CR CR LF, so CR LF
// pairs fall across every boundary; in memory and from a file alike.
// The line ends are found 64 bytes a step: a CR LF whose CR is the last
// byte of a step has its LF in the next, where the scan may stop.
TEST(LineReader, CrLfAcrossTheScansSteps) {
  const std::string a63(63, 'a'), b62(62, 'b');
  const std::string cases[] = {
      a63 + "\r\nb\n",
      a63 + "\r\n" + b62 + "\r\n" + "c\r\n",  // two steps in a row end so
      // A line feed taken along into a step with no CR, and one first in the
      // step after it.
      a63 + "\r\n" + b62 + "b\n" + "c\n" + a63 + a63 + "\n",
      a63 + "\r\nx\ry\n",  // a stray CR in the next step
      a63 + "\r\n" + std::string(1, '\x1a') + "z\n",
      a63 + "\r",     // the CR last in the input
      a63 + "\rx\n",  // a CR before no LF
      a63 + "\r\n",
      std::string(5000, '\n') + a63 + "\r\n",
      // Lines of 63, 64 and 65 bytes with their line feeds, and a line
      // feed as a step's last and first byte.
      a63.substr(1) + "\n" + a63 + "\n" + a63 + "a\n" + a63 + "\n\nz\n",
      // NUL and bytes above 127 around the steps' edges.
      std::string(62, '\0') + "\r\n" + std::string(70, '\x80') + "\n\xff\r\n",
  };
  for (const std::string& input : cases) {
    Lines want = referenceRead(input);
    for (Vectors twin : twinsHere()) {
      EXPECT_EQ(readText(input, twin), want) << input.size() << ", twin " << static_cast<int>(twin);
      EXPECT_EQ(readFile(input, twin), want) << input.size() << ", twin " << static_cast<int>(twin);
    }
  }
}

TEST(LineReader, ManyOrFewLineFeedsInEachStretch) {
  std::mt19937 random(11);
  std::string input;
  while (input.size() < 300000) {
    size_t run = 1 + random() % 300;
    bool shortLines = random() % 2;
    for (size_t i = 0; i < run; ++i) {
      size_t length = shortLines ? random() % 3 : 60 + random() % 200;
      input.append(length, static_cast<char>('a' + i % 26));
      unsigned end = random() % 16;
      input += end < 8 ? "\n" : end < 15 ? "\r\n" : "\r\r\n";
    }
    if (random() % 4 == 0) input.append(70000 + random() % 70000, 'z');  // no line feed for long
  }
  Lines want = referenceRead(input);
  for (Vectors twin : twinsHere()) {
    EXPECT_EQ(readText(input, twin), want) << static_cast<int>(twin);
    EXPECT_EQ(readFile(input, twin), want) << static_cast<int>(twin);
  }
}

// Lines longer than the buffer come in pieces of at most a buffer each, every
// piece but the last saying that the line goes on; pieces never come empty,
// but for a last one when a ^Z or carriage returns end the line right after
// a piece.
TEST(LineReader, LinesLongerThanTheBufferComeInPieces) {
  const size_t block = 1u << 20;
  struct Case {
    const char* what;
    std::string input;
  };
  const Case cases[] = {
      {"a line of three and a half blocks", std::string(3 * block + block / 2, 'x') + "\n" + "y\n"},
      {"a line of exactly one block, no LF", std::string(block, 'x')},
      {"a line of one block and its LF", std::string(block, 'x') + "\nnext\n"},
      {"a block of CRs inside a long line",
       std::string(block / 2, 'x') + std::string(2 * block, '\r') + "x\n"},
      {"a long line cut by ^Z", std::string(2 * block + 5, 'x') + "\x1a" + "rest\n"},
  };
  for (const Case& c : cases) {
    std::string dir = makeScratchDir();
    writeFile(dir + "/in", c.input);
    int fd = open((dir + "/in").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    LineReader reader;
    openReader(reader, fd);
    std::vector<Piece> pieces = readPieces(reader);
    for (size_t i = 0; i < pieces.size(); ++i) {
      const Piece& piece = pieces[i];
      bool endsALongLine = i > 0 && pieces[i - 1].goesOn && !piece.goesOn;
      if (!endsALongLine) {
        EXPECT_GT(piece.text.size(), 0u) << c.what;
      }
      EXPECT_LE(piece.text.size(), block) << c.what;
      EXPECT_TRUE(!piece.goesOn || piece.text.back() != '\n') << c.what;
    }
    close(fd);
    releaseReader(reader);
    Lines got = readFile(c.input);
    EXPECT_EQ(got, referenceRead(c.input)) << c.what;
  }
}

// Reads of a few bytes at a time into buffers of a few lines: every line
// end, carriage return and ^Z falls on a boundary of a read or of the buffer,
// and many lines are longer than the buffer.
struct Chunks {
  std::string_view rest;
  std::mt19937* random;
  size_t most;
};

long readChunk(void* context, char* into, size_t room) {
  Chunks& c = *static_cast<Chunks*>(context);
  size_t n = 1 + (*c.random)() % c.most;
  if (n > room) n = room;
  if (n > c.rest.size()) n = c.rest.size();
  memcpy(into, c.rest.data(), n);
  c.rest.remove_prefix(n);
  return static_cast<long>(n);
}

TEST(LineReader, ChunkedReadsIntoSmallBuffersMatchTheRules) {
  static const char kBytes[] = "ab\r\n\r\n \x1a";
  std::mt19937 random(13);
  for (int round = 0; round < 2000; ++round) {
    std::string input;
    size_t size = random() % 600;
    while (input.size() < size) {
      char c = kBytes[random() % (sizeof kBytes - 1)];
      if (c == '\x1a' && random() % 6) c = 'z';
      input += c;
      if (random() % 20 == 0) input.append(random() % 150, random() % 2 ? '\r' : 'y');
    }
    size_t block = 64 + random() % 100;
    Chunks chunks{input, &random, 1 + random() % 80};
    LineReader reader;
    openReaderOnSource(reader, readChunk, &chunks, block);
    std::vector<Vectors> twins = twinsHere();
    reader.vectors = twins[round % twins.size()];
    Lines got = readAll(reader);
    releaseReader(reader);
    ASSERT_EQ(got, referenceRead(input)) << "round " << round << ", buffer " << block;
  }
}

TEST(LineReader, ReadErrorIsReported) {
  std::string dir = makeScratchDir();
  int fd = open(dir.c_str(), O_RDONLY);  // reading a directory fails
  ASSERT_GE(fd, 0);
  LineReader reader;
  openReader(reader, fd);
  EXPECT_EQ(readAll(reader), Lines{"<failed>"});
  close(fd);
  releaseReader(reader);
}

}  // namespace
