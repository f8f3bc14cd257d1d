// Byte classes of sixteen bytes at once, as bit masks (bit i for byte i):
// the one set of vector helpers that the reader, the writer and the scans
// of a line use.
//
// There are two implementations with the same contract: Sse2Bytes, with
// SSE2 vector instructions, and PlainBytes, in plain C++ (what ARM and any
// other processor get). `FastBytes` is the one the build uses: SSE2 where
// the compiler has it, unless the build turns vectors off (VORKA_NO_SIMD,
// the CMake option VORKA_SIMD=OFF). Both are always compiled where they can
// be, so that a test holds them equal (text/simd_test.cc), and routines built
// on them are templates over the implementation for the same reason.
#ifndef VORKA_TEXT_SIMD_H_
#define VORKA_TEXT_SIMD_H_

#include <string.h>

#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#define VORKA_HAVE_SSE2 1
#endif

#if defined(VORKA_HAVE_SSE2) && !defined(VORKA_NO_SIMD)
#define VORKA_USE_SSE2 1
#endif

// The AVX2 twins are built into functions of their own (the target
// attribute), which a run calls only where the processor has AVX2
// (text/vectors.h).
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define VORKA_HAVE_AVX2 1
#endif

namespace simd {

// The bits of the first `size` bytes (all sixteen when there are more).
inline unsigned firstBytes(size_t size) {
  size_t shown = size < 16 ? size : 16;
  return (1u << shown) - 1;
}

// The length of the run of set bits from bit 0 (16 or more when all are).
inline size_t runLength(unsigned bits) {
  return static_cast<size_t>(__builtin_ctz(~bits));
}

struct PlainBytes {
  struct Block {
    unsigned char b[16];
  };
  // The bytes the quick test of a line compares with (none here), which a
  // loop makes once and holds (hold: in registers, where there are some).
  struct Constants {};
  static Constants constants() { return {}; }
  static void hold(Constants&) {}
  static Block load(const char* p) {
    Block block;
    memcpy(block.b, p, 16);
    return block;
  }
  static void store(char* p, Block block) { memcpy(p, block.b, 16); }
  template <typename Test>
  static unsigned maskOf(Block block, Test test) {
    unsigned bits = 0;
    for (unsigned i = 0; i < 16; ++i) bits |= static_cast<unsigned>(test(block.b[i])) << i;
    return bits;
  }
  static unsigned equal(Block block, char c) {
    unsigned char u = static_cast<unsigned char>(c);
    return maskOf(block, [u](unsigned char x) { return x == u; });
  }
  // The space, TAB, LF, FF and CR.
  static unsigned blanks(Block block) {
    return maskOf(block, [](unsigned char x) {
      return x == ' ' || x == '\t' || x == '\n' || x == '\f' || x == '\r';
    });
  }
  static unsigned letters(Block block) {
    return maskOf(block,
                  [](unsigned char x) { return (x >= 'a' && x <= 'z') || (x >= 'A' && x <= 'Z'); });
  }
  static unsigned digits(Block block, const Constants& = {}) {
    return maskOf(block, [](unsigned char x) { return x >= '0' && x <= '9'; });
  }
  static unsigned colons(Block block, const Constants& = {}) { return equal(block, ':'); }
  // The bytes below 0x21 and above 0x7F: the blanks, the other control
  // bytes, and the bytes of no ASCII character (one signed compare).
  static unsigned blankLike(Block block, const Constants& = {}) {
    return maskOf(block, [](unsigned char x) { return x < 0x21 || x > 0x7F; });
  }
  // The colons and dots, and the two other bytes that one compare cannot
  // tell from them: those whose value with bits 2 and 4 set is 0x3E ('*',
  // '.', ':' and '>').
  static unsigned colonsOrDots(Block block, const Constants& = {}) {
    return maskOf(block, [](unsigned char x) { return (x | 0x14) == 0x3E; });
  }
  // Letters, digits and the four other bytes a label may hold.
  static unsigned labelChars(Block block, const Constants& = {}) {
    return letters(block) | digits(block) | maskOf(block, [](unsigned char x) {
             return x == '_' || x == '?' || x == '$' || x == '@';
           });
  }
  // Every carriage return made a line feed.
  static Block carriageReturnsToLineFeeds(Block block) {
    for (unsigned char& x : block.b)
      if (x == '\r') x = '\n';
    return block;
  }
};

#if defined(VORKA_HAVE_SSE2)
struct Sse2Bytes {
  using Block = __m128i;
  // With those of the label characters and the colon, which a line loop
  // uses for a label alone on its line.
  struct Constants {
    __m128i blankLimit, stopBits, stop;
    __m128i colon, underscore, question, dollar, at, lowerCase;
    __m128i letterShift, letterLimit, digitShift, digitLimit;
  };
  static Constants constants() {
    return {_mm_set1_epi8(0x21), _mm_set1_epi8(0x14), _mm_set1_epi8(0x3E), _mm_set1_epi8(':'),
            _mm_set1_epi8('_'),  _mm_set1_epi8('?'),  _mm_set1_epi8('$'),  _mm_set1_epi8('@'),
            _mm_set1_epi8(0x20), shiftFor('a'),       limitFor('a', 'z'),  shiftFor('0'),
            limitFor('0', '9')};
  }
  // Out of the compiler's sight, so that it keeps them rather than making
  // them again for every line.
  static void hold(Constants& k) { __asm__("" : "+m"(k)); }
  static Block load(const char* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
  static void store(char* p, Block block) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), block);
  }
  static unsigned bitsOf(__m128i mask) { return static_cast<unsigned>(_mm_movemask_epi8(mask)); }
  static __m128i same(Block block, char c) { return _mm_cmpeq_epi8(block, _mm_set1_epi8(c)); }
  // The bytes in [lo, hi]: shifted so that the range starts at the lowest
  // signed byte, one signed compare tells whether a byte lies in it.
  static __m128i shiftFor(char lo) { return _mm_set1_epi8(static_cast<char>(lo + 128)); }
  static __m128i limitFor(char lo, char hi) {
    return _mm_set1_epi8(static_cast<char>(hi - lo - 127));
  }
  static __m128i inRange(Block block, __m128i shift, __m128i limit) {
    return _mm_cmplt_epi8(_mm_sub_epi8(block, shift), limit);
  }
  static __m128i inRange(Block block, char lo, char hi) {
    return inRange(block, shiftFor(lo), limitFor(lo, hi));
  }
  static unsigned equal(Block block, char c) { return bitsOf(same(block, c)); }
  // 9 to 13 but for 11, and 32.
  static unsigned blanks(Block block) {
    return bitsOf(
        _mm_or_si128(same(block, ' '), _mm_andnot_si128(same(block, 11), inRange(block, 9, 13))));
  }
  static unsigned letters(Block block) {
    return bitsOf(inRange(_mm_or_si128(block, _mm_set1_epi8(0x20)), 'a', 'z'));
  }
  static unsigned digits(Block block) { return bitsOf(inRange(block, '0', '9')); }
  static unsigned digits(Block block, const Constants& k) {
    return bitsOf(inRange(block, k.digitShift, k.digitLimit));
  }
  static unsigned colons(Block block, const Constants& k) {
    return bitsOf(_mm_cmpeq_epi8(block, k.colon));
  }
  // A byte below 0x21 as a signed byte is one whose signed difference with
  // 0x21, saturated, is negative: the subtraction takes the constant from
  // memory, where the compare would need it loaded into a register first.
  static unsigned blankLike(Block block, const Constants& k = constants()) {
    return bitsOf(_mm_subs_epi8(block, k.blankLimit));
  }
  static unsigned colonsOrDots(Block block, const Constants& k = constants()) {
    return bitsOf(_mm_cmpeq_epi8(_mm_or_si128(block, k.stopBits), k.stop));
  }
  static unsigned labelChars(Block block, const Constants& k = constants()) {
    __m128i other = _mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(block, k.underscore), _mm_cmpeq_epi8(block, k.question)),
        _mm_or_si128(_mm_cmpeq_epi8(block, k.dollar), _mm_cmpeq_epi8(block, k.at)));
    __m128i letter = inRange(_mm_or_si128(block, k.lowerCase), k.letterShift, k.letterLimit);
    return bitsOf(
        _mm_or_si128(_mm_or_si128(letter, other), inRange(block, k.digitShift, k.digitLimit)));
  }
  static Block carriageReturnsToLineFeeds(Block block) {
    const __m128i flip = _mm_set1_epi8('\r' ^ '\n');
    return _mm_xor_si128(block, _mm_and_si128(same(block, '\r'), flip));
  }
};
#endif

