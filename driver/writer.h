// Text output: every stream vorka writes goes through a Sink, and every text
// reaches a Sink with a carriage return put before each line feed.
#ifndef VORKA_DRIVER_WRITER_H_
#define VORKA_DRIVER_WRITER_H_

#include <string.h>

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

struct Sink {
  char* bytes = nullptr;  // bytes not yet handed to fd; all of them for a memory sink
  size_t size = 0;
  size_t capacity = 0;
  int fd = -1;              // -1: a memory sink, which grows and is never flushed
  bool live = false;        // hand every write to fd at once (a terminal)
  bool failed = false;      // a write to fd failed; later bytes are dropped
  Sink* partner = nullptr;  // flushed before this sink takes bytes, to keep
                            // standard output and the error stream in order
};

// The three output streams of a run.
extern Sink outputFile;
extern Sink standardOutput;
extern Sink errorStream;

// Empties a sink and makes it a memory sink again; its buffer is kept.
void resetSink(Sink& sink);
// Gives the buffer back and makes the sink an empty memory sink.
void releaseSink(Sink& sink);
// Sends the sink to fd through a buffer of `capacity` bytes.
void attachSink(Sink& sink, int fd, size_t capacity, bool live);
// What a memory sink holds (or what a file sink has not yet flushed).
inline std::string_view sinkText(const Sink& sink) {
  return {sink.bytes, sink.size};
}

void appendSlow(Sink& sink, const char* p, size_t n);

// Appends bytes as they are.
inline void appendBytes(Sink& sink, const char* p, size_t n) {
  if (n == 0) return;  // an empty view may have no bytes at all to copy from
  if (n > sink.capacity - sink.size) return appendSlow(sink, p, n);
  memcpy(sink.bytes + sink.size, p, n);
  sink.size += n;
}

// A text with at least 16 readable bytes from its start, however short it
// is: a field of a line from the reader, which leaves padding after every
// line, or a text kept in a buffer of 16 bytes. Such a text is filled into a
// template as one 16-byte move, with no branch on its length.
struct PaddedText : std::string_view {
  constexpr PaddedText() = default;
  constexpr explicit PaddedText(std::string_view text) : std::string_view(text) {}
};

// One argument of the writeFormatted that takes a template as it comes: a
// text for "%s" or a number for "%d", in two words.
inline const char kNumberTag = 0;  // its address marks a number
struct FormatArg {
  FormatArg(std::string_view t) : data(t.data()), value(t.size()) {}
  FormatArg(const char* t) : FormatArg(std::string_view(t)) {}
  FormatArg(const std::string& t) : FormatArg(std::string_view(t)) {}
  FormatArg(int n) : data(&kNumberTag), value(static_cast<uint64_t>(static_cast<int64_t>(n))) {}
  FormatArg(long n) : data(&kNumberTag), value(static_cast<uint64_t>(static_cast<int64_t>(n))) {}
  FormatArg(long long n)
      : data(&kNumberTag), value(static_cast<uint64_t>(static_cast<int64_t>(n))) {}
  bool isNumber() const { return data == &kNumberTag; }
  int64_t number() const { return static_cast<int64_t>(value); }
  size_t size() const { return static_cast<size_t>(value); }
  std::string_view text() const { return std::string_view(data, value); }
  const char* data;
  uint64_t value;  // the text's size, or the number
};

// Writes text with a carriage return before every line feed; nothing else changes.
void writeText(Sink& sink, std::string_view text);

// Every sink buffer has this many bytes beyond its capacity, so that a short
// line can be copied as fixed moves that may run past its end.
constexpr size_t kSinkSlack = 128;

// One 16-byte move. Spelt as a vector load and store: a plain memcpy of 64
// bytes is made into a string instruction, which is slow to start.
inline void copy16(char* w, const char* p) {
  typedef char Bytes16 __attribute__((vector_size(16), aligned(1)));
  Bytes16 v;
  memcpy(&v, p, 16);
  memcpy(w, &v, 16);
}

