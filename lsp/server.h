// The language server behind `vorka --lsp`: the Language Server Protocol
// (3.17) on standard input and output. It keeps each open document's text,
// expands it as a run of vorka would on every change, and answers from that
// expansion and from the document's outline.
#ifndef VORKA_LSP_SERVER_H_
#define VORKA_LSP_SERVER_H_

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "expand/expand_text.h"
#include "lsp/framing.h"
#include "lsp/outline.h"
#include "lsp/position.h"

struct Document {
  std::string text;
  int64_t version = 0;
  LineMap map;
  TextExpansion expansion;  // of text, with warnings as the server has them
  bool changed = false;     // text changed since it was expanded
  bool outlined = false;    // outline is of text
  Outline outline;
};

struct Server {
  bool initialized = false;
  bool shutdownRequested = false;
  bool exited = false;  // an exit notification came
  Encoding encoding = Encoding::Utf16;
  bool warnings = true;  // -W for every document; the client's settings turn it off
  std::map<std::string, Document> documents;  // by URI
  std::string output;                         // framed messages not yet written
};

// One message's body: what it asks is done, and the replies and
// notifications are appended to s.output.
void handleMessage(Server& s, std::string_view body);
// Every whole message the reader holds, in order, until an exit. Changes to
// a document that come one after the other are expanded, and their
// diagnostics published, once: after the last of them.
void handleFrames(Server& s, FrameReader& reader);

// The status the process ends with once s.exited: 0 after a shutdown.
inline int serverStatus(const Server& s) {
  return s.shutdownRequested ? 0 : 1;
}

// Serves on standard input and output until exit, or until the input ends
// (status 1). Nothing but the protocol is written to standard output.
int runLanguageServer();

#endif  // VORKA_LSP_SERVER_H_