#if defined(VORKA_USE_SSE2)
using FastBytes = Sse2Bytes;
#else
using FastBytes = PlainBytes;
#endif

// One bit for each byte c among the 64 bytes at p.
template <typename Bytes = FastBytes>
inline uint64_t bitsOf64(const char* p, char c) {
  uint64_t bits = 0;
  for (int i = 0; i < 4; ++i)
    bits |= static_cast<uint64_t>(Bytes::equal(Bytes::load(p + 16 * i), c)) << (16 * i);
  return bits;
}

// Every carriage return among the 64 bytes at p made a line feed, in place.
template <typename Bytes = FastBytes>
inline void carriageReturnsToLineFeeds64(char* p) {
  for (int i = 0; i < 4; ++i)
    Bytes::store(p + 16 * i, Bytes::carriageReturnsToLineFeeds(Bytes::load(p + 16 * i)));
}

// One bit for each carriage return or ^Z (26) among the 64 bytes at p: the
// bytes that keep a line from being taken by its line feed alone.
template <typename Bytes = FastBytes>
inline uint64_t returnsOrEndMarks64(const char* p) {
  return bitsOf64<Bytes>(p, '\r') | bitsOf64<Bytes>(p, 26);
}

#if defined(VORKA_HAVE_AVX2)
// bitsOf64, returnsOrEndMarks64 and carriageReturnsToLineFeeds64 thirty-two
// bytes a step, for the functions built for AVX2.
__attribute__((target("avx2"))) inline uint64_t bitsOf64Avx2(const char* p, char c) {
  const __m256i same = _mm256_set1_epi8(c);
  __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
  uint32_t lowBits = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(low, same)));
  uint32_t highBits = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(high, same)));
  return lowBits | static_cast<uint64_t>(highBits) << 32;
}