// Writes a line that ends in its line feed, and has 64 readable bytes after
// it, at w with CR LF for the line feed; returns the end. There must be room
// for the line, two bytes more and kSinkSlack. Lines of up to 64 bytes,
// nearly all of them, are fixed moves, with no branch on their lengths,
// which vary too much to be predicted.
inline char* putLine(char* w, std::string_view line) {
  const char* p = line.data();
  size_t n = line.size();
  copy16(w, p);
  copy16(w + 16, p + 16);
  copy16(w + 32, p + 32);
  copy16(w + 48, p + 48);
  for (size_t i = 64; i < n; i += 16) copy16(w + i, p + i);
  // The line feed came along in the copy and becomes the carriage return.
  w[n - 1] = '\r';
  w[n] = '\n';
  return w + n + 1;
}

// writeText for a line as the reader gives it, whose only line feed, if any,
// is its last byte, and which has 64 readable bytes after it, with a line end
// put after its first `cut` bytes when cut is not 0 (a label with its colons;
// cut is at most 16). One copy, no search and, when the buffer has room, no
// branch on the line.
inline void writeLine(Sink& sink, std::string_view line, size_t cut = 0) {
  size_t n = line.size();
  if (n == 0 || line[n - 1] != '\n' || n + 3 > sink.capacity - sink.size) {
    if (cut > 0) {
      appendBytes(sink, line.data(), cut);
      appendBytes(sink, "\r\n", 2);
      line.remove_prefix(cut);
      n -= cut;
    }
    if (n == 0 || line[n - 1] != '\n') return appendBytes(sink, line.data(), n);
    appendBytes(sink, line.data(), n - 1);
    return appendBytes(sink, "\r\n", 2);
  }
  char* w = sink.bytes + sink.size;
  const char* p = line.data();
  // The label and a line end; with no label, the rest goes over them.
  copy16(w, p);
  memcpy(w + cut, "\r\n", 2);
  w += cut + (static_cast<size_t>(cut != 0) << 1);
  line.remove_prefix(cut);
  sink.size = static_cast<size_t>(putLine(w, line) - sink.bytes);
}

// A printf-style template taken apart once: the literal text between its
// conversions ("%s" and "%d"), with a carriage return already put before each
// line feed. Templates written on every directive line are made at compile
// time (constexpr); others are taken apart where they are used.
struct Template {
  static constexpr size_t kMaxLiteral = 64;
  static constexpr size_t kMaxConversions = 8;
  char literal[kMaxLiteral + 16] = {};             // room to copy 16 bytes at a time
  unsigned char runEnd[kMaxConversions + 1] = {};  // where each literal run ends
  char conversion[kMaxConversions] = {};           // 's' or 'd'
  unsigned char conversions = 0;

  constexpr Template(const char* text) : Template(std::string_view(text)) {}
  constexpr Template(std::string_view text) {
    size_t size = 0;
    for (size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '%' && i + 1 < text.size() && (text[i + 1] == 's' || text[i + 1] == 'd')) {
        if (conversions == kMaxConversions) __builtin_trap();
        runEnd[conversions] = static_cast<unsigned char>(size);
        conversion[conversions++] = text[++i];
        continue;
      }
      if (size + 2 > kMaxLiteral) __builtin_trap();
      if (text[i] == '\n') literal[size++] = '\r';
      literal[size++] = text[i];
    }
    runEnd[conversions] = static_cast<unsigned char>(size);
  }
};

char* putLargeNumber(char* w, int64_t n);

// The eight decimal digits of u < 10^8, leading zeros and all, as the bytes
// of one integer (the first digit in the lowest byte), each 0 to 9. Made in
// parallel, with no loop: the halves, quarters and digits of the number sit
// side by side in the integer's lanes, and each division is a multiplication
// and a shift.
inline uint64_t eightDigits(uint64_t u) {
  uint64_t z = (u / 10000) | ((u % 10000) << 32);
  uint64_t hundreds = ((z * 10486) >> 20) & 0x0000007F0000007Full;
  z = hundreds | ((z - hundreds * 100) << 16);
  uint64_t tens = ((z * 103) >> 10) & 0x000F000F000F000Full;
  return tens | ((z - tens * 10) << 8);
}

