// Texts made from templates: "%s" takes a text, inserted as it is ("%"
// signs included), "%d" a number in plain decimal. Templates are made at
// compile time and filled with their arguments as they are:
//   constexpr Template kEndLabel = "%s_e%d:\n";
//   writeFormatted<kEndLabel>(sink, indent, number);
// An argument missing, left over, or of the wrong kind for its conversion
// does not compile.
#ifndef VORKA_TEXT_FORMAT_H_
#define VORKA_TEXT_FORMAT_H_

#include <string.h>

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <type_traits>
#include <utility>

#include "text/compiler.h"
#include "text/padding.h"
#include "text/simd.h"
#include "text/sink.h"

// A text with at least 16 readable bytes from its start, however short it
// is: a field of a line from the reader, which leaves padding after every
// line, or a text kept in a buffer of 16 bytes. Such a text is filled into a
// template as one 16-byte move, with no branch on its length.
struct PaddedText : std::string_view {
  constexpr PaddedText() = default;
  constexpr explicit PaddedText(std::string_view text) : std::string_view(text) {}
};
static_assert(readStaysInPadding(kVectorBytes), "a field of a line is a padded text");

// A padded text that holds no line feed: a part of one line before the line
// feed that ends it, as the fields of a directive line are. Filled in with
// no look for line feeds to put carriage returns before.
struct LineField : PaddedText {
  constexpr LineField() = default;
  constexpr explicit LineField(std::string_view text) : PaddedText(text) {}
};

// A line field whose start is readable even when it is empty, as an indent
// is (one of no blanks still starts where its line does): filled in as a
// 16-byte move with no test for an empty one, which would cost a branch on
// every line the field is filled into.
struct PlacedField : LineField {
  constexpr explicit PlacedField(LineField text) : LineField(text) {}
};

// A printf-style template taken apart at compile time: the literal text
// between its conversions ("%s" and "%d"), with a carriage return already put
// before each line feed.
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
VORKA_ALWAYS_INLINE uint64_t eightDigits(uint64_t u) {
  uint64_t z = (u / 10000) | ((u % 10000) << 32);
  uint64_t hundreds = ((z * 10486) >> 20) & 0x0000007F0000007Full;
  z = hundreds | ((z - hundreds * 100) << 16);
  uint64_t tens = ((z * 103) >> 10) & 0x000F000F000F000Full;
  return tens | ((z - tens * 10) << 8);
}

// The digits of u < 10^8 as putNumber writes them, in an integer: the
// first digit in the lowest byte, and zero bytes above the last. Stored as
// it is on a little-endian machine; a big-endian one swaps the bytes first.
VORKA_ALWAYS_INLINE uint64_t digitWord(uint64_t u) {
  uint64_t digits = eightDigits(u);
  // The leading zeros are the low zero bytes, seven at most (for 0).
  unsigned zeros = static_cast<unsigned>(__builtin_ctzll(digits | (uint64_t{1} << 56))) / 8;
  return (digits + 0x3030303030303030ull) >> (8 * zeros);
}

// How many digits a digit word holds: every digit byte has bit 5 as its
// highest set bit, so the highest set bit of the word tells its last digit.
VORKA_ALWAYS_INLINE size_t digitCountOf(uint64_t digits) {
  return (66 - static_cast<size_t>(__builtin_clzll(digits))) / 8;
}

// Eight bytes as a word whose first byte is its lowest, and back, on either
// byte order.
VORKA_ALWAYS_INLINE uint64_t loadWord(const char* p) {
  uint64_t word;
  memcpy(&word, p, sizeof word);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  word = __builtin_bswap64(word);
#endif
  return word;
}
VORKA_ALWAYS_INLINE void storeWord(char* w, uint64_t word) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  word = __builtin_bswap64(word);
#endif
  memcpy(w, &word, sizeof word);
}

