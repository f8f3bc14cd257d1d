/*
 * Serves vorka to an editor as a language server, speaking JSON-RPC over standard input and
 * output. runLanguageServer feeds the bytes it reads to a FrameReader; handleFrames takes out the
 * messages, and takeMessage parses each one and passes it to handleRequest or handleNotification.
 * Replies gather in the Server's output and are written after each batch. A change to a document
 * only edits its text and line map; settleDocuments later expands it and publishes its
 * diagnostics, before any message that is not itself a change. initialize has to come first, and
 * after shutdown requests are refused and only exit is acted on.
 */
#include "lsp/server.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <utility>
#include <vector>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#else
#include <signal.h>
#include <unistd.h>
#endif

using nlohmann::json;

namespace {

// The protocol's error codes.
constexpr int kParseError = -32700;
constexpr int kInvalidRequest = -32600;
constexpr int kMethodNotFound = -32601;
constexpr int kInvalidParams = -32602;
constexpr int kServerNotInitialized = -32002;

// --- Reading a message without exceptions: every member is looked at only
// after its type is checked.

const json* member(const json& j, const char* name) {
  // Anything but an object gives null, so a lookup through a value of the wrong type ends quietly.
  // The pointer returned points into j and lasts no longer than it.
  if (!j.is_object()) return nullptr;
  auto it = j.find(name);
  return it == j.end() ? nullptr : &*it;
}

const json* memberPath(const json& j, std::initializer_list<const char*> names) {
  const json* at = &j;
  for (const char* n : names) {
    at = member(*at, n);
    if (!at) return nullptr;
  }
  return at;
}

bool stringOf(const json* j, std::string* out) {
  // On failure *out is left as it was, so a caller's default survives.
  if (!j || !j->is_string()) return false;
  *out = j->get_ref<const std::string&>();
  return true;
}

bool integerOf(const json* j, int64_t* out) {
  if (!j) return false;
  // The unsigned test comes first because is_number_integer is true for unsigned values too. A
  // value above INT64_MAX is held to it instead of turning negative; a number written with a
  // fraction, such as 1.0, is refused.
  if (j->is_number_unsigned()) {
    uint64_t u = j->get<uint64_t>();
    *out = u > static_cast<uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<int64_t>(u);
    return true;
  }
  if (j->is_number_integer()) {
    *out = j->get<int64_t>();
    return true;
  }
  return false;
}

bool positionIn(const json* j, Position* p) {
  // When only the character is missing, p->line has already been written, so p is to be used only
  // after true.
  return j && integerOf(member(*j, "line"), &p->line) &&
         integerOf(member(*j, "character"), &p->character);
}

// The JSON texts written: bytes that are not UTF-8 (none should reach here,
// as every text comes from a JSON string) become U+FFFD rather than stop.
std::string textOf(const json& j) {
  return j.dump(-1, ' ', false, json::error_handler_t::replace);
}

void send(Server& s, const json& message) {
  // Only appends to the output; the bytes leave in runLanguageServer, so handling a message does
  // no input or output of its own.
  s.output += framed(textOf(message));
}

void reply(Server& s, const json& id, json result) {
  send(s, json{{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(result)}});
}

void replyError(Server& s, const json& id, int code, std::string_view message) {
  send(s, json{{"jsonrpc", "2.0"},
               {"id", id},
               {"error", {{"code", code}, {"message", std::string(message)}}}});
}

void notify(Server& s, const char* method, json params) {
  send(s, json{{"jsonrpc", "2.0"}, {"method", method}, {"params", std::move(params)}});
}

// --- Documents.

void expandDocument(const Server& s, Document& d) {
  // The map and the expansion must come from the same text, as the diagnostics' lines and columns
  // are turned into offsets through the map.
  d.map = mapLines(d.text);
  TextOptions options;
  options.expansion.warnings = s.warnings;
  d.expansion = expandText(d.text, options);
  // The outline is only marked stale here; outlined() builds it when a request first needs it.
  d.outlined = false;
}

const Outline& outlined(Document& d) {
  if (!d.outlined) {
    d.outline = ::outlineOf(d.text);
    d.outlined = true;
  }
  return d.outline;
}

json positionJson(const Server& s, const Document& d, size_t offset) {
  Position p = positionOf(d.text, d.map, offset, s.encoding);
  return json{{"line", p.line}, {"character", p.character}};
}

json rangeJson(const Server& s, const Document& d, size_t begin, size_t end) {
  return json{{"start", positionJson(s, d, begin)}, {"end", positionJson(s, d, end)}};
}

// The bytes of vorka's line `line` from its first non-blank byte to its end.
std::pair<size_t, size_t> lineSpan(const Document& d, int64_t line) {
  size_t begin = offsetOfVorka(d.text, d.map, line, 0), end = vorkaLineEnd(d.text, d.map, line);
  while (begin < end && (d.text[begin] == ' ' || d.text[begin] == '\t' || d.text[begin] == '\r'))
    ++begin;
  // A line of blanks alone would leave an empty span at its end, so the whole line is taken: for
  // three spaces, 0 to 3 instead of 3 to 3.
  if (begin == end) begin = offsetOfVorka(d.text, d.map, line, 0);
  return {begin, end};
}

// Where a record points: the columns it names, or its whole line.
std::pair<size_t, size_t> spanOf(const Document& d, const Diagnostic& g) {
  // Equal columns mean that the record names none.
  if (g.begin == g.end) return lineSpan(d, g.line);
  // The start skips a stray CR and the end stops before one, so the range does not spill onto
  // another client line.
  return {offsetOfVorka(d.text, d.map, g.line, g.begin),
          endOffsetOfVorka(d.text, d.map, g.line, g.end)};
}

json diagnosticJson(const Server& s, const std::string& uri, const Document& d,
                    const Diagnostic& g) {
  auto span = spanOf(d, g);
  // In the protocol, severity 1 is an error and 2 a warning.
  json j{{"range", rangeJson(s, d, span.first, span.second)},
         {"severity", g.severity == Severity::Error ? 1 : 2},
         {"source", "vorka"},
         {"message", g.message}};
  // vorka's lines count from 1, so 0 means that there is no related line.
  if (g.relatedLine > 0) {
    auto related = lineSpan(d, g.relatedLine);
    j["relatedInformation"] = json::array(
        {{{"location", {{"uri", uri}, {"range", rangeJson(s, d, related.first, related.second)}}},
          {"message", g.relatedMessage.empty() ? std::string("here") : g.relatedMessage}}});
  }
  return j;
}

void publishDiagnostics(Server& s, const std::string& uri, const Document& d) {
  // The client replaces its whole list with each publication, so an empty list is sent as well: it
  // clears marks since mended.
  json list = json::array();
  for (const Diagnostic& g : d.expansion.diagnostics) list.push_back(diagnosticJson(s, uri, d, g));
  notify(s, "textDocument/publishDiagnostics",
         {{"uri", uri}, {"version", d.version}, {"diagnostics", std::move(list)}});
}

// The document a request names, or null.
Document* documentOf(Server& s, const json& params, std::string* uri) {
  // *uri is filled in even when no document of that name is open, so null has two causes;
  // handleRequest checks for the uri itself first to tell them apart.
  if (!stringOf(memberPath(params, {"textDocument", "uri"}), uri)) return nullptr;
  auto it = s.documents.find(*uri);
  return it == s.documents.end() ? nullptr : &it->second;
}

// The offset of the position a request names.
bool requestOffset(const Server& s, const Document& d, const json& params, size_t* offset) {
  Position p;
  if (!positionIn(member(params, "position"), &p)) return false;
  *offset = offsetOf(d.text, d.map, p, s.encoding);
  return true;
}

// The directive on the line of an offset, or null.
const OutlineDirective* directiveAt(Document& d, size_t offset) {
  // The column plays no part: a position anywhere on the line finds its directive.
  return directiveOn(outlined(d), vorkaLineOf(d.map, offset));
}

std::pair<size_t, size_t> keywordSpan(const Document& d, const OutlineDirective& k) {
  return {offsetOfVorka(d.text, d.map, k.line, k.begin),
          endOffsetOfVorka(d.text, d.map, k.line, k.end)};
}

json keywordRange(const Server& s, const Document& d, const OutlineDirective& k) {
  auto span = keywordSpan(d, k);
  return rangeJson(s, d, span.first, span.second);
}

// --- Requests.

json initializeResult(Server& s, const json& params) {
  const json* encodings = memberPath(params, {"capabilities", "general", "positionEncodings"});
  // UTF-16 is the protocol's default and stands unless the client lists "utf-8", at whatever place
  // in its list. Every later conversion of a position uses this choice.
  s.encoding = Encoding::Utf16;
  if (encodings && encodings->is_array())
    for (const json& e : *encodings)
      if (e.is_string() && e.get_ref<const std::string&>() == "utf-8") s.encoding = Encoding::Utf8;
  const json* warnings = memberPath(params, {"initializationOptions", "warnings"});
  // A missing setting, or one that is not a boolean, leaves the server's own default.
  if (warnings && warnings->is_boolean()) s.warnings = warnings->get<bool>();
  // Change kind 2 is incremental sync: the client may send edits with ranges, which didChange
  // applies one by one.
  json capabilities{
      {"positionEncoding", s.encoding == Encoding::Utf8 ? "utf-8" : "utf-16"},
      {"textDocumentSync", {{"openClose", true}, {"change", 2}}},
      {"hoverProvider", true},
      {"definitionProvider", true},
      {"documentHighlightProvider", true},
      {"documentSymbolProvider", true},
      {"foldingRangeProvider", true},
      {"codeActionProvider", {{"codeActionKinds", json::array({"quickfix"})}}},
  };
  return json{{"capabilities", std::move(capabilities)},
              {"serverInfo", {{"name", "vorka"}, {"version", VORKA_LSP_VERSION}}}};
}

json hover(Server& s, Document& d, size_t offset) {
  const OutlineDirective* k = directiveAt(d, offset);
  if (!k) return nullptr;
  const std::vector<size_t>& starts = d.expansion.lineStarts;
  size_t n = static_cast<size_t>(k->line);
  if (n >= starts.size()) return nullptr;  // after a ^Z: never read
  std::string lines = d.expansion.output.substr(starts[n - 1], starts[n] - starts[n - 1]);
  lines.erase(std::remove(lines.begin(), lines.end(), '\r'), lines.end());
  // The closing fence must stand on a line of its own, so the last output line needs its line
  // feed.
  if (!lines.empty() && lines.back() != '\n') lines += '\n';
  return json{{"contents", {{"kind", "markdown"}, {"value", "```asm\n" + lines + "```"}}},
              {"range", keywordRange(s, d, *k)}};
}

// The directives of a structure, in the order of the source.
std::vector<int> membersOf(const OutlineStructure& st) {
  std::vector<int> all{st.opener};
  all.insert(all.end(), st.branches.begin(), st.branches.end());
  all.insert(all.end(), st.jumps.begin(), st.jumps.end());
  if (st.closer >= 0) all.push_back(st.closer);
  // Directive indices rise with the source, so sorting them puts jumps in their places between the
  // branches.
  std::sort(all.begin(), all.end());
  return all;
}

json highlight(Server& s, Document& d, size_t offset) {
  const OutlineDirective* k = directiveAt(d, offset);
  json list = json::array();
  // A misplaced directive belongs to no structure and highlights nothing, not even itself.
  if (!k || k->structure < 0) return list;
  const Outline& o = outlined(d);
  for (int m : membersOf(o.structures[static_cast<size_t>(k->structure)]))
    list.push_back(
        {{"range", keywordRange(s, d, o.directives[static_cast<size_t>(m)])}, {"kind", 1}});
  return list;
}

// Where control goes from a directive: the index of the directive there, or -1.
int targetOf(const Outline& o, int index) {
  const OutlineDirective& k = o.directives[static_cast<size_t>(index)];
  if (k.structure < 0) return -1;
  const OutlineStructure& st = o.structures[static_cast<size_t>(k.structure)];
  // The result is also -1 when the way leads to the closer of a structure never closed, as closer
  // is then -1. Openers and closers lead nowhere.
  switch (k.code) {
    case kBreak:
      return st.closer;
    case kContinue:
      return st.opener;
    case kElseIf:
    case kElse:
    case kCase:
    case kDefault: {
      // Each branch leads to the next and the last to the closer: with .IF, .ELSEIF, .ELSE,
      // .ENDIF, the .ELSEIF goes to .ELSE and the .ELSE to .ENDIF.
      auto at = std::find(st.branches.begin(), st.branches.end(), index);
      if (at != st.branches.end() && at + 1 != st.branches.end()) return *(at + 1);
      return st.closer;
    }
    default:
      return -1;
  }
}

json definition(Server& s, const std::string& uri, Document& d, size_t offset) {
  const OutlineDirective* k = directiveAt(d, offset);
  if (!k) return nullptr;
  const Outline& o = outlined(d);
  // k points into the directives of this same outline, which directiveAt has already built and
  // outlined() returns unchanged, so the pointer difference is its index.
  int target = targetOf(o, static_cast<int>(k - o.directives.data()));
  if (target < 0) return nullptr;
  return json{{"uri", uri},
              {"range", keywordRange(s, d, o.directives[static_cast<size_t>(target)])}};
}

json foldingRanges(const Server& s, Document& d) {
  const Outline& o = outlined(d);
  json list = json::array();
  auto clientLine = [&](const OutlineDirective& k) {
    // Folds are in client lines, which run ahead of vorka's after a lone CR, so the line is found
    // through the offset.
    return positionOf(d.text, d.map, keywordSpan(d, k).first, s.encoding).line;
  };
  auto fold = [&](int64_t from, int64_t to) {
    if (to > from) list.push_back({{"startLine", from}, {"endLine", to}});
  };
  for (const OutlineStructure& st : o.structures) {
    if (st.closer < 0) continue;
    int64_t end = clientLine(o.directives[static_cast<size_t>(st.closer)]);
    fold(clientLine(o.directives[static_cast<size_t>(st.opener)]), end - 1);
    // Each branch or case folds to the line before the next one.
    for (size_t b = 0; b < st.branches.size(); ++b) {
      int64_t next = b + 1 < st.branches.size()
                         ? clientLine(o.directives[static_cast<size_t>(st.branches[b + 1])])
                         : end;
      fold(clientLine(o.directives[static_cast<size_t>(st.branches[b])]), next - 1);
    }
  }
  return list;
}

constexpr int kSymbolStruct = 23;
constexpr int kSymbolLabel = 12;  // Function: where jumps and calls go

json labelSymbol(const Server& s, const Document& d, const OutlineLabel& l) {
  size_t begin = offsetOfVorka(d.text, d.map, l.line, l.begin);
  size_t end = endOffsetOfVorka(d.text, d.map, l.line, l.end);
  json range = rangeJson(s, d, begin, end);
  // The protocol does not allow an empty symbol name.
  return json{{"name", l.name.empty() ? std::string("(label)") : l.name},
              {"kind", kSymbolLabel},
              {"range", range},
              {"selectionRange", range}};
}

// Structures nested deeper than this are listed flat, in source order, as
// children of the one at this depth: a source may nest a hundred thousand
// deep, and neither an editor's outline nor a recursion here goes that far.
constexpr int kDeepestSymbol = 64;

int64_t openerLine(const Outline& o, int structure) {
  return o.directives[static_cast<size_t>(o.structures[static_cast<size_t>(structure)].opener)]
      .line;
}

json structureSymbol(const Server& s, Document& d, int index, int depth) {
  // Reads d.outline directly, so the caller must have called outlined(d) before, as
  // documentSymbols does. Depth counts from 1 for a top structure.
  const Outline& o = d.outline;
  const OutlineStructure& st = o.structures[static_cast<size_t>(index)];
  const OutlineDirective& opener = o.directives[static_cast<size_t>(st.opener)];
  // A structure never closed covers its opener's line only.
  int64_t lastLine =
      st.closer >= 0 ? o.directives[static_cast<size_t>(st.closer)].line : opener.line;
  size_t begin = offsetOfVorka(d.text, d.map, opener.line, 0);
  size_t end = vorkaLineEnd(d.text, d.map, lastLine);
  // Children in the order of the source: structures and labels by line.
  std::vector<std::pair<int64_t, json>> children;
  auto addLabels = [&](const OutlineStructure& of) {
    for (int l : of.labels)
      children.emplace_back(o.labels[static_cast<size_t>(l)].line,
                            labelSymbol(s, d, o.labels[static_cast<size_t>(l)]));
  };
  addLabels(st);
  if (depth < kDeepestSymbol) {
    for (int c : st.children)
      children.emplace_back(openerLine(o, c), structureSymbol(s, d, c, depth + 1));
  } else if (depth == kDeepestSymbol) {
    // Walks all deeper structures with a stack of its own instead of recursion. Children go on
    // reversed so that the first comes off first: for A holding A1, then B, the order is A, A1, B.
    std::vector<int> pending(st.children.rbegin(), st.children.rend());
    while (!pending.empty()) {
      int c = pending.back();
      pending.pop_back();
      const OutlineStructure& inner = o.structures[static_cast<size_t>(c)];
      // At depth 65 neither branch above applies, so this call adds only the structure's own
      // labels and goes no deeper; its nested structures are listed by this loop.
      children.emplace_back(openerLine(o, c), structureSymbol(s, d, c, depth + 1));
      pending.insert(pending.end(), inner.children.rbegin(), inner.children.rend());
    }
  }
  // Labels were added first and the sort is stable, so a label on the same line as an opener stays
  // ahead of that structure.
  std::stable_sort(children.begin(), children.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  json list = json::array();
  for (auto& c : children) list.push_back(std::move(c.second));
  return json{{"name", opener.text},
              {"kind", kSymbolStruct},
              {"range", rangeJson(s, d, begin, end)},
              {"selectionRange", keywordRange(s, d, opener)},
              {"children", std::move(list)}};
}

json documentSymbols(const Server& s, Document& d) {
  const Outline& o = outlined(d);
  std::vector<std::pair<int64_t, json>> top;
  for (int c : o.topStructures)
    top.emplace_back(
        o.directives[static_cast<size_t>(o.structures[static_cast<size_t>(c)].opener)].line,
        structureSymbol(s, d, c, 1));
  for (int l : o.topLabels)
    top.emplace_back(o.labels[static_cast<size_t>(l)].line,
                     labelSymbol(s, d, o.labels[static_cast<size_t>(l)]));
  // Each list is already in source order; the sort merges the two by line.
  std::stable_sort(top.begin(), top.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  json list = json::array();
  for (auto& t : top) list.push_back(std::move(t.second));
  return list;
}

json codeActions(const Server& s, const std::string& uri, const Document& d, const json& params) {
  json list = json::array();
  Position from, to;
  if (!positionIn(memberPath(params, {"range", "start"}), &from) ||
      !positionIn(memberPath(params, {"range", "end"}), &to))
    return list;
  size_t first = offsetOf(d.text, d.map, from, s.encoding);
  size_t last = offsetOf(d.text, d.map, to, s.encoding);
  // Fixes are chosen by whole lines, so a cursor anywhere on the line of a diagnostic is offered
  // its fix.
  int64_t firstLine = vorkaLineOf(d.map, first), lastLine = vorkaLineOf(d.map, last);
  for (const Diagnostic& g : d.expansion.diagnostics) {
    if (!g.hasFix || g.line < firstLine || g.line > lastLine) continue;
    size_t begin = offsetOfVorka(d.text, d.map, g.line, g.fix.begin);
    // An empty range is an insertion and must keep end equal to begin. In "a\rb" at column 1,
    // begin is 2 but endOffsetOfVorka would give 1, before the CR, and the length below would wrap
    // around.
    size_t end =
        g.fix.end > g.fix.begin ? endOffsetOfVorka(d.text, d.map, g.line, g.fix.end) : begin;
    std::string old = d.text.substr(begin, end - begin);
    // A blank in quotes would be hard to make out in a title, so it gets wording of its own.
    bool blanks = !old.empty() && old.find_first_not_of(" \t") == std::string::npos;
    std::string title = old.empty()                    ? "Insert '" + g.fix.text + "'"
                        : g.fix.text.empty() && blanks ? "Remove the blank"
                        : g.fix.text.empty()           ? "Remove '" + old + "'"
                                             : "Change '" + old + "' to '" + g.fix.text + "'";
    json edit{{"range", rangeJson(s, d, begin, end)}, {"newText", g.fix.text}};
    // The diagnostic is sent back with the action so that the client can tie the two together.
    list.push_back({{"title", title},
                    {"kind", "quickfix"},
                    {"isPreferred", true},
                    {"diagnostics", json::array({diagnosticJson(s, uri, d, g)})},
                    {"edit", {{"changes", {{uri, json::array({edit})}}}}}});
  }
  return list;
}

// --- Notifications that change documents.

void didOpen(Server& s, const json& params) {
  std::string uri, text;
  if (!stringOf(memberPath(params, {"textDocument", "uri"}), &uri) ||
      !stringOf(memberPath(params, {"textDocument", "text"}), &text))
    return;
  // Opening a uri that is already held replaces its text and version.
  Document& d = s.documents[uri];
  d.text = std::move(text);
  // Stays 0 if the client gives no usable version, as integerOf then writes nothing.
  d.version = 0;
  integerOf(memberPath(params, {"textDocument", "version"}), &d.version);
  expandDocument(s, d);
  publishDiagnostics(s, uri, d);
}

void didChange(Server& s, const json& params) {
  std::string uri;
  Document* d = documentOf(s, params, &uri);
  const json* changes = member(params, "contentChanges");
  if (!d || !changes || !changes->is_array()) return;
  integerOf(memberPath(params, {"textDocument", "version"}), &d->version);
  // The changes apply in order, each range counted on the text the one before it left. A malformed
  // change is skipped and the rest still apply.
  for (const json& c : *changes) {
    std::string text;
    if (!stringOf(member(c, "text"), &text)) continue;
    Position from, to;
    // A change without a range carries the whole new text.
    if (!member(c, "range")) {
      d->text = std::move(text);
    } else if (positionIn(memberPath(c, {"range", "start"}), &from) &&
               positionIn(memberPath(c, {"range", "end"}), &to)) {
      size_t begin = offsetOf(d->text, d->map, from, s.encoding);
      size_t end = offsetOf(d->text, d->map, to, s.encoding);
      // replace needs a start and a length, so a range given backwards is turned round; otherwise
      // the length would wrap around.
      if (end < begin) std::swap(begin, end);
      d->text.replace(begin, end - begin, text);
    } else {
      continue;
    }
    // The next change, here or in a later message, finds its offsets through this map, so it
    // cannot wait for the expansion.
    d->map = mapLines(d->text);
  }
  // Expanded once the changes that have come together are all in.
  d->changed = true;
}

void didClose(Server& s, const json& params) {
  std::string uri;
  if (!stringOf(memberPath(params, {"textDocument", "uri"}), &uri)) return;
  // The empty list removes the marks the client still shows. A uri that was not open is passed
  // over without a message.
  if (s.documents.erase(uri))
    notify(s, "textDocument/publishDiagnostics", {{"uri", uri}, {"diagnostics", json::array()}});
}

// Settings as VS Code sends them: {"vorka": {"warnings": false}}.
void didChangeConfiguration(Server& s, const json& params) {
  const json* warnings = memberPath(params, {"settings", "vorka", "warnings"});
  // An unchanged setting returns early, as a change means expanding every open document again: the
  // warnings option goes into the expansion itself.
  if (!warnings || !warnings->is_boolean() || warnings->get<bool>() == s.warnings) return;
  s.warnings = warnings->get<bool>();
  for (auto& [uri, d] : s.documents) {
    expandDocument(s, d);
    publishDiagnostics(s, uri, d);
  }
}

void handleRequest(Server& s, const json& id, const std::string& method, const json& params) {
  // The order of the checks decides which error a client sees: a second initialize is refused as
  // such even after shutdown, and an unknown method before initialize is reported as not
  // initialized.
  if (method == "initialize") {
    if (s.initialized) return replyError(s, id, kInvalidRequest, "initialize came twice");
    s.initialized = true;
    return reply(s, id, initializeResult(s, params));
  }
  if (!s.initialized) return replyError(s, id, kServerNotInitialized, "initialize comes first");
  if (s.shutdownRequested) return replyError(s, id, kInvalidRequest, "the server is shutting down");
  if (method == "shutdown") {
    s.shutdownRequested = true;
    return reply(s, id, nullptr);
  }
  bool known = method == "textDocument/hover" || method == "textDocument/definition" ||
               method == "textDocument/documentHighlight" ||
               method == "textDocument/documentSymbol" || method == "textDocument/foldingRange" ||
               method == "textDocument/codeAction";
  if (!known) return replyError(s, id, kMethodNotFound, "no method " + method);
  // Tells which empty answer suits a document that is not open: an empty list for these methods,
  // null for hover and definition.
  bool listResult = method != "textDocument/hover" && method != "textDocument/definition";
  std::string uri;
  if (!stringOf(memberPath(params, {"textDocument", "uri"}), &uri))
    return replyError(s, id, kInvalidParams, "no textDocument.uri");
  Document* d = documentOf(s, params, &uri);
  if (!d) return reply(s, id, listResult ? json::array() : json(nullptr));
  size_t offset = 0;
  bool atPosition = method == "textDocument/hover" || method == "textDocument/definition" ||
                    method == "textDocument/documentHighlight";
  if (atPosition && !requestOffset(s, *d, params, &offset))
    return replyError(s, id, kInvalidParams, "no position");
  if (method == "textDocument/hover") return reply(s, id, hover(s, *d, offset));
  if (method == "textDocument/definition") return reply(s, id, definition(s, uri, *d, offset));
  if (method == "textDocument/documentHighlight") return reply(s, id, highlight(s, *d, offset));
  if (method == "textDocument/documentSymbol") return reply(s, id, documentSymbols(s, *d));
  if (method == "textDocument/foldingRange") return reply(s, id, foldingRanges(s, *d));
  return reply(s, id, codeActions(s, uri, *d, params));
}

void handleNotification(Server& s, const std::string& method, const json& params) {
  // Tested before the state below, so that exit works before initialize and after shutdown too.
  if (method == "exit") {
    s.exited = true;
    return;
  }
  // A notification has no reply, so one that comes out of turn is dropped without an error.
  if (!s.initialized || s.shutdownRequested) return;
  if (method == "textDocument/didOpen") return didOpen(s, params);
  if (method == "textDocument/didChange") return didChange(s, params);
  if (method == "textDocument/didClose") return didClose(s, params);
  if (method == "workspace/didChangeConfiguration") return didChangeConfiguration(s, params);
  // Others ($/cancelRequest, initialized, didSave, ...) need nothing.
}

// Replaces each byte that starts no well-formed UTF-8 sequence by U+FFFD, as
// a client could have sent no such byte in a JSON text: one character for
// one, so that UTF-16 positions stay where they were.
std::string asUtf8(std::string_view body) {
  std::string out;
  // Only a first guess at the size, as each replaced byte grows to three: "a\xFFb" becomes five
  // bytes but is still three characters.
  out.reserve(body.size());
  for (size_t i = 0; i < body.size();) {
    size_t length = utf8Length(body, i);
    if (length == 0) {
      out += "\xEF\xBF\xBD";
      ++i;
    } else {
      out.append(body.data() + i, length);
      i += length;
    }
  }
  return out;
}

// Expands each document changed since it was last expanded and publishes
// its diagnostics.
void settleDocuments(Server& s) {
  for (auto& [uri, d] : s.documents) {
    if (!d.changed) continue;
    expandDocument(s, d);
    publishDiagnostics(s, uri, d);
    d.changed = false;
  }
}

// handleMessage, but changes to a document wait for settleDocuments: a run
// of didChange messages that came together is expanded once, after the
// last. Any other message settles them first, so that it sees them.
void takeMessage(Server& s, std::string_view body) {
  // The last argument turns exceptions off; a body that does not parse gives a discarded value
  // instead.
  json message = json::parse(body.begin(), body.end(), nullptr, false);
  if (message.is_discarded()) {
    std::string mended = asUtf8(body);
    // Parsed again only if something was replaced. An unchanged body failed for another reason and
    // would fail again.
    if (mended != body) message = json::parse(mended, nullptr, false);
  }
  if (message.is_discarded()) return replyError(s, nullptr, kParseError, "the body is no JSON");
  const json* id = member(message, "id");
  bool idOk = id && (id->is_string() || id->is_number_integer());
  // An id that is neither a string nor an integer cannot be echoed, so the error goes out with a
  // null id.
  json replyId = idOk ? *id : json(nullptr);
  std::string method;
  const json* version = member(message, "jsonrpc");
  bool versionOk =
      version && version->is_string() && version->get_ref<const std::string&>() == "2.0";
  if (!stringOf(member(message, "method"), &method)) {
    // A response to a request of the server's (it sends none) needs nothing.
    if (message.is_object() && id && (member(message, "result") || member(message, "error")))
      return;
    return replyError(s, replyId, kInvalidRequest, "no method");
  }
  // An id that is present but unusable is refused here and not taken for a notification, which has
  // no id at all.
  if (!versionOk || (id && !idOk))
    return replyError(s, replyId, kInvalidRequest, "not JSON-RPC 2.0");
  if (method != "textDocument/didChange") settleDocuments(s);
  const json* params = member(message, "params");
  // Missing params read as an empty object, so the handlers' lookups just find nothing. It is a
  // named variable because p refers to it until the handler returns.
  json none = json::object();
  const json& p = params ? *params : none;
  if (id)
    handleRequest(s, *id, method, p);
  else
    handleNotification(s, method, p);
}

}  // namespace

void handleMessage(Server& s, std::string_view body) {
  // A single message is settled at once; handleFrames calls takeMessage directly so that a run of
  // changes shares one expansion.
  takeMessage(s, body);
  settleDocuments(s);
}

void handleFrames(Server& s, FrameReader& reader) {
  // Messages that follow an exit in the same batch stay unread.
  while (!s.exited) {
    Frame f = nextFrame(reader);
    if (f.kind == Frame::Kind::NeedMore) break;
    if (f.kind == Frame::Kind::BadHeader)
      replyError(s, nullptr, kParseError, "bad header: " + f.problem);
    else
      takeMessage(s, f.body);
  }
  // The bytes at hand are used up, so changes still waiting are expanded now and not held back
  // until more input comes.
  if (!s.exited) settleDocuments(s);
}

namespace {

long readInput(char* into, size_t room) {
#if defined(_WIN32)
  return _read(0, into, static_cast<unsigned>(room));
#else
  for (;;) {
    // Returns with whatever has come, often less than room: 0 means end of input and a negative
    // value an error. A signal that interrupts the wait only starts it again.
    ssize_t n = read(0, into, room);
    if (n >= 0 || errno != EINTR) return static_cast<long>(n);
  }
#endif
}

bool writeOutput(const std::string& bytes) {
  size_t done = 0;
  // A pipe may take only part of the bytes, so writing goes on from where the last call stopped. A
  // result of 0 counts as failure, or the loop might not end.
  while (done < bytes.size()) {
#if defined(_WIN32)
    int n = _write(1, bytes.data() + done, static_cast<unsigned>(bytes.size() - done));
#else
    ssize_t n = write(1, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
#endif
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

int runLanguageServer() {
#if defined(_WIN32)
  // In text mode, Windows would translate line ends in both directions, and the byte counts in
  // Content-Length would no longer match the bodies.
  _setmode(0, _O_BINARY);
  _setmode(1, _O_BINARY);
#else
  // A client that goes away ends the server through a failed write, with
  // status 1, not through a signal.
  signal(SIGPIPE, SIG_IGN);
#endif
  Server s;
  FrameReader reader;
  // 65536 bytes bound one read, not one message; a longer message gathers in the reader over
  // several turns.
  std::vector<char> buffer(size_t{1} << 16);
  while (!s.exited) {
    long n = readInput(buffer.data(), buffer.size());
    if (n <= 0) return 1;  // the client went away without an exit
    feedFrames(reader, std::string_view(buffer.data(), static_cast<size_t>(n)));
    handleFrames(s, reader);
    // Output is written after each batch, even one that ends in exit, and cleared only once all of
    // it has gone out.
    if (!s.output.empty()) {
      if (!writeOutput(s.output)) return 1;
      s.output.clear();
    }
  }
  // Reached only through an exit notification; a failed read, end of input or a failed write has
  // already returned 1.
  return serverStatus(s);
}