// Writes n in decimal at w, a minus sign first when negative; returns the end.
// The caller leaves 24 bytes of room. Numbers below 10^8, all the labels of
// any real source, are made at once and written as eight bytes, in line.
inline char* putNumber(char* w, int64_t n) {
  uint64_t u = static_cast<uint64_t>(n);
  if (u >= 100000000) return putLargeNumber(w, n);
  uint64_t digits = eightDigits(u);
  // The leading zeros are the low zero bytes, seven at most (for 0).
  unsigned zeros = static_cast<unsigned>(__builtin_ctzll(digits | (uint64_t{1} << 56))) / 8;
  uint64_t bytes = (digits + 0x3030303030303030ull) >> (8 * zeros);
  memcpy(w, &bytes, sizeof bytes);
  return w + 8 - zeros;
}
// Copies text to w with a carriage return before each line feed; returns the end.
char* putText(char* w, std::string_view text);

// The most bytes a template can make from args, with 16 bytes to spare.
inline size_t mostFormatted(const Template& tmpl, std::initializer_list<FormatArg> args) {
  size_t most = sizeof tmpl.literal;  // every literal run may be copied 16 bytes at a time
  for (const FormatArg& arg : args) most += arg.isNumber() ? 24 : 2 * arg.size();
  return most;
}

// Fills a template's "%s" and "%d" from args, in order, and writes the result as
// writeText would. Only the template is read for conversions: inserted texts are
// copied as they are, "%" signs included.
void writeFormatted(Sink& sink, const Template& tmpl, std::initializer_list<FormatArg> args);

// writeFormatted for a template made at compile time, as every template of
// the directive expansions is, with its arguments as they are:
//   writeFormatted<kTemplate>(sink, text, number, ...)
// The template's pieces and the arguments' types are known to the compiler,
// so each literal run becomes a fixed move, each argument goes straight to
// the code for its type, and an argument of the wrong kind for its
// conversion does not compile.
template <const Template& T, size_t I>
inline char* putRun(char* w) {
  constexpr size_t from = I == 0 ? 0 : T.runEnd[I - 1];
  constexpr size_t length = T.runEnd[I] - from;
  memcpy(w, T.literal + from, length);
  return w + length;
}

// putText for a padded text of 1 to 16 bytes: one load, one store, and a
// check for line feeds that no field of a line has.
inline char* putShortPadded(char* w, const char* p, size_t n) {
#if defined(__SSE2__)
  __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  unsigned lineFeeds =
      static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n'))));
  if ((lineFeeds & ((1u << n) - 1)) == 0) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(w), bytes);
    return w + n;
  }
#endif
  return putText(w, std::string_view(p, n));
}

inline char* putPiece(char* w, PaddedText text) {
  return text.size() - 1 < 16 ? putShortPadded(w, text.data(), text.size()) : putText(w, text);
}
inline char* putPiece(char* w, std::string_view text) {
  return putText(w, text);
}
template <typename Number, typename = std::enable_if_t<std::is_integral_v<Number>>>
inline char* putPiece(char* w, Number n) {
  return putNumber(w, static_cast<int64_t>(n));
}

// The most bytes one argument can make.
inline size_t mostOf(std::string_view text) {
  return 2 * text.size();
}
template <typename Number, typename = std::enable_if_t<std::is_integral_v<Number>>>
constexpr size_t mostOf(Number) {
  return 24;
}

template <const Template& T, size_t... I, typename... Args>
inline char* fillPieces(char* w, std::index_sequence<I...>, const Args&... args) {
  static_assert(((T.conversion[I] == (std::is_integral_v<Args> ? 'd' : 's')) && ...),
                "each argument suits its conversion");
  ((w = putPiece(putRun<T, I>(w), args)), ...);
  return putRun<T, T.conversions>(w);
}

template <const Template& T, typename... Args>
inline void writeFormatted(Sink& sink, const Args&... args) {
  static_assert(sizeof...(Args) == T.conversions, "one argument for each conversion");
  size_t most = (sizeof T.literal + ... + mostOf(args));
  if (sink.live || (sink.partner && sink.partner->size > 0) || most > sink.capacity - sink.size)
    return writeFormatted(sink, T, {FormatArg(args)...});
  char* end = fillPieces<T>(sink.bytes + sink.size, std::index_sequence_for<Args...>{}, args...);
  sink.size = static_cast<size_t>(end - sink.bytes);
}

// Hands pending bytes to the sink's fd. False when the sink has failed.
bool flushSink(Sink& sink);

// Flushes and closes the sink's fd. False when any write or the close failed.
bool closeFile(Sink& sink);

#endif  // VORKA_DRIVER_WRITER_H_
