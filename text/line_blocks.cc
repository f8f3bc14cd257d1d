#include "text/line_blocks.h"

#include <string.h>

#include "text/simd.h"

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define VORKA_HAVE_AVX2_TWIN 1
#endif

namespace {

constexpr char kEndMark = 26;  // ^Z

// The byte classes of one block, before the lines are worked out.
struct Classes {
  uint64_t lineFeeds = 0;
  uint64_t rare = 0;  // carriage returns and ^Z, both, known apart below
  uint64_t blanks = 0;
  uint64_t dots = 0;
  uint64_t colons = 0;
  uint64_t labelStarts = 0;
};

// What every twin does with the classes: the lines' starts, the first byte
// after each one's leading blanks, and the marks. The blanks after a start
// are stepped over by an addition, whose carry runs through them (a line
// feed is no blank, so no run reaches into the next line), and on into the
// next block. A line that a label character starts is spanned the same way,
// its carry running through every byte up to its line feed: only a colon or
// a dot in it can make it other than a copy (a label without a colon stays
// on its line, and only a dot can begin a directive after it).
inline void finish(Classes c, uint64_t crs, uint64_t ends, bool crLfAtEnd, BlockMasks& m,
                   BlockCarry& carry) {
  uint64_t starts = (c.lineFeeds << 1) | carry.lineStart;
  uint64_t sum;
  bool over = __builtin_add_overflow(c.blanks, starts, &sum);
  over |= __builtin_add_overflow(sum, carry.inIndent, &sum);
  uint64_t firstOther = sum & ~c.blanks;
  uint64_t inLine = ~c.lineFeeds;
  uint64_t spanSum;
  bool labelOver = __builtin_add_overflow(inLine, starts & c.labelStarts, &spanSum);
  labelOver |= __builtin_add_overflow(spanSum, carry.inLabelLine, &spanSum);
  uint64_t labelLines = inLine & ~spanSum;
  uint64_t beforeLineFeed = (c.lineFeeds >> 1) | (static_cast<uint64_t>(crLfAtEnd) << 63);
  uint64_t odd = (crs & ~beforeLineFeed) | ends;
  m.lineFeeds = c.lineFeeds;
  m.bareLineFeeds = c.lineFeeds & ~((crs << 1) | carry.endsInCr);
  m.odd = odd;
  m.dotsFirst = firstOther & c.dots;
  m.marks = (labelLines & (c.colons | c.dots)) | m.dotsFirst | odd;
  carry.lineStart = c.lineFeeds >> 63;
  carry.inIndent = over;
  carry.inLabelLine = labelOver;
  carry.endsInCr = crs >> 63;
}

// Whether the byte after the block is a line feed that a carriage return
// as the block's last byte stands before.
inline bool lineFeedAfter(const char* p, uint64_t crs, bool more) {
  return (crs >> 63) && more && p[64] == '\n';
}

// The plain twin: a table of each byte's classes.
enum : unsigned char {
  kLf = 1,
  kRare = 2,
  kBlank = 4,
  kDot = 8,
  kLabel = 16,
  kCr = 32,
  kColon = 64
};

struct ClassTable {
  unsigned char of[256];
  constexpr ClassTable() : of() {
    for (int c = 0; c < 256; ++c) {
      unsigned char k = 0;
      if (c == '\n') k |= kLf;
      if (c == '\r') k |= kRare | kCr;
      if (c == kEndMark) k |= kRare;
      if (c == ' ' || c == '\t' || c == '\f') k |= kBlank;
      if (c == '.') k |= kDot;
      if (c == ':') k |= kColon;
      if ((c >= 0x3F && c <= 0x7E) || c == '$') k |= kLabel;
      of[c] = k;
    }
  }
};
constexpr ClassTable kClasses;

void classifyPlain(const char* p, size_t blocks, bool more, BlockMasks* masks, BlockCarry& carry) {
  for (size_t b = 0; b < blocks; ++b, p += 64) {
    Classes c;
    uint64_t crs = 0;
    for (unsigned i = 0; i < 64; ++i) {
      unsigned k = kClasses.of[static_cast<unsigned char>(p[i])];
      uint64_t bit = uint64_t{1} << i;
      if (k & kLf) c.lineFeeds |= bit;
      if (k & kRare) c.rare |= bit;
      if (k & kCr) crs |= bit;
      if (k & kBlank) c.blanks |= bit;
      if (k & kDot) c.dots |= bit;
      if (k & kColon) c.colons |= bit;
      if (k & kLabel) c.labelStarts |= bit;
    }
    finish(c, crs, c.rare & ~crs, lineFeedAfter(p, crs, more || b + 1 < blocks), masks[b], carry);
  }
}

#if defined(VORKA_HAVE_SSE2)
void classifySse2(const char* p, size_t blocks, bool more, BlockMasks* masks, BlockCarry& carry) {
  const __m128i lf = _mm_set1_epi8('\n'), cr = _mm_set1_epi8('\r'), end = _mm_set1_epi8(kEndMark);
  const __m128i space = _mm_set1_epi8(' '), tab = _mm_set1_epi8('\t'), ff = _mm_set1_epi8('\f');
  const __m128i dot = _mm_set1_epi8('.'), colon = _mm_set1_epi8(':');
  const __m128i dollar = _mm_set1_epi8('$');
  const __m128i labelShift = _mm_set1_epi8(static_cast<char>(0x3F + 128));
  const __m128i labelBound = _mm_set1_epi8(static_cast<char>(0x7E - 0x3F - 127));
  for (size_t b = 0; b < blocks; ++b, p += 64) {
    Classes c;
    for (int i = 0; i < 4; ++i) {
      __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
      auto bits = [&](__m128i x) {
        return static_cast<uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(x))) << (16 * i);
      };
      c.lineFeeds |= bits(_mm_cmpeq_epi8(v, lf));
      c.rare |= bits(_mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, end)));
      c.blanks |= bits(_mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, space), _mm_cmpeq_epi8(v, tab)),
                                    _mm_cmpeq_epi8(v, ff)));
      c.dots |= bits(_mm_cmpeq_epi8(v, dot));
      c.colons |= bits(_mm_cmpeq_epi8(v, colon));
      c.labelStarts |= bits(_mm_or_si128(_mm_cmplt_epi8(_mm_sub_epi8(v, labelShift), labelBound),
                                         _mm_cmpeq_epi8(v, dollar)));
    }
    uint64_t crs = c.rare ? simd::bitsOf64<simd::Sse2Bytes>(p, '\r') : 0;
    finish(c, crs, c.rare & ~crs, lineFeedAfter(p, crs, more || b + 1 < blocks), masks[b], carry);
  }
}
#endif

