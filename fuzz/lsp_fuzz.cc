// libFuzzer entry for the language server's reading of messages: arbitrary
// bytes as the client's side of the pipe. The first byte chooses how they
// come: as raw bytes in pieces of a size the next byte gives, which reach the
// framing; or as bodies split at each "\n\n", framed and sent after an
// initialize, which reach the JSON handling and every request and
// notification. Whatever comes, the server must write nothing but whole
// frames of JSON-RPC objects, and stay able to answer.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "lsp/framing.h"
#include "lsp/server.h"

namespace {

void require(bool holds, const char* what) {
  if (!holds) {
    fprintf(stderr, "invariant broken: %s\n", what);
    abort();
  }
}

// Every byte the server wrote is part of a whole frame whose body is a
// JSON-RPC 2.0 object.
void checkOutput(const std::string& output) {
  FrameReader r;
  feedFrames(r, output);
  for (Frame f = nextFrame(r); f.kind != Frame::Kind::NeedMore; f = nextFrame(r)) {
    require(f.kind == Frame::Kind::Message, "the server writes good headers");
    nlohmann::json m = nlohmann::json::parse(f.body, nullptr, false);
    require(m.is_object(), "every message is a JSON object");
    require(m.value("jsonrpc", "") == "2.0", "every message says jsonrpc 2.0");
  }
  require(r.taken == r.pending.size(), "no bytes outside a frame");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  Server s;
  FrameReader reader;
  std::string_view rest(reinterpret_cast<const char*>(data) + 2, size - 2);
  if (data[0] % 2 == 0) {
    size_t piece = 1 + data[1];
    for (size_t at = 0; at < rest.size() && !s.exited; at += piece) {
      feedFrames(reader, rest.substr(at, piece));
      handleFrames(s, reader);
    }
  } else {
    feedFrames(reader, framed("{\"jsonrpc\":\"2.0\",\"id\":0,\"method\":\"initialize\","
                              "\"params\":{\"capabilities\":{\"general\":{\"positionEncodings\":[" +
                              std::string(data[1] % 2 ? "\"utf-8\"" : "") + "]}}}}"));
    while (!rest.empty()) {
      size_t end = rest.find("\n\n");
      feedFrames(reader, framed(rest.substr(0, end)));
      rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 2);
    }
    handleFrames(s, reader);
  }
  checkOutput(s.output);
  // Still serving: a request after all that is answered (unless an exit came).
  if (!s.exited) {
    s.output.clear();
    handleMessage(s, "{\"jsonrpc\":\"2.0\",\"id\":\"last\",\"method\":\"shutdown\"}");
    require(s.output.find("\"last\"") != std::string::npos, "the server still answers");
  }
  return 0;
}