// The most bytes putNumber writes (a sign, 19 digits, and the fixed move).
constexpr size_t kMostNumberBytes = 24;

// Writes n in decimal at w, a minus sign first when negative; returns the end.
// The caller leaves kMostNumberBytes of room. Numbers below 10^8, all the
// labels of any real source, are made at once and written as eight bytes, in
// line.
VORKA_ALWAYS_INLINE char* putNumber(char* w, int64_t n) {
  uint64_t u = static_cast<uint64_t>(n);
  if (u >= 100000000) return putLargeNumber(w, n);
  uint64_t digits = digitWord(u);
  storeWord(w, digits);
  return w + digitCountOf(digits);
}

// A number whose decimal digits are made once and filled in many times, as
// a label's number is: below 10^8 the digits are kept as one word, and each
// use is a single 8-byte store; any other value is written as a number.
// One word, as a deeply nested source keeps two for every open structure:
// digitWord(value), whose bytes are digits or zero, or for a value of nine
// digits or more the value with the top bit set, which no digit byte has.
// Label numbers are never negative.
constexpr uint64_t kWholeValue = uint64_t{1} << 63;
struct Decimal {
  uint64_t word = '0';
};

// n is 0 or more.
VORKA_ALWAYS_INLINE Decimal decimalOf(int64_t n) {
  uint64_t u = static_cast<uint64_t>(n);
  return Decimal{u < 100000000 ? digitWord(u) : u | kWholeValue};
}
int64_t valueOf(Decimal n);

// Copies text to w with a carriage return before each line feed; returns the
// end. There must be room for twice the text.
char* putText(char* w, std::string_view text);

// putText for a padded text of 1 to 16 bytes: one load, one store, and a
// check for line feeds that no field of a line has.
template <typename Bytes = simd::FastBytes>
VORKA_ALWAYS_INLINE char* putShortPadded(char* w, const char* p, size_t n) {
  typename Bytes::Block block = Bytes::load(p);
  if ((Bytes::equal(block, '\n') & simd::firstBytes(n)) == 0) {
    Bytes::store(w, block);
    return w + n;
  }
  return putText(w, std::string_view(p, n));
}

// A text of up to eight bytes held in an integer, its first byte the lowest,
// and written as one 8-byte store: a text made on the spot (a jump mnemonic)
// goes to the output with no trip through memory, where reading it back
// right after its bytes were stored would stall. A longer one is read from
// `longer`, a padded text.
struct WordText {
  uint64_t word = 0;
  size_t size = 0;
  const char* longer = nullptr;  // when size > 8
};

// A Decimal known to hold digits (a number below 10^8), and a WordText
// known to be one word (at most eight bytes): each is one store, with no
// test and no call, for a routine that is to make none.
struct DigitDecimal {
  Decimal n;
};
struct ShortWordText {
  WordText text;
};

