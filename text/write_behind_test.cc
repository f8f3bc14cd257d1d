// A sink that writes behind gives the file exactly the bytes, in the order,
// that a plain sink does, and a failed write stops it as it stops a plain one.
#include "text/write_behind.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <random>
#include <string>

#include "tests/support/test_support.h"

namespace {

// Appends pieces of many sizes, among them some larger than the buffer (they
// go straight to the file), through a sink of the given buffer size.
std::string throughASink(const std::string& path, size_t capacity, bool behind,
                         const std::string& text) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  Sink sink;
  attachSink(sink, fd, capacity, false);
  if (behind) useWriteBehind(sink);
  std::mt19937 random(3);
  for (size_t at = 0; at < text.size();) {
    size_t n = random() % 8 == 0 ? random() % (3 * capacity) : random() % 100;
    if (n > text.size() - at) n = text.size() - at;
    if (random() % 5 == 0)
      writeText(sink, std::string_view(text.data() + at, n));
    else
      appendBytes(sink, text.data() + at, n);
    if (random() % 50 == 0) flushSink(sink);
    at += n;
  }
  EXPECT_TRUE(closeFile(sink));
  releaseSink(sink);
  return readFile(path);
}

TEST(WriteBehind, WritesWhatAPlainSinkWrites) {
  std::string dir = makeScratchDir(), text;
  std::mt19937 random(9);
  while (text.size() < (1u << 20))
    text += static_cast<char>(random() % 4 == 0 ? '\n' : 'a' + random() % 26);
  for (size_t capacity : {256, 4096, 1 << 16}) {
    std::string plain = throughASink(dir + "/plain", capacity, false, text);
    EXPECT_TRUE(throughASink(dir + "/behind", capacity, true, text) == plain) << capacity;
  }
}

// A pipe whose reader has gone: the write fails, the sink says so at the next
// hand-over or at its close, and nothing after it is taken.
TEST(WriteBehind, AFailedWriteStopsTheSink) {
  signal(SIGPIPE, SIG_IGN);
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  close(ends[0]);
  Sink sink;
  attachSink(sink, ends[1], 4096, false);
  useWriteBehind(sink);
  std::string block(4096, 'x');
  for (int i = 0; i < 10; ++i) appendBytes(sink, block.data(), block.size() / 2);
  EXPECT_TRUE(sink.failed);
  EXPECT_FALSE(closeFile(sink));
  releaseSink(sink);
}

}  // namespace
