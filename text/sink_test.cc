#include "text/sink.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

namespace {

std::string written(void (*write)(Sink&)) {
  Sink sink;
  write(sink);
  std::string text(sinkText(sink));
  releaseSink(sink);
  return text;
}

TEST(Sink, PutsCarriageReturnBeforeEveryLineFeed) {
  EXPECT_EQ(written([](Sink& s) { writeText(s, "a\nb\n"); }), "a\r\nb\r\n");
  EXPECT_EQ(written([](Sink& s) { writeText(s, "\n\r"); }), "\r\n\r");
  EXPECT_EQ(written([](Sink& s) { writeText(s, "\r             \r"); }), "\r             \r");
  EXPECT_EQ(written([](Sink& s) { writeText(s, "no end"); }), "no end");
  EXPECT_EQ(written([](Sink& s) { writeText(s, std::string_view("\0\n", 2)); }),
            std::string("\0\r\n", 3));
}

// A file sink hands bytes to its descriptor only when full or flushed; a
// piece as large as the buffer goes straight through.
TEST(Sink, FlushesToItsFile) {
  int pipeEnds[2];
  ASSERT_EQ(pipe(pipeEnds), 0);
  Sink sink;
  attachSink(sink, pipeEnds[1], 8, false);
  appendBytes(sink, "abc", 3);
  writeText(sink, "d\ne");
  std::string big(20, 'z');
  appendBytes(sink, big.data(), big.size());
  ASSERT_TRUE(closeFile(sink));
  char got[64];
  ssize_t n = read(pipeEnds[0], got, sizeof got);
  close(pipeEnds[0]);
  EXPECT_EQ(std::string(got, n > 0 ? static_cast<size_t>(n) : 0), "abcd\r\ne" + big);
  releaseSink(sink);
}

// Room asked for ahead is there when the answer is yes, whatever the sink:
// a memory sink grows, a file sink hands on what it holds; a file sink says
// no to more than its buffer holds, and a failed one to anything.
TEST(Sink, MakesRoomAheadOrSaysNo) {
  Sink memory;
  appendBytes(memory, "abc", 3);
  ASSERT_TRUE(makeRoom(memory, 100000));
  EXPECT_GE(memory.capacity - memory.size, 100000u);
  EXPECT_EQ(sinkText(memory), "abc");  // nothing lost on the way
  releaseSink(memory);

  int pipeEnds[2];
  ASSERT_EQ(pipe(pipeEnds), 0);
  Sink file;
  attachSink(file, pipeEnds[1], 16, false);
  appendBytes(file, "0123456789", 10);
  EXPECT_TRUE(makeRoom(file, 6));  // fits as it is
  EXPECT_EQ(file.size, 10u);
  EXPECT_TRUE(makeRoom(file, 12));  // after a flush
  EXPECT_EQ(file.size, 0u);
  EXPECT_FALSE(makeRoom(file, 17));  // more than the buffer
  appendBytes(file, "ab", 2);
  ASSERT_TRUE(closeFile(file));
  char got[64];
  ssize_t n = read(pipeEnds[0], got, sizeof got);
  close(pipeEnds[0]);
  EXPECT_EQ(std::string(got, n > 0 ? static_cast<size_t>(n) : 0), "0123456789ab");
  file.failed = true;
  EXPECT_FALSE(makeRoom(file, 1));
  releaseSink(file);
}

}  // namespace