namespace format_detail {

// A literal run is stored as one move of 1, 4, 8 or 16 bytes (or whole
// moves of 16), past its end if need be: what follows it is written over
// those bytes, and after the last run they lie in the room the template's
// bound makes (sizeof T.literal) and the slack. ":\r\n" and "\r\n" are
// then one store of an immediate, where three bytes are two stores and a
// move, and two bytes a move and a store (compilers keep 16-bit immediates
// out of stores).
constexpr size_t storedRunBytes(size_t length) {
  return length <= 1 ? length : length <= 4 ? 4 : length <= 8 ? 8 : (length + 15) / 16 * 16;
}
static_assert(writeStaysInSlack(16), "a literal run may be stored 15 bytes past its end");

template <const Template& T, size_t I>
VORKA_ALWAYS_INLINE char* putRun(char* w) {
  constexpr size_t from = I == 0 ? 0 : T.runEnd[I - 1];
  constexpr size_t length = T.runEnd[I] - from;
  constexpr size_t stored = storedRunBytes(length);
  static_assert(from + stored <= sizeof T.literal, "the move reads within the literal");
  memcpy(w, T.literal + from, stored);
  return w + length;
}

VORKA_ALWAYS_INLINE char* putPiece(char* w, PaddedText text) {
  static_assert(writeStaysInSlack(kVectorBytes), "a short padded text is stored as 16 bytes");
  // An empty one (no indent, no label prefix) is as common as any other.
  if (text.size() <= 16) return text.empty() ? w : putShortPadded(w, text.data(), text.size());
  return putText(w, text);
}
// A field holds no line feed to put a carriage return before, so it is
// copied as it is, sixteen bytes a step: a long one (the indent of a deeply
// nested line) as much as a short one. The last step reads no further than
// the field's padding and writes no further than the room its twice-its-size
// bound made (and the slack).
VORKA_ALWAYS_INLINE char* putPiece(char* w, LineField text) {
  static_assert(writeStaysInSlack(kVectorBytes), "a short line field is stored as 16 bytes");
  if (text.empty()) return w;
  copy16(w, text.data());
  for (size_t i = 16; i < text.size(); i += 16) copy16(w + i, text.data() + i);
  return w + text.size();
}
VORKA_ALWAYS_INLINE char* putPiece(char* w, PlacedField text) {
  static_assert(writeStaysInSlack(kVectorBytes), "a short line field is stored as 16 bytes");
  copy16(w, text.data());
  for (size_t i = 16; i < text.size(); i += 16) copy16(w + i, text.data() + i);
  return w + text.size();
}
inline char* putPiece(char* w, std::string_view text) {
  return putText(w, text);
}
VORKA_ALWAYS_INLINE char* putPiece(char* w, WordText text) {
  static_assert(writeStaysInSlack(sizeof text.word), "a word text is stored as eight bytes");
  if (text.size > 8) return putPiece(w, PaddedText(std::string_view(text.longer, text.size)));
  storeWord(w, text.word);
  return w + text.size;
}
template <typename Number, typename = std::enable_if_t<std::is_integral_v<Number>>>
VORKA_ALWAYS_INLINE char* putPiece(char* w, Number n) {
  return putNumber(w, static_cast<int64_t>(n));
}
VORKA_ALWAYS_INLINE char* putPiece(char* w, const Decimal& n) {
  static_assert(writeStaysInSlack(sizeof n.word), "the digits are stored as eight bytes");
  if (__builtin_expect((n.word & kWholeValue) != 0, 0))
    return putNumber(w, static_cast<int64_t>(n.word & ~kWholeValue));
  storeWord(w, n.word);
  return w + digitCountOf(n.word);
}

VORKA_ALWAYS_INLINE char* putPiece(char* w, const DigitDecimal& d) {
  static_assert(writeStaysInSlack(sizeof d.n.word), "the digits are stored as eight bytes");
  storeWord(w, d.n.word);
  return w + digitCountOf(d.n.word);
}
VORKA_ALWAYS_INLINE char* putPiece(char* w, const ShortWordText& t) {
  static_assert(writeStaysInSlack(sizeof t.text.word), "a word text is stored as eight bytes");
  storeWord(w, t.text.word);
  return w + t.text.size;
}

// The most bytes one argument can make.
inline size_t mostOf(std::string_view text) {
  return 2 * text.size();
}
inline size_t mostOf(WordText text) {
  return 2 * text.size;
}
template <typename Number, typename = std::enable_if_t<std::is_integral_v<Number>>>
constexpr size_t mostOf(Number) {
  return kMostNumberBytes;
}
constexpr size_t mostOf(const Decimal&) {
  return kMostNumberBytes;
}

// An argument appended piece by piece, for a sink without the room.
void appendNumber(Sink& sink, int64_t n);
inline void appendPiece(Sink& sink, std::string_view text) {
  appendText(sink, text);
}
inline void appendPiece(Sink& sink, WordText text) {
  if (text.size > 8) return appendText(sink, std::string_view(text.longer, text.size));
  char bytes[sizeof text.word];
  storeWord(bytes, text.word);
  appendText(sink, std::string_view(bytes, text.size));
}
template <typename Number, typename = std::enable_if_t<std::is_integral_v<Number>>>
inline void appendPiece(Sink& sink, Number n) {
  appendNumber(sink, static_cast<int64_t>(n));
}
inline void appendPiece(Sink& sink, const Decimal& n) {
  appendNumber(sink, valueOf(n));
}

template <const Template& T, size_t I>
inline void appendRun(Sink& sink) {
  constexpr size_t from = I == 0 ? 0 : T.runEnd[I - 1];
  appendBytes(sink, T.literal + from, T.runEnd[I] - from);
}

template <typename Arg>
constexpr char conversionFor() {
  return std::is_integral_v<Arg> || std::is_same_v<Arg, Decimal> ||
                 std::is_same_v<Arg, DigitDecimal>
             ? 'd'
             : 's';
}

template <const Template& T, size_t... I, typename... Args>
VORKA_ALWAYS_INLINE char* fillPieces(char* w, std::index_sequence<I...>, const Args&... args) {
  static_assert(((T.conversion[I] == conversionFor<Args>()) && ...),
                "each argument suits its conversion");
  ((w = putPiece(putRun<T, I>(w), args)), ...);
  return putRun<T, T.conversions>(w);
}

template <const Template& T, size_t... I, typename... Args>
inline void appendPieces(Sink& sink, std::index_sequence<I...>, const Args&... args) {
  ((appendRun<T, I>(sink), appendPiece(sink, args)), ...);
  appendRun<T, T.conversions>(sink);
}

}  // namespace format_detail

