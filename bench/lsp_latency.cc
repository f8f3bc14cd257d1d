// How long `vorka --lsp` takes to publish a document's diagnostics after a
// change: the time from writing a didChange to reading the
// publishDiagnostics for that version, through the pipes an editor uses.
//
//   vorka_lsp_latency VORKA [LINES] [ROUNDS]
//
// The document is LINES lines (20,000 by default) of structures and plain
// instructions, with one misnesting and one warning, so that the marks are
// computed and sent, not just an empty list. Each round types or deletes one
// character in the middle of the document (incremental sync); a second set
// of rounds sends the whole text each time (full sync). Prints the median,
// 90th percentile and worst time of each, in milliseconds.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "lsp/framing.h"

using nlohmann::json;
using Clock = std::chrono::steady_clock;

namespace {

struct Child {
  pid_t pid = -1;
  int in = -1, out = -1;  // its standard input and output
  FrameReader reader;
};

bool start(Child& c, const char* vorka) {
  int toChild[2], fromChild[2];
  if (pipe(toChild) != 0 || pipe(fromChild) != 0) return false;
  c.pid = fork();
  if (c.pid < 0) return false;
  if (c.pid == 0) {
    dup2(toChild[0], 0);
    dup2(fromChild[1], 1);
    close(toChild[1]);
    close(fromChild[0]);
    alarm(600);  // however the run goes, the child ends
    execl(vorka, vorka, "--lsp", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(toChild[0]);
  close(fromChild[1]);
  c.in = toChild[1];
  c.out = fromChild[0];
  return true;
}

void send(Child& c, const json& message) {
  std::string bytes = framed(message.dump());
  for (size_t done = 0; done < bytes.size();) {
    ssize_t n = write(c.in, bytes.data() + done, bytes.size() - done);
    if (n <= 0) {
      perror("write to vorka --lsp");
      exit(1);
    }
    done += static_cast<size_t>(n);
  }
}

json receive(Child& c) {
  for (;;) {
    Frame f = nextFrame(c.reader);
    if (f.kind == Frame::Kind::Message) return json::parse(f.body, nullptr, false);
    char buffer[1 << 16];
    ssize_t n = read(c.out, buffer, sizeof buffer);
    if (n <= 0) {
      fprintf(stderr, "vorka --lsp ended early\n");
      exit(1);
    }
    feedFrames(c.reader, std::string_view(buffer, static_cast<size_t>(n)));
  }
}

// Reads until the diagnostics of `version` come; gives their count.
size_t awaitDiagnostics(Child& c, int64_t version) {
  for (;;) {
    json m = receive(c);
    if (m.value("method", "") == "textDocument/publishDiagnostics" &&
        m["params"].value("version", int64_t{-1}) == version)
      return m["params"]["diagnostics"].size();
  }
}

std::string sourceOf(int lines) {
  static const char* const kBlock[] = {
      "; a block of structures and plain lines",
      "again:  mov     ax,[bx+si]",
      "        .IF     <cmp ax,1>,E",
      "        inc     word [count]",
      "        .ELSEIF <test ax,ax>,Z",
      "        .WHILE  <cmp cx,0>,NE",
      "        dec     cx",
      "        .BREAK  <cmp dx,cx>,A",
      "        .WEND",
      "        .ELSE",
      "        .SWITCH al",
      "        .CASE   1",
      "        call    one",
      "        .DEFAULT",
      "        call    other",
      "        .SWEND",
      "        .ENDIF",
      "        add     si,2",
      "        loop    again",
      "",
  };
  constexpr int kBlockLines = sizeof kBlock / sizeof kBlock[0];
  std::string text;
  for (int i = 0; i < lines; ++i) {
    if (i == lines / 3)
      text += "        .UNTIL  ,Z              ; closes no loop";
    else if (i == 2 * lines / 3)
      text += "        .IF ax == 1             ; MASM syntax: a warning";
    else if (i == 2 * lines / 3 + 1)
      text += "        .ENDIF";
    else
      text += kBlock[i % kBlockLines];
    text += '\n';
  }
  return text;
}

struct Figures {
  double median, p90, worst;
};

Figures figuresOf(std::vector<double> ms) {
  std::sort(ms.begin(), ms.end());
  return {ms[ms.size() / 2], ms[ms.size() * 9 / 10], ms.back()};
}

double millisecondsSince(Clock::time_point t) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: vorka_lsp_latency VORKA [LINES] [ROUNDS]\n");
    return 2;
  }
  int lines = argc > 2 ? atoi(argv[2]) : 20000;
  int rounds = argc > 3 ? atoi(argv[3]) : 200;
  if (lines < 10 || rounds < 1) return 2;
  signal(SIGPIPE, SIG_IGN);
  Child c;
  if (!start(c, argv[1])) {
    perror("start vorka --lsp");
    return 1;
  }
  const char* uri = "file:///bench.A";
  send(c, {{"jsonrpc", "2.0"},
           {"id", 1},
           {"method", "initialize"},
           {"params", {{"capabilities", json::object()}}}});
  receive(c);
  send(c, {{"jsonrpc", "2.0"}, {"method", "initialized"}, {"params", json::object()}});
  std::string text = sourceOf(lines);
  int64_t version = 1;
  auto opened = Clock::now();
  send(c, {{"jsonrpc", "2.0"},
           {"method", "textDocument/didOpen"},
           {"params",
            {{"textDocument",
              {{"uri", uri}, {"languageId", "vorka"}, {"version", version}, {"text", text}}}}}});
  size_t marks = awaitDiagnostics(c, version);
  double openMs = millisecondsSince(opened);

  // One change sent, timed until its diagnostics arrive.
  auto timedChange = [&](const json& changes) {
    ++version;
    auto t = Clock::now();
    send(c,
         {{"jsonrpc", "2.0"},
          {"method", "textDocument/didChange"},
          {"params",
           {{"textDocument", {{"uri", uri}, {"version", version}}}, {"contentChanges", changes}}}});
    awaitDiagnostics(c, version);
    return millisecondsSince(t);
  };
  // Typing: a character put in and taken out again at the middle line.
  std::vector<double> incremental;
  int middle = lines / 2;
  for (int r = 0; r < rounds; ++r) {
    json range = {{"start", {{"line", middle}, {"character", 0}}},
                  {"end", {{"line", middle}, {"character", r % 2 ? 1 : 0}}}};
    json change = {{"range", range}, {"text", r % 2 ? "" : ";"}};
    incremental.push_back(timedChange(json::array({change})));
  }
  std::vector<double> full;
  for (int r = 0; r < rounds / 4 + 1; ++r) {
    full.push_back(timedChange(json::array({{{"text", text}}})));
  }
  send(c, {{"jsonrpc", "2.0"}, {"id", 2}, {"method", "shutdown"}});
  receive(c);
  send(c, {{"jsonrpc", "2.0"}, {"method", "exit"}});
  int status = 0;
  waitpid(c.pid, &status, 0);

  Figures inc = figuresOf(incremental), whole = figuresOf(full);
  printf("document: %d lines, %zu bytes, %zu diagnostics\n", lines, text.size(), marks);
  printf("open: %.2f ms\n", openMs);
  printf(
      "incremental change to diagnostics (%d rounds): median %.2f ms, p90 %.2f ms, worst %.2f ms\n",
      rounds, inc.median, inc.p90, inc.worst);
  printf(
      "full-text change to diagnostics (%zu rounds): median %.2f ms, p90 %.2f ms, worst %.2f ms\n",
      full.size(), whole.median, whole.p90, whole.worst);
  printf("server exit status after shutdown and exit: %d\n",
         WIFEXITED(status) ? WEXITSTATUS(status) : -1);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 1;
}