// The lookup of the three below: each byte of the 64 at p, its halves in
// *low and *high, is looked up by its low four bits in a table that holds 13
// (CR) at 13 and 26 (^Z) at 10, and something else at every other place; a
// byte above 127 looks up 0. It is one of the two where it finds itself,
// which *lowFound and *highFound mark.
__attribute__((target("avx2"), always_inline)) inline void lookUpReturnsOrEndMarks64Avx2(
    const char* p, __m256i* low, __m256i* high, __m256i* lowFound, __m256i* highFound) {
  const __m256i table = _mm256_setr_epi8(1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 26, 0, 0, 13, 0, 0,  //
                                         1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 26, 0, 0, 13, 0, 0);
  *low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  *high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
  *lowFound = _mm256_cmpeq_epi8(_mm256_shuffle_epi8(table, *low), *low);
  *highFound = _mm256_cmpeq_epi8(_mm256_shuffle_epi8(table, *high), *high);
}

__attribute__((target("avx2"))) inline uint64_t returnsOrEndMarks64Avx2(const char* p) {
  __m256i low, high, lowFound, highFound;
  lookUpReturnsOrEndMarks64Avx2(p, &low, &high, &lowFound, &highFound);
  uint32_t lowBits = static_cast<uint32_t>(_mm256_movemask_epi8(lowFound));
  uint32_t highBits = static_cast<uint32_t>(_mm256_movemask_epi8(highFound));
  return lowBits | static_cast<uint64_t>(highBits) << 32;
}

// Whether returnsOrEndMarks64Avx2 would find any: the two halves' finds
// joined and tested at once, with no mask to make of them.
__attribute__((target("avx2"))) inline bool anyReturnOrEndMark64Avx2(const char* p) {
  __m256i low, high, lowFound, highFound;
  lookUpReturnsOrEndMarks64Avx2(p, &low, &high, &lowFound, &highFound);
  __m256i found = _mm256_or_si256(lowFound, highFound);
  return !_mm256_testz_si256(found, found);
}

// Whether there is a ^Z among the 64 bytes at p: whether the lookup finds a
// byte that is no carriage return, which vptest tells of each half at once
// (its carry: no bit of the finds outside the returns), from the compares
// that the line-end batch has made anyway.
__attribute__((target("avx2"))) inline bool hasEndMark64Avx2(const char* p) {
  const __m256i cr = _mm256_set1_epi8('\r');
  __m256i low, high, lowFound, highFound;
  lookUpReturnsOrEndMarks64Avx2(p, &low, &high, &lowFound, &highFound);
  return !_mm256_testc_si256(_mm256_cmpeq_epi8(low, cr), lowFound) ||
         !_mm256_testc_si256(_mm256_cmpeq_epi8(high, cr), highFound);
}

__attribute__((target("avx2"))) inline void carriageReturnsToLineFeeds64Avx2(char* p) {
  const __m256i cr = _mm256_set1_epi8('\r');
  const __m256i flip = _mm256_set1_epi8('\r' ^ '\n');
  for (int i = 0; i < 2; ++i) {
    __m256i* at = reinterpret_cast<__m256i*>(p + 32 * i);
    __m256i v = _mm256_loadu_si256(at);
    _mm256_storeu_si256(at, _mm256_xor_si256(v, _mm256_and_si256(_mm256_cmpeq_epi8(v, cr), flip)));
  }
}
#endif

}  // namespace simd

#endif  // VORKA_TEXT_SIMD_H_
