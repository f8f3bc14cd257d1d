/*
 * Drives the language server in-process, checking what it publishes and replies for given bytes.
 * Client wraps each message in a frame, passes it through handleFrames, then parses what the
 * server appended to its output, so the tests cover framing, JSON and document handling together.
 * The Server inside a Client lives as long as the Client, so documents, settings and the shutdown
 * state carry over from one step of a test to the next, and the order of the steps matters. Lines
 * and characters count from 0 as the protocol has them, while the messages and the Diagnostic
 * records count lines from 1.
 */
#include "lsp/server.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

using nlohmann::json;

namespace {

// A client in the same process: sends messages to a Server and reads what it
// wrote back, frame by frame.
struct Client {
  Server server;
  FrameReader fromServer;
  int nextId = 1;

  // The reader lasts for this call only, so bytes must hold whole frames: half a frame isn't
  // completed by the next call. In return, a broken header in one call can't spoil the messages of
  // a later one.
  std::vector<json> sendRaw(const std::string& bytes) {
    FrameReader toServer;
    feedFrames(toServer, bytes);
    handleFrames(server, toServer);
    return received();
  }
  // Moves the output into fromServer and clears it, so no message is returned twice. Parsing runs
  // with exceptions off: a body that isn't JSON comes back as a discarded value and fails the
  // caller's checks instead of throwing.
  std::vector<json> received() {
    feedFrames(fromServer, server.output);
    server.output.clear();
    std::vector<json> got;
    for (Frame f = nextFrame(fromServer); f.kind == Frame::Kind::Message; f = nextFrame(fromServer))
      got.push_back(json::parse(f.body, nullptr, false));
    return got;
  }
  std::vector<json> notify(const char* method, json params) {
    // dump() throws on strings that aren't UTF-8, so a test that needs such bytes, or broken JSON,
    // has to write its message by hand and use sendRaw.
    return sendRaw(framed(json{{"jsonrpc", "2.0"}, {"method", method}, {"params", params}}.dump()));
  }
  // The reply to a request; the notifications that came before it are dropped.
  json request(const char* method, json params) {
    // Ids aren't reused within a Client, so a reply is matched to its own request. With no reply
    // the result is a null json, and looking up a key in that gives null too, so a comparison
    // fails rather than crashing.
    int id = nextId++;
    for (const json& m : sendRaw(framed(
             json{{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", params}}.dump())))
      if (m.contains("id") && m["id"] == id) return m;
    return json();
  }
  // Does the whole handshake, the request and then the initialized notification, and returns the
  // reply to the request. Params must be an object; empty capabilities are added if the test gives
  // none.
  json initialize(json params = json::object()) {
    if (!params.contains("capabilities")) params["capabilities"] = json::object();
    json r = request("initialize", params);
    notify("initialized", json::object());
    return r;
  }
  // Opens a document and gives its diagnostics.
  json open(const std::string& text, const char* uri = "file:///t.A") {
    // A null return means nothing was published, which differs from a publication whose
    // diagnostics array is empty.
    for (const json& m :
         notify("textDocument/didOpen",
                {{"textDocument",
                  {{"uri", uri}, {"languageId", "vorka"}, {"version", 1}, {"text", text}}}}))
      if (m.value("method", "") == "textDocument/publishDiagnostics") return m["params"];
    return json();
  }
  // Gives the result alone, so an error reply reads as null here; tests that look for an error
  // code use request instead.
  json at(const char* method, int line, int character, const char* uri = "file:///t.A") {
    return request(method, {{"textDocument", {{"uri", uri}}},
                            {"position", {{"line", line}, {"character", character}}}})["result"];
  }
};

json range(int l1, int c1, int l2, int c2) {
  return {{"start", {{"line", l1}, {"character", c1}}}, {"end", {{"line", l2}, {"character", c2}}}};
}

TEST(Server, LifecycleAndTheStatusItEndsWith) {
  Client c;
  // -32002 is the protocol's code for a request that comes before initialize.
  EXPECT_EQ(c.request("textDocument/hover", json::object())["error"]["code"], -32002);
  json init = c.initialize();
  EXPECT_EQ(init["result"]["capabilities"]["positionEncoding"], "utf-16");
  // 2 stands for incremental sync: the client may send ranges with their new text instead of the
  // whole document.
  EXPECT_EQ(init["result"]["capabilities"]["textDocumentSync"]["change"], 2);
  // A second initialize is an invalid request (-32600), while a method the server doesn't handle
  // gets -32601.
  EXPECT_EQ(c.request("initialize", json::object())["error"]["code"], -32600);
  EXPECT_EQ(c.request("workspace/symbol", json::object())["error"]["code"], -32601);
  EXPECT_TRUE(c.request("shutdown", nullptr)["result"].is_null());
  EXPECT_EQ(c.request("textDocument/hover", json::object())["error"]["code"], -32600);
  EXPECT_TRUE(c.open(".ENDIF\n").is_null()) << "a document opened after shutdown was served";
  // Shutdown only makes the server refuse further work; exited is set by the exit notification,
  // and the status depends on whether a shutdown came before it.
  EXPECT_FALSE(c.server.exited);
  c.notify("exit", nullptr);
  EXPECT_TRUE(c.server.exited);
  EXPECT_EQ(serverStatus(c.server), 0);

  Client alone;
  alone.initialize();
  alone.notify("exit", nullptr);
  EXPECT_TRUE(alone.server.exited);
  EXPECT_EQ(serverStatus(alone.server), 1);
}

TEST(Server, MalformedMessagesGetErrorsAndTheServerGoesOn) {
  Client c;
  c.initialize();
  // Codes are JSON-RPC's: -32700 for what can't be parsed, -32600 for a body that isn't a valid
  // request, -32602 for bad parameters. The shutdown cases must be refused without taking effect,
  // or the hover cases after them would get -32600 instead of -32602.
  struct Case {
    std::string bytes;
    int code;
  } cases[] = {
      {framed("{\"jsonrpc\":\"2.0\",\"id\":1,"), -32700},
      {framed("\xFF\xFE"), -32700},
      {"Content-Length: x\r\n\r\n", -32700},
      {framed("[1,2]"), -32600},
      {framed("{\"jsonrpc\":\"2.0\",\"id\":7}"), -32600},
      {framed("{\"id\":7,\"method\":\"shutdown\"}"), -32600},
      {framed("{\"jsonrpc\":\"2.0\",\"id\":[1],\"method\":\"shutdown\"}"), -32600},
      {framed("{\"jsonrpc\":\"2.0\",\"id\":3,\"method\":\"textDocument/hover\",\"params\":"
              "{\"textDocument\":{\"uri\":5}}}"),
       -32602},
      {framed("{\"jsonrpc\":\"2.0\",\"id\":3,\"method\":\"textDocument/hover\",\"params\":"
              "{\"textDocument\":{\"uri\":\"file:///t.A\"},\"position\":{\"line\":\"0\"}}}"),
       -32602},
  };
  c.open(".IF ax\n.ENDIF\n");
  for (const Case& k : cases) {
    std::vector<json> got = c.sendRaw(k.bytes);
    // Exactly one reply is due for each case; the assertion also guards the got[0] below.
    ASSERT_EQ(got.size(), 1u) << k.bytes;
    EXPECT_EQ(got[0]["error"]["code"], k.code) << k.bytes;
  }
  // Notifications with parameters of the wrong shape change nothing.
  for (json params : {json(nullptr), json{{"textDocument", 3}}, json{{"contentChanges", "x"}},
                      json{{"textDocument", {{"uri", "file:///t.A"}}},
                           {"contentChanges", {{{"range", 1}, {"text", "x"}}}}}})
    for (const char* method : {"textDocument/didOpen", "textDocument/didChange"})
      c.notify(method, params);
  // Neither of these names a document, so the open one must stay open; the hover further down
  // finds its .IF still there.
  c.notify("textDocument/didClose", nullptr);
  c.notify("textDocument/didClose", {{"textDocument", 3}});
  // A response to a request the server never made needs nothing.
  EXPECT_TRUE(c.sendRaw(framed("{\"jsonrpc\":\"2.0\",\"id\":99,\"result\":null}")).empty());
  // Still serving, the document as it was; an unknown document gives empty results.
  EXPECT_FALSE(c.at("textDocument/hover", 0, 1).is_null());
  EXPECT_TRUE(c.at("textDocument/hover", 0, 1, "file:///none.A").is_null());
  EXPECT_EQ(c.request("textDocument/documentSymbol",
                      {{"textDocument", {{"uri", "file:///none.A"}}}})["result"],
            json::array());
}

TEST(Server, DiagnosticsOnOpenAndOnEveryChange) {
  Client c;
  c.initialize();
  // Line 3 (from 0) closes no loop while the .IF of line 0 is open.
  json d = c.open(".IF <cmp ax,1>,E\r\n  mov ax,2\r\n\r\n    .WEND\r\n.ENDIF\r\n");
  ASSERT_EQ(d["diagnostics"].size(), 1u);
  json w = d["diagnostics"][0];
  EXPECT_EQ(w["severity"], 1);
  EXPECT_EQ(w["range"], range(3, 4, 3, 9));
  EXPECT_EQ(w["message"], ".WEND w/ no .LOOP open: the .IF at line 1 is still open");
  // The related range covers the opener's whole line without its CR: ".IF <cmp ax,1>,E" is 16
  // characters.
  EXPECT_EQ(w["relatedInformation"][0]["location"]["range"], range(0, 0, 0, 16));
  EXPECT_EQ(w["relatedInformation"][0]["message"], "the .IF is still open");

  // An incremental change: ".WEND" becomes ".ELSE", and the problem goes.
  auto change = [&](json changes, int version) {
    for (const json& m : c.notify("textDocument/didChange",
                                  {{"textDocument", {{"uri", "file:///t.A"}, {"version", version}}},
                                   {"contentChanges", changes}}))
      if (m.value("method", "") == "textDocument/publishDiagnostics") return m["params"];
    return json();
  };
  // A null range leaves the key out, which in the protocol makes the text replace the whole
  // document.
  auto edit = [](json where, const char* text) {
    json e = json::object();
    if (!where.is_null()) e["range"] = where;
    e["text"] = text;
    return e;
  };
  // Columns 5 to 9 are the letters after the dot, so the dot stays and ".WEND" turns into ".ELSE".
  d = change(json::array({edit(range(3, 5, 3, 9), "ELSE")}), 2);
  EXPECT_EQ(d["version"], 2);
  EXPECT_EQ(d["diagnostics"], json::array());
  // Several changes in one message apply in turn; the last drops the .ENDIF.
  d = change(json::array({edit(range(0, 0, 0, 0), "x: nop\n"), edit(range(5, 0, 6, 0), "")}), 3);
  ASSERT_EQ(d["diagnostics"].size(), 1u);
  EXPECT_EQ(d["diagnostics"][0]["message"], ".IF never closed");
  EXPECT_EQ(d["diagnostics"][0]["range"], range(1, 0, 1, 3));  // at its opener
  // A whole new text.
  d = change(json::array({edit(nullptr, "\t.BREAK\n")}), 4);
  // The tab counts as one character, so .BREAK runs from 1 to 7.
  ASSERT_EQ(d["diagnostics"].size(), 1u);
  EXPECT_EQ(d["diagnostics"][0]["range"], range(0, 1, 0, 7));
  // Changes that come together are expanded once, after the last; a
  // request after them sees them all.
  auto changeMessage = [&](int version, const char* text) {
    return framed(json{{"jsonrpc", "2.0"},
                       {"method", "textDocument/didChange"},
                       {"params",
                        {{"textDocument", {{"uri", "file:///t.A"}, {"version", version}}},
                         {"contentChanges", json::array({edit(range(0, 0, 0, 0), text)})}}}}
                      .dump());
  };
  std::vector<json> got =
      c.sendRaw(changeMessage(5, ".WHILE ,Z\n") + changeMessage(6, ".WEND\n") +
                framed("{\"jsonrpc\":\"2.0\",\"id\":50,\"method\":\"textDocument/foldingRange\","
                       "\"params\":{\"textDocument\":{\"uri\":\"file:///t.A\"}}}") +
                changeMessage(7, "; a comment\n"));
  // Version 5 gets no diagnostics of its own, as version 6 follows directly. The request ends that
  // run of changes, so version 6 is published before the reply, and version 7 starts a new run.
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0]["params"]["version"], 6);
  EXPECT_EQ(got[1]["id"], 50);
  EXPECT_EQ(got[1]["result"].size(), 0u);  // .WEND then .WHILE: nothing folds
  EXPECT_EQ(got[2]["params"]["version"], 7);
  // Closing a document clears its marks.
  std::vector<json> closed =
      c.notify("textDocument/didClose", {{"textDocument", {{"uri", "file:///t.A"}}}});
  ASSERT_EQ(closed.size(), 1u);
  EXPECT_EQ(closed[0]["params"]["diagnostics"], json::array());
}

TEST(Server, WarningsAreOnUnlessTheClientTurnsThemOff) {
  const char* source = ".IF ax == 1\n.ENDIF\n";
  Client on;
  on.initialize();
  json d = on.open(source);
  ASSERT_EQ(d["diagnostics"].size(), 1u);
  EXPECT_EQ(d["diagnostics"][0]["severity"], 2);

  Client off;
  off.initialize({{"initializationOptions", {{"warnings", false}}}});
  EXPECT_EQ(off.open(source)["diagnostics"], json::array());
  // The setting turned back on marks the open documents again.
  std::vector<json> got = off.notify("workspace/didChangeConfiguration",
                                     {{"settings", {{"vorka", {{"warnings", true}}}}}});
  // One document is open, so one publication comes, without any change to its text.
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0]["params"]["diagnostics"].size(), 1u);
  // The same setting again changes nothing, and nothing is sent.
  EXPECT_TRUE(off.notify("workspace/didChangeConfiguration",
                         {{"settings", {{"vorka", {{"warnings", true}}}}}})
                  .empty());
}

TEST(Server, PositionsInUtf16OrUtf8AsTheClientOffers) {
  // "𝄞" takes two UTF-16 units and four bytes; the stray CR ends a client
  // line but not one of vorka's, which reads "  .WEND".
  const char* source = ".IF ,Z ; \xF0\x9D\x84\x9E\n  \r.WEND\n.ENDIF\n";
  for (bool utf8 : {false, true}) {
    Client c;
    // UTF-8 is listed last and still chosen: the server takes it whenever it is offered, whatever
    // the client's order.
    json offered = utf8 ? json::array({"utf-16", "utf-8"}) : json::array({"utf-16"});
    json init = c.initialize({{"capabilities", {{"general", {{"positionEncodings", offered}}}}}});
    EXPECT_EQ(init["result"]["capabilities"]["positionEncoding"], utf8 ? "utf-8" : "utf-16");
    json d = c.open(source);
    ASSERT_EQ(d["diagnostics"].size(), 1u);
    EXPECT_EQ(d["diagnostics"][0]["range"], range(2, 0, 2, 5));
    // Nine one-byte characters come before the clef, so the line ends at 9 + 2 = 11 in UTF-16
    // units and at 9 + 4 = 13 in bytes.
    EXPECT_EQ(d["diagnostics"][0]["relatedInformation"][0]["location"]["range"],
              range(0, 0, 0, utf8 ? 13 : 11));
    // A position is read in the same units: past the pair, on the .IF's line.
    json h = c.at("textDocument/hover", 0, utf8 ? 13 : 11);
    // Hover answers from anywhere on the directive's line, here its very end, but marks only the
    // directive's name.
    EXPECT_EQ(h["range"], range(0, 0, 0, 3));
  }
}

TEST(Server, BytesThatAreNotUtf8AreOneCharacterEach) {
  // No client can send them in JSON, but one that does gets its document
  // served, each stray byte counted as one character.
  Client c;
  c.initialize();
  std::vector<json> got = c.sendRaw(framed(
      "{\"jsonrpc\":\"2.0\",\"method\":\"textDocument/didOpen\",\"params\":{\"textDocument\":"
      "{\"uri\":\"file:///t.A\",\"version\":1,\"text\":\".IF ,Z ; \xFF\xFE\\n.WEND\\n.ENDIF\"}}}"));
  ASSERT_EQ(got.size(), 1u);
  json related = got[0]["params"]["diagnostics"][0]["relatedInformation"][0];
  // Nine characters and two stray bytes make 11.
  EXPECT_EQ(related["location"]["range"], range(0, 0, 0, 11));
}

TEST(Server, HoverShowsTheLinesADirectiveExpandsTo) {
  Client c;
  c.initialize();
  c.open("\t.IF <cmp ax,1>,E\n\tnop\n.ENDIF\n\t.WHILE ,C\n\t.WEND\n");
  json h = c.at("textDocument/hover", 3, 3);
  EXPECT_EQ(h["contents"]["kind"], "markdown");
  // The loop runs while carry is set, so the jump that leaves it is the opposite one, jnc. The
  // labels end in 2 with an .IF standing before the loop: the text comes from the expansion of the
  // whole document, not of this line alone.
  EXPECT_EQ(h["contents"]["value"], "```asm\n;\t.WHILE ,C\n\t_b2:\n\tjnc\t_e2\n```");
  EXPECT_EQ(h["range"], range(3, 1, 3, 7));
  EXPECT_TRUE(c.at("textDocument/hover", 1, 1).is_null());  // no directive there
  EXPECT_TRUE(c.at("textDocument/hover", 40, 0).is_null());
}

TEST(Server, StructuresHighlightFoldAndLeadWhereControlGoes) {
  Client c;
  c.initialize();
  c.open(
      ".REPEAT\n"       // 0
      "  .IF ,Z\n"      // 1
      "    .BREAK\n"    // 2
      "  .ELSEIF ,C\n"  // 3
      "    .CNTNU\n"    // 4
      "  .ELSE\n"       // 5
      "  .ENDIF\n"      // 6
      "  .SWITCH al\n"  // 7
      "  .CASE 1\n"     // 8
      "  .DEFAULT\n"    // 9
      "  .SWEND\n"      // 10
      ".UNTIL ,Z\n");   // 11
  // .BREAK and .CNTNU sit inside an .IF, yet lead to the ends of the loop around it; the branch
  // directives lead to the next part of their own structure.
  struct Case {
    int line, character;
    json target;  // null: none
  } cases[] = {
      {2, 5, range(11, 0, 11, 6)},  // .BREAK: the loop's end
      {4, 5, range(0, 0, 0, 7)},    // .CNTNU: its top
      {3, 2, range(5, 2, 5, 7)},    // .ELSEIF: the next branch
      {5, 2, range(6, 2, 6, 8)},    // .ELSE: the end
      {8, 2, range(9, 2, 9, 10)},   // .CASE: the next case
      {9, 2, range(10, 2, 10, 8)},  // .DEFAULT: the end
      {1, 2, nullptr},              // an opener goes nowhere
  };
  for (const Case& k : cases) {
    json r = c.at("textDocument/definition", k.line, k.character);
    if (k.target.is_null())
      EXPECT_TRUE(r.is_null()) << k.line;
    else
      EXPECT_EQ(r["range"], k.target) << k.line;
  }
  json lit = c.at("textDocument/documentHighlight", 4, 6);  // the .CNTNU
  std::vector<int> lines;
  for (const json& h : lit) lines.push_back(h["range"]["start"]["line"]);
  // The .CNTNU lights up the loop it belongs to, with the .BREAK, and none of the .IF's lines in
  // between.
  EXPECT_EQ(lines, (std::vector<int>{0, 2, 4, 11}));
  lines.clear();
  for (const json& h : c.at("textDocument/documentHighlight", 1, 3))
    lines.push_back(h["range"]["start"]["line"]);
  EXPECT_EQ(lines, (std::vector<int>{1, 3, 5, 6}));
  // Column 9 is the end of ".UNTIL ,Z"; the closer gives the same set as its opener.
  EXPECT_EQ(c.at("textDocument/documentHighlight", 11, 9),
            c.at("textDocument/documentHighlight", 0, 0));

  json folds = c.request("textDocument/foldingRange",
                         {{"textDocument", {{"uri", "file:///t.A"}}}})["result"];
  std::vector<std::pair<int, int>> spans;
  for (const json& f : folds) spans.emplace_back(f["startLine"], f["endLine"]);
  std::sort(spans.begin(), spans.end());
  EXPECT_EQ(spans, (std::vector<std::pair<int, int>>{{0, 10}, {1, 5}, {3, 4}, {7, 9}}));
}

TEST(Server, SymbolsNestAsTheStructuresDo) {
  Client c;
  c.initialize();
  c.open("start:\n.WHILE <cmp cx,0>,NE\nagain:\n  .IF ,Z\n  .ENDIF\n.WEND\n.IF ,C\n");
  json top = c.request("textDocument/documentSymbol",
                       {{"textDocument", {{"uri", "file:///t.A"}}}})["result"];
  ASSERT_EQ(top.size(), 3u);
  EXPECT_EQ(top[0]["name"], "start");
  EXPECT_EQ(top[1]["name"], ".WHILE <cmp cx,0>,NE");
  EXPECT_EQ(top[1]["range"], range(1, 0, 5, 5));
  EXPECT_EQ(top[1]["selectionRange"], range(1, 0, 1, 6));
  ASSERT_EQ(top[1]["children"].size(), 2u);
  EXPECT_EQ(top[1]["children"][0]["name"], "again");
  EXPECT_EQ(top[1]["children"][1]["name"], ".IF ,Z");
  EXPECT_EQ(top[2]["name"], ".IF ,C");  // never closed: its own line
  EXPECT_EQ(top[2]["range"], range(6, 0, 6, 6));
}

TEST(Server, ASourceNestedDeepIsServedInFull) {
  // A hundred thousand .IF deep: the outline lists the deepest flat, below
  // the 64th level, and every structure is still there.
  constexpr int kDepth = 100000;
  std::string source;
  for (int i = 0; i < kDepth; ++i) source += ".IF ,Z\n";
  for (int i = 0; i < kDepth; ++i) source += ".ENDIF\n";
  Client c;
  c.initialize();
  EXPECT_EQ(c.open(source)["diagnostics"], json::array());
  json at = c.request("textDocument/documentSymbol",
                      {{"textDocument", {{"uri", "file:///t.A"}}}})["result"];
  int depth = 0, listed = 0;
  // Follows the last symbol of each level down. The first 64 levels hold one symbol each and the
  // 65th holds the remaining 99,936, which together make kDepth.
  for (const json* level = &at; level->is_array() && !level->empty(); ++depth) {
    listed += static_cast<int>(level->size());
    level = &level->back()["children"];
  }
  EXPECT_EQ(depth, 65);
  EXPECT_EQ(listed, kDepth);
  json folds = c.request("textDocument/foldingRange",
                         {{"textDocument", {{"uri", "file:///t.A"}}}})["result"];
  EXPECT_EQ(folds.size(), static_cast<size_t>(kDepth - 1));  // the innermost spans no line
  json h = c.at("textDocument/documentHighlight", kDepth - 1, 1);
  ASSERT_EQ(h.size(), 2u);
  EXPECT_EQ(h[1]["range"]["start"]["line"], kDepth);
}

TEST(Server, QuickFixesApplyAWarningsRewriteWhereTheTextIs) {
  Client c;
  c.initialize();
  c.open("; \xF0\x9D\x84\x9E\r\n.IF <cmp ax,bx>, E\r\n.ENDIF\r\n");
  // The rewrite the record carries: drop the blank after the comma
  // (columns as vorka reads the line, its CR dropped).
  Diagnostic g;
  g.severity = Severity::Warning;
  g.line = 2;
  g.message = "blank after the comma";
  g.hasFix = true;
  // A half-open span of columns from 0 and the text to put there: the comma is at 15 and the blank
  // at 16.
  g.fix = {16, 17, ""};
  // Replaces the records the server got from its own expansion. The text mustn't change between
  // here and the requests, since expanding it again would put new records in their place.
  Document& d = c.server.documents["file:///t.A"];
  d.expansion.diagnostics = {g};
  g.line = 3;
  // An empty span deletes nothing, so this fix is a pure insertion at the line's start.
  g.fix = {0, 0, "x:"};
  d.expansion.diagnostics.push_back(g);
  json actions = c.request("textDocument/codeAction",
                           {{"textDocument", {{"uri", "file:///t.A"}}},
                            {"range", range(1, 0, 1, 0)},
                            {"context", {{"diagnostics", json::array()}}}})["result"];
  ASSERT_EQ(actions.size(), 1u);
  EXPECT_EQ(actions[0]["kind"], "quickfix");
  EXPECT_EQ(actions[0]["title"], "Remove the blank");
  EXPECT_EQ(actions[0]["edit"]["changes"]["file:///t.A"][0],
            (json{{"range", range(1, 16, 1, 17)}, {"newText", ""}}));
  actions = c.request("textDocument/codeAction", {{"textDocument", {{"uri", "file:///t.A"}}},
                                                  {"range", range(0, 0, 9, 0)}})["result"];
  // This range runs past the end of the document and the request has no context; both fixes are
  // still offered, in the order of their records.
  ASSERT_EQ(actions.size(), 2u);
  EXPECT_EQ(actions[1]["title"], "Insert 'x:'");
  EXPECT_EQ(actions[1]["edit"]["changes"]["file:///t.A"][0]["range"], range(2, 0, 2, 0));
}

}  // namespace
