#include "lsp/framing.h"

#include <cstdint>

namespace {

bool sameLetters(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// A header's name: letters, digits and hyphens.
bool isToken(std::string_view name) {
  if (name.empty()) return false;
  for (char c : name)
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'))
      return false;
  return true;
}

// Drops what has been handed out once it is most of the buffer.
void compact(FrameReader& r) {
  if (r.taken > 0 && r.taken * 2 >= r.pending.size()) {
    r.pending.erase(0, r.taken);
    r.taken = 0;
  }
}

}  // namespace

void feedFrames(FrameReader& reader, std::string_view bytes) {
  compact(reader);
  reader.pending.append(bytes.data(), bytes.size());
}

Frame nextFrame(FrameReader& r) {
  Frame f;
  std::string_view rest = std::string_view(r.pending).substr(r.taken);
  // Blank lines between messages are no header.
  while (!rest.empty() && (rest.front() == '\r' || rest.front() == '\n')) {
    rest.remove_prefix(1);
    ++r.taken;
  }
  if (rest.empty()) return f;
  size_t end = rest.find("\r\n\r\n");
  if (end == std::string_view::npos) {
    if (rest.size() <= kMostHeaderBytes) return f;
    // No header ends within the bound: skip to the next line that could
    // start one.
    size_t next = rest.find("\nContent-Length:", 1);
    r.taken += next == std::string_view::npos ? rest.size() : next + 1;
    f.kind = Frame::Kind::BadHeader;
    f.problem = "header too long";
    return f;
  }
  std::string_view header = rest.substr(0, end);
  size_t headerSize = end + 4;
  bool haveLength = false;
  uint64_t length = 0;
  std::string problem;
  while (!header.empty()) {
    size_t lineEnd = header.find("\r\n");
    std::string_view line = header.substr(0, lineEnd);
    header = lineEnd == std::string_view::npos ? std::string_view() : header.substr(lineEnd + 2);
    size_t colon = line.find(':');
    if (colon == std::string_view::npos) {
      problem = "a header line without a colon";
      continue;
    }
    std::string_view name = trimmed(line.substr(0, colon));
    if (!isToken(name)) {
      problem = "a header line that is no name and value";
      continue;
    }
    std::string_view value = trimmed(line.substr(colon + 1));
    if (!sameLetters(name, "Content-Length")) continue;  // Content-Type and others
    bool ok = !value.empty() && value.size() <= 12;
    uint64_t n = 0;
    for (char c : value) {
      ok = ok && c >= '0' && c <= '9';
      n = n * 10 + static_cast<uint64_t>(c - '0');
    }
    if (!ok) {
      problem = "Content-Length is not a number";
    } else if (haveLength && n != length) {
      problem = "two different Content-Length values";
    } else {
      haveLength = true;
      length = n;
    }
  }
  if (problem.empty() && !haveLength) problem = "no Content-Length";
  if (problem.empty() && length > kMostBodyBytes) problem = "Content-Length too large";
  if (!problem.empty()) {
    // What stands before a good header may be the rest of a message that
    // was skipped, which is no header line: go on from the Content-Length
    // line after it. A block of header lines is skipped whole.
    size_t firstColon = rest.find(':');
    size_t firstEnd = rest.find("\r\n");
    bool startsAsHeader = firstColon < firstEnd && isToken(trimmed(rest.substr(0, firstColon)));
    size_t good =
        startsAsHeader ? std::string_view::npos : rest.substr(0, end).find("\nContent-Length:");
    r.taken += good == std::string_view::npos ? headerSize : good + 1;
    f.kind = Frame::Kind::BadHeader;
    f.problem = problem;
    return f;
  }
  if (rest.size() - headerSize < length) return f;
  f.kind = Frame::Kind::Message;
  f.body.assign(rest.data() + headerSize, static_cast<size_t>(length));
  r.taken += headerSize + static_cast<size_t>(length);
  return f;
}

std::string framed(std::string_view body) {
  std::string text = "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
  text.append(body.data(), body.size());
  return text;
}