#if defined(VORKA_HAVE_AVX2_TWIN)
__attribute__((target("avx2"))) inline uint64_t bits32(__m256i x, int half) {
  return static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(x))) << (32 * half);
}

__attribute__((target("avx2"))) void classifyAvx2(const char* p, size_t blocks, bool more,
                                                  BlockMasks* masks, BlockCarry& carry) {
  const __m256i lf = _mm256_set1_epi8('\n'), cr = _mm256_set1_epi8('\r');
  const __m256i end = _mm256_set1_epi8(kEndMark);
  const __m256i space = _mm256_set1_epi8(' '), tab = _mm256_set1_epi8('\t');
  const __m256i ff = _mm256_set1_epi8('\f');
  const __m256i dot = _mm256_set1_epi8('.'), colon = _mm256_set1_epi8(':');
  const __m256i dollar = _mm256_set1_epi8('$');
  const __m256i labelShift = _mm256_set1_epi8(static_cast<char>(0x3F + 128));
  const __m256i labelBound = _mm256_set1_epi8(static_cast<char>(0x7E - 0x3F - 127));
  for (size_t b = 0; b < blocks; ++b, p += 64) {
    Classes c;
    uint64_t crs = 0;
    for (int i = 0; i < 2; ++i) {
      __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32 * i));
      c.lineFeeds |= bits32(_mm256_cmpeq_epi8(v, lf), i);
      c.rare |= bits32(_mm256_or_si256(_mm256_cmpeq_epi8(v, cr), _mm256_cmpeq_epi8(v, end)), i);
      c.blanks |= bits32(
          _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(v, space), _mm256_cmpeq_epi8(v, tab)),
                          _mm256_cmpeq_epi8(v, ff)),
          i);
      c.dots |= bits32(_mm256_cmpeq_epi8(v, dot), i);
      c.colons |= bits32(_mm256_cmpeq_epi8(v, colon), i);
      c.labelStarts |=
          bits32(_mm256_or_si256(_mm256_cmpgt_epi8(labelBound, _mm256_sub_epi8(v, labelShift)),
                                 _mm256_cmpeq_epi8(v, dollar)),
                 i);
    }
    if (c.rare) {
      for (int i = 0; i < 2; ++i) {
        __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32 * i));
        crs |= bits32(_mm256_cmpeq_epi8(v, cr), i);
      }
    }
    finish(c, crs, c.rare & ~crs, lineFeedAfter(p, crs, more || b + 1 < blocks), masks[b], carry);
  }
}
#endif

bool processorHasAvx2() {
#if defined(VORKA_HAVE_AVX2_TWIN)
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
#else
  return false;
#endif
}

}  // namespace

bool canUse(Vectors vectors) {
  switch (vectors) {
    case Vectors::Plain:
      return true;
    case Vectors::Sse2:
#if defined(VORKA_HAVE_SSE2)
      return true;
#else
      return false;
#endif
    case Vectors::Avx2:
      return processorHasAvx2();
  }
  return false;
}

Vectors bestVectors() {
#if defined(VORKA_NO_SIMD)
  return Vectors::Plain;
#else
  if (canUse(Vectors::Avx2)) return Vectors::Avx2;
  if (canUse(Vectors::Sse2)) return Vectors::Sse2;
  return Vectors::Plain;
#endif
}

void classifyBlocks(Vectors vectors, const char* p, size_t blocks, bool more, BlockMasks* masks,
                    BlockCarry& carry) {
  switch (vectors) {
#if defined(VORKA_HAVE_AVX2_TWIN)
    case Vectors::Avx2:
      return classifyAvx2(p, blocks, more, masks, carry);
#endif
#if defined(VORKA_HAVE_SSE2)
    case Vectors::Sse2:
      return classifySse2(p, blocks, more, masks, carry);
#endif
    default:
      return classifyPlain(p, blocks, more, masks, carry);
  }
}