// The most bytes putFormatted writes for these arguments: the template's
// literal text (with the room its copy needs), twice each text (a carriage
// return may go before every byte) and kMostNumberBytes for each number.
template <const Template& T, typename... Args>
VORKA_ALWAYS_INLINE size_t mostFormatted(const Args&... args) {
  using namespace format_detail;
  return (sizeof T.literal + ... + mostOf(args));
}

// Fills the template at w, where mostFormatted bytes are free (and
// kSinkSlack more are writable after them); returns the end of the text.
template <const Template& T, typename... Args>
VORKA_ALWAYS_INLINE char* putFormatted(char* w, const Args&... args) {
  static_assert(sizeof...(Args) == T.conversions, "one argument for each conversion");
  return format_detail::fillPieces<T>(w, std::index_sequence_for<Args...>{}, args...);
}

// Fills the template's "%s" and "%d" from args, in order, and appends the
// result to the sink as appendText would. Only the template is read for
// conversions: inserted texts are copied as they are, "%" signs included.
// The template's pieces and the arguments' types are known to the compiler,
// so each literal run becomes a fixed move and each argument goes straight
// to the code for its type.
template <const Template& T, typename... Args>
VORKA_ALWAYS_INLINE void appendFormatted(Sink& sink, const Args&... args) {
  static_assert(sizeof...(Args) == T.conversions, "one argument for each conversion");
  if (mostFormatted<T>(args...) > sink.capacity - sink.size)
    return format_detail::appendPieces<T>(sink, std::index_sequence_for<Args...>{}, args...);
  sink.size = static_cast<size_t>(putFormatted<T>(sink.bytes + sink.size, args...) - sink.bytes);
}

// appendFormatted with the console's ordering (see writeText).
template <const Template& T, typename... Args>
VORKA_ALWAYS_INLINE void writeFormatted(Sink& sink, const Args&... args) {
  if (sink.live || sink.partner) {
    beginWrite(sink);
    appendFormatted<T>(sink, args...);
    return endWrite(sink);
  }
  appendFormatted<T>(sink, args...);
}

#endif  // VORKA_TEXT_FORMAT_H_
