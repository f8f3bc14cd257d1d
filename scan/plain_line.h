// The quick test of a line's start that lets most lines be copied at once;
// part of scan.h, in line for the line loop.
#ifndef VORKA_SCAN_PLAIN_LINE_H_
#define VORKA_SCAN_PLAIN_LINE_H_

#include <cstddef>
#include <string_view>

#include "text/padding.h"
#include "text/simd.h"

constexpr size_t kNeedsAnalysis = ~static_cast<size_t>(0);
// A line that needs analysis and is known to start with kDotAfterBlanks - n
// blanks, n under 16, and a dot after them: it has no label, and
// recognition can start at the dot (recognizeDirectiveAt).
constexpr size_t kDotAfterBlanks = kNeedsAnalysis - 16;
inline bool needsAnalysis(size_t labelEnd) {
  return labelEnd >= kDotAfterBlanks;
}

// A line whose first sixteen bytes are blanks, as deeply indented lines
// are: no label can start it, so only whether a dot follows the blanks
// matters. The blanks are stepped over sixteen at a time.
template <typename Bytes>
__attribute__((noinline)) size_t afterLongIndent(std::string_view line) {
  const char* p = line.data() + 16;
  const char* end = line.data() + line.size();
  for (; p < end; p += 16) {
    unsigned blank = Bytes::blanks(Bytes::load(p)) & simd::firstBytes(static_cast<size_t>(end - p));
    size_t n = simd::runLength(blank);
    if (n < 16 && p + n < end) return p[n] == '.' ? kNeedsAnalysis : 0;
  }
  return 0;  // blanks only
}

// The shape of a line's start that plainLabelEndWith works out when the
// quick test cannot tell the line plain: a label, the colons and blanks
// after it, and a dot after them, from the byte classes of the first sixteen
// bytes. Lines start in no order a branch predictor can learn (labels,
// mnemonics in the first column, comments, indents of any depth), so it is
// worked out with no branch: one bit mask per class of byte, and each run
// (the leading word, its colons, the blanks after) stepped over by an
// addition, whose carry runs through the run's bits.
template <typename Bytes>
__attribute__((always_inline)) inline size_t labelEndOfStart(std::string_view line,
                                                             typename Bytes::Block b,
                                                             unsigned blank, unsigned dots) {
  using simd::firstBytes;
  unsigned inLine = firstBytes(line.size());
  blank &= inLine;
  dots &= inLine;
  unsigned colons = Bytes::equal(b, ':') & inLine;
  if (blank == 0xFFFF) return afterLongIndent<Bytes>(line);
  unsigned digit = Bytes::digits(b);
  unsigned labelChar = Bytes::labelChars(b) & inLine;
  unsigned startsLabel = labelChar & ~digit & 1;
  // The word's bits, none when a label does not start the line; the colons
  // count only after a word.
  unsigned word = labelChar & (0u - startsLabel);
  colons &= 0u - startsLabel;
  // One bit each: where the word ends, where its colons end, and the first
  // byte after the blanks that follow.
  unsigned wordEnd = (word + 1) & ~word;
  unsigned colonsEnd = (colons + wordEnd) & ~colons;
  unsigned next = (blank + colonsEnd) & ~blank;
  // The start is all known only if something other than blanks ends it
  // within the sixteen bytes (next is bit 16 otherwise).
  bool unknown = next & (dots | 0x10000u);
  // A bare word, with no colon, stays on its line.
  size_t labelEnd = static_cast<size_t>(__builtin_ctz(colonsEnd)) &
                    (0 - static_cast<size_t>(colonsEnd != wordEnd));
  return unknown ? kNeedsAnalysis : labelEnd;
}

