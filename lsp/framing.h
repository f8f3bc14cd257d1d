// The base protocol's framing: each message is a header of "Name: value"
// lines, each ended by CR LF, an empty line, and a body of Content-Length
// bytes. The reader takes bytes as they come and hands out whole bodies, or
// says what was wrong with a header, and finds the next message after it.
#ifndef VORKA_LSP_FRAMING_H_
#define VORKA_LSP_FRAMING_H_

#include <cstddef>
#include <string>
#include <string_view>

// The largest body taken; a header that announces more is refused.
constexpr size_t kMostBodyBytes = size_t{64} << 20;
// The largest header block; past it, what has come is no header.
constexpr size_t kMostHeaderBytes = 8192;

struct FrameReader {
  std::string pending;  // bytes received and not yet handed out
  size_t taken = 0;     // of pending, already handed out
};

struct Frame {
  enum class Kind {
    NeedMore,   // no whole message yet
    Message,    // body holds one
    BadHeader,  // a header block without a usable Content-Length, skipped
  };
  Kind kind = Kind::NeedMore;
  std::string body;
  std::string problem;  // for BadHeader: what was wrong
};

void feedFrames(FrameReader& reader, std::string_view bytes);
// The next message, or what was wrong with the next header.
Frame nextFrame(FrameReader& reader);

// A body with its header.
std::string framed(std::string_view body);

#endif  // VORKA_LSP_FRAMING_H_
