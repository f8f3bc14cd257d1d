/*
 * Checks the frame reader from the outside: bytes go in through feedFrames, and nextFrame is
 * called for what they yield. The tests cover messages cut at different points, bad headers
 * followed by a good message, and the limits on body and header size. A FrameReader keeps its
 * state between calls, so the order of feeds and reads within a test matters.
 */
#include "lsp/framing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// What a reader hands out for the given bytes: "M:<body>" for a message,
// "B" for a bad header.
std::vector<std::string> framesOf(const std::string& bytes, size_t piece) {
  FrameReader r;
  std::vector<std::string> got;
  // piece must be at least 1, or the loop would not advance.
  for (size_t at = 0; at < bytes.size(); at += piece) {
    feedFrames(r, std::string_view(bytes).substr(at, piece));
    // One piece can complete several frames, so the reader is drained after each feed.
    for (Frame f = nextFrame(r); f.kind != Frame::Kind::NeedMore; f = nextFrame(r))
      got.push_back(f.kind == Frame::Kind::Message ? "M:" + f.body : "B");
  }
  return got;
}

// The second header has a lower-case name and blanks around its 5, and the last body itself holds
// an empty line, so only the announced length can tell where that body ends.
TEST(Framing, MessagesComeWholeHoweverTheBytesArrive) {
  std::string bytes = framed("{\"a\":1}") + "Content-Type: application/vscode-jsonrpc\r\n" +
                      "content-length:  5 \r\n\r\nhello" + framed("") + framed("\r\n\r\nx");
  std::vector<std::string> want{"M:{\"a\":1}", "M:hello", "M:", "M:\r\n\r\nx"};
  for (size_t piece = 1; piece <= bytes.size(); ++piece)
    EXPECT_EQ(framesOf(bytes, piece), want) << "in pieces of " << piece;
}

// The limit is 64 << 20 = 67108864, so 999999999 is a number but too large, while the
// fourteen-digit value is expected to count as no number.
TEST(Framing, ABadHeaderIsReportedAndTheNextMessageStillRead) {
  struct Case {
    const char* header;
    const char* problem;
  } cases[] = {
      {"Content-Type: x\r\n\r\n", "no Content-Length"},
      {"Content-Length: 1x\r\n\r\n", "Content-Length is not a number"},
      {"Content-Length: \r\n\r\n", "Content-Length is not a number"},
      {"Content-Length: 99999999999999\r\n\r\n", "Content-Length is not a number"},
      {"Content-Length: 999999999\r\n\r\n", "Content-Length too large"},
      {"Content-Length: 2\r\nContent-Length: 3\r\n\r\n", "two different Content-Length values"},
      {"garbage\r\n\r\n", "a header line without a colon"},
  };
  for (const Case& c : cases) {
    FrameReader r;
    feedFrames(r, std::string(c.header) + framed("ok"));
    Frame bad = nextFrame(r);
    EXPECT_EQ(bad.kind, Frame::Kind::BadHeader) << c.header;
    EXPECT_EQ(bad.problem, c.problem) << c.header;
    Frame next = nextFrame(r);
    EXPECT_EQ(next.kind, Frame::Kind::Message) << c.header;
    EXPECT_EQ(next.body, "ok") << c.header;
  }
}

// A body of the largest size is awaited; one byte more is refused.
TEST(Framing, ABodyOfTheLargestSizeIsAwaited) {
  FrameReader r;
  feedFrames(r, "Content-Length: " + std::to_string(kMostBodyBytes) + "\r\n\r\n");
  EXPECT_EQ(nextFrame(r).kind, Frame::Kind::NeedMore);
  FrameReader over;
  feedFrames(over, "Content-Length: " + std::to_string(kMostBodyBytes + 1) + "\r\n\r\n");
  Frame bad = nextFrame(over);
  EXPECT_EQ(bad.kind, Frame::Kind::BadHeader);
  EXPECT_EQ(bad.problem, "Content-Length too large");
}

TEST(Framing, ALeftoverBodyBeforeAGoodHeaderIsSkippedToThatHeader) {
  // A body the header of which was lost runs into the next message's header.
  FrameReader r;
  // "ok" comes out only if reading resumes at the Content-Length line, not after the empty line
  // that ends the block.
  feedFrames(r, "{\"stray\":1}\r\nContent-Length: 2\r\n\r\nok");
  EXPECT_EQ(nextFrame(r).kind, Frame::Kind::BadHeader);
  Frame next = nextFrame(r);
  EXPECT_EQ(next.kind, Frame::Kind::Message);
  EXPECT_EQ(next.body, "ok");
}

TEST(Framing, AHeaderThatNeverEndsIsDroppedOnceItPassesTheBound) {
  FrameReader r;
  feedFrames(r, std::string(kMostHeaderBytes / 2, 'x'));
  EXPECT_EQ(nextFrame(r).kind, Frame::Kind::NeedMore);
  // This brings the run to 4096 + 8192 bytes without an empty line, past the bound.
  feedFrames(r, std::string(kMostHeaderBytes, 'x') + "\n" + framed("ok"));
  EXPECT_EQ(nextFrame(r).kind, Frame::Kind::BadHeader);
  Frame next = nextFrame(r);
  EXPECT_EQ(next.kind, Frame::Kind::Message);
  EXPECT_EQ(next.body, "ok");
  // A header may still end at the bound itself.
  FrameReader atBound;
  feedFrames(atBound, std::string(kMostHeaderBytes, 'x'));
  EXPECT_EQ(nextFrame(atBound).kind, Frame::Kind::NeedMore);
  feedFrames(atBound, "x");
  EXPECT_EQ(nextFrame(atBound).kind, Frame::Kind::BadHeader);
  // What was handed out does not pile up.
  for (int i = 0; i < 1000; ++i) {
    feedFrames(r, framed("0123456789"));
    EXPECT_EQ(nextFrame(r).kind, Frame::Kind::Message);
  }
  // The bodies alone come to 10000 bytes, so this holds only if bytes already handed out are
  // dropped along the way.
  EXPECT_LT(r.pending.size(), size_t{1000});
}

}  // namespace