// The quick test of plainLabelEnd, for every line: `look` is 0 for a line
// that surely goes out as it is (most), from two classes of its first
// sixteen bytes, the blank-like bytes (blankLike: the blanks, the other
// control bytes and the bytes above 127) and the colons and dots (with '*'
// and '>', colonsOrDots, which sends a few more lines the long way). From the
// line's start it steps over a run of other bytes (a word) and then over a
// run of blank-like ones, each by an addition; if what it comes to lies
// within the sixteen bytes and is no colon or dot, no label with its colons
// and no directive can start the line: a label is a word of other bytes, a
// directive's dot follows the blanks after the line's start or after its
// leading word, and blanks are blank-like. The bytes it looks at may lie
// past the line's end (the padding), which can only send a plain line the
// long way. Otherwise look is kLongStart when the runs reach past the
// sixteen bytes (a long indent, mostly), or the bit of the colon or dot come
// to (see indentBeforeDot).
constexpr unsigned kLongStart = 0x10000;
struct QuickTest {
  unsigned look;
};
// The steps of the quick test, for a loop that takes a plain line with the
// fewest instructions: plain() alone, and look() only for a line that is not.
struct QuickTestSteps {
  unsigned blankLike;
  unsigned notWord;  // the blank-like bytes, the stops and bit 16
  unsigned landing;  // blankLike with the bit come to added
  // What the steps come to is an other byte.
  bool plain() const { return (landing & ~notWord) != 0; }
  // The look of a line that is not plain: the bit come to.
  QuickTest look() const { return {landing & ~blankLike}; }
};
// quickTestStepsOf takes the sixteen bytes already loaded.
template <typename Bytes>
__attribute__((always_inline)) inline QuickTestSteps quickTestStepsOf(
    typename Bytes::Block b, const typename Bytes::Constants& k) {
  unsigned blankLike = Bytes::blankLike(b, k);
  unsigned stops = Bytes::colonsOrDots(b, k);
  // The first byte past the leading word (bit 16 when the word fills the
  // sixteen bytes), and then the run of blank-like bytes there stepped over:
  // what it comes to is kLongStart or a stop if not an other byte.
  // No byte is both blank-like and a stop, and bit 16 is neither: the
  // classes are put together by additions, which need no copy of either.
  unsigned notWord = blankLike + stops + kLongStart;
  // Out of the compiler's sight, which would otherwise fold the constant
  // into the negation below, and spend two instructions where the lowest
  // set bit takes one.
  __asm__("" : "+r"(notWord));
  unsigned afterWord = notWord & (0u - notWord);
  return {blankLike, notWord, blankLike + afterWord};
}
template <typename Bytes>
__attribute__((always_inline)) inline QuickTest quickTestOf(typename Bytes::Block b,
                                                            const typename Bytes::Constants& k) {
  QuickTestSteps steps = quickTestStepsOf<Bytes>(b, k);
  return steps.plain() ? QuickTest{0} : steps.look();
}
template <typename Bytes>
__attribute__((always_inline)) inline QuickTest quickTestWith(
    std::string_view line, const typename Bytes::Constants& k = Bytes::constants()) {
  static_assert(readStaysInPadding(kVectorBytes), "the first sixteen bytes are read at once");
  return quickTestOf<Bytes>(Bytes::load(line.data()), k);
}

// For a line whose quick test came to a colon or dot (`look`, its bit):
// whether that is a dot after spaces and TABs from the line's start, as on
// most directive lines, and how many (*blanks). The blank-like bytes the
// test stepped over may run on past the line, to a dot of the next, which
// does not count. Two classes cost less than all the blanks, which
// labelEndAfterQuickTest looks at.
template <typename Bytes>
__attribute__((always_inline)) inline bool indentBeforeDot(std::string_view line, unsigned look,
                                                           size_t* blanks) {
  static_assert(readStaysInPadding(kVectorBytes), "the first sixteen bytes are read at once");
  typename Bytes::Block b = Bytes::load(line.data());
  unsigned indent = Bytes::equal(b, ' ') | Bytes::equal(b, '\t');
  // A line handed on for want of room in the output has no look (0), which
  // fails the first test: the count after it is of a look with a bit set.
  if (((look - 1) & ~indent) != 0) return false;
  *blanks = static_cast<size_t>(__builtin_ctz(look));
  return *blanks < line.size() && line[*blanks] == '.';
}

// For a line whose quick test came to a colon or dot (`look`, its bit) and
// which is no indent before a dot: whether it is a label and its colons
// alone, ending in its line feed within fifteen bytes, as most label lines
// are. Such a line's plainLabelEnd is its size less the line feed, and it
// holds no EQU; the bytes past the line do not count.
template <typename Bytes>
__attribute__((always_inline)) inline bool labelAloneWith(
    std::string_view line, unsigned look, const typename Bytes::Constants& k = Bytes::constants()) {
  static_assert(readStaysInPadding(kVectorBytes), "the first sixteen bytes are read at once");
  size_t n = line.size();
  if (n - 2 > 13 || line[n - 1] != '\n') return false;  // 2 to 15 bytes
  typename Bytes::Block b = Bytes::load(line.data());
  unsigned beforeLineFeed = simd::firstBytes(n - 1);
  unsigned word = look - 1;  // the bytes the quick test stepped over
  unsigned colons = beforeLineFeed & ~word;
  // What rules out most other lines first: a dot where the colons would be.
  if ((look & beforeLineFeed & ~1u) == 0 || (colons & ~Bytes::colons(b, k)) != 0) return false;
  return (word & ~Bytes::labelChars(b, k)) == 0 && (Bytes::digits(b, k) & 1) == 0;
}

// For a line whose start the quick test found runs on past sixteen bytes
// (kLongStart), which is not empty: when it starts with blanks and a dot
// after them, how many blanks (1 or more); 0 when it starts with blanks and
// something else, which goes out as it is; kNeedsAnalysis when it starts
// otherwise. The blanks are stepped over sixteen at a time. One word, so
// that the caller keeps it in a register.
template <typename Bytes>
__attribute__((noinline)) size_t dotAfterLongIndent(std::string_view line) {
  const char* start = line.data();
  const char* end = start + line.size();
  // The bytes past the line's end need no mask: the blanks that run on
  // into them run on from the line's last byte, and end it.
  for (const char* p = start; p < end; p += 16) {
    size_t n = simd::runLength(Bytes::blanks(Bytes::load(p)));
    if (n == 16) continue;
    if (p == start && n == 0) return kNeedsAnalysis;
    if (p + n >= end) return 0;  // blanks only
    return p[n] == '.' ? static_cast<size_t>(p - start) + n : 0;
  }
  return 0;
}

#if defined(VORKA_HAVE_AVX2)
// dotAfterLongIndent thirty-two bytes a step, for the loop built for AVX2:
// most long indents end within the first step. Each byte is looked up by
// its low four bits in a table that holds the blank with those bits (32 at
// 0; 9, 10, 12 and 13 at their own places) and 0 elsewhere: a byte is a
// blank where it finds itself (a byte above 127 looks up 0).
__attribute__((target("avx2,bmi"), noinline)) inline size_t dotAfterLongIndentAvx2(
    std::string_view line) {
  static_assert(readStaysInPadding(32), "thirty-two bytes are read from any byte of the line");
  const __m256i table = _mm256_setr_epi8(32, 0, 0, 0, 0, 0, 0, 0, 0, 9, 10, 0, 12, 13, 0, 0,  //
                                         32, 0, 0, 0, 0, 0, 0, 0, 0, 9, 10, 0, 12, 13, 0, 0);
  auto blankRun = [&table](const char* p) __attribute__((target("avx2,bmi"), always_inline)) {
    __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    __m256i blank = _mm256_cmpeq_epi8(_mm256_shuffle_epi8(table, b), b);
    return static_cast<size_t>(_tzcnt_u32(~static_cast<unsigned>(_mm256_movemask_epi8(blank))));
  };
  const char* start = line.data();
  const char* end = start + line.size();
  const char* p = start;
  size_t n = blankRun(p);
  if (n == 0) return kNeedsAnalysis;
  while (n == 32) {
    p += 32;
    if (p >= end) return 0;  // blanks only
    n = blankRun(p);
  }
  if (p + n >= end) return 0;  // blanks only
  return p[n] == '.' ? static_cast<size_t>(p - start) + n : 0;
}
#endif

// plainLabelEnd for a line the quick test did not tell plain.
template <typename Bytes>
__attribute__((always_inline)) inline size_t labelEndAfterQuickTest(std::string_view line) {
  static_assert(readStaysInPadding(kVectorBytes), "the first sixteen bytes are read at once");
  typename Bytes::Block b = Bytes::load(line.data());
  unsigned dots = Bytes::equal(b, '.');
  unsigned blank = Bytes::blanks(b);
  // A dot after blanks that start the line, as on most directive lines,
  // needs analysis whatever comes after it (the blanks may run on past an
  // empty line, to a dot of the next).
  unsigned firstOther = (blank + 1) & ~blank;
  size_t at = static_cast<size_t>(__builtin_ctz(firstOther));
  if ((firstOther & dots) && at < line.size()) return kDotAfterBlanks + at;
  return labelEndOfStart<Bytes>(line, b, blank, dots);
}

// plainLabelEnd (scan.h), with the byte classes of one implementation. In
// line wherever it is called, the line loop's fast path among them: called
// out of line, it would cost a good part of the whole run. A template over
// the byte classes' implementation, so that a test holds both equal.
template <typename Bytes>
__attribute__((always_inline)) inline size_t plainLabelEndWith(std::string_view line) {
  return quickTestWith<Bytes>(line).look != 0 ? labelEndAfterQuickTest<Bytes>(line) : 0;
}

__attribute__((always_inline)) inline size_t plainLabelEnd(std::string_view line) {
  return plainLabelEndWith<simd::FastBytes>(line);
}

// The quick test and the rest with the build's byte classes, for a loop that
// takes the two apart.
__attribute__((always_inline)) inline QuickTest quickTest(
    std::string_view line, const simd::FastBytes::Constants& k = simd::FastBytes::constants()) {
  return quickTestWith<simd::FastBytes>(line, k);
}
__attribute__((always_inline)) inline QuickTestSteps quickTestSteps(
    std::string_view line, const simd::FastBytes::Constants& k) {
  static_assert(readStaysInPadding(kVectorBytes), "the first sixteen bytes are read at once");
  return quickTestStepsOf<simd::FastBytes>(simd::FastBytes::load(line.data()), k);
}
__attribute__((always_inline)) inline size_t labelEndAfterQuickTest(std::string_view line) {
  return labelEndAfterQuickTest<simd::FastBytes>(line);
}
__attribute__((always_inline)) inline bool indentBeforeDot(std::string_view line, unsigned look,
                                                           size_t* blanks) {
  return indentBeforeDot<simd::FastBytes>(line, look, blanks);
}
inline size_t dotAfterLongIndent(std::string_view line) {
  return dotAfterLongIndent<simd::FastBytes>(line);
}
__attribute__((always_inline)) inline bool labelAlone(
    std::string_view line, unsigned look,
    const simd::FastBytes::Constants& k = simd::FastBytes::constants()) {
  return labelAloneWith<simd::FastBytes>(line, look, k);
}

#endif  // VORKA_SCAN_PLAIN_LINE_H_
