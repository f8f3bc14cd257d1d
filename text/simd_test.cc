// The vector byte classes and their plain twins give the same bits for any
// bytes: the build that has no SSE2 (ARM, or VORKA_SIMD=OFF) runs the plain
// ones, and must behave exactly as the vector build does.
#include "text/simd.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "tests/support/skip.h"
#include "text/vectors.h"

namespace {

#if defined(VORKA_HAVE_SSE2)
// Blocks drawn from the bytes at the edges of every class, and from all 256.
std::string randomBytes(std::mt19937& random, size_t n) {
  static const char kEdges[] = " \t\n\v\f\r\x1f!.:;,'\"<>09/@AZ[`az{_?$\x7f\x80\xff";
  std::string bytes;
  for (size_t i = 0; i < n; ++i)
    bytes += random() % 2 ? kEdges[random() % (sizeof kEdges - 1)] : static_cast<char>(random());
  return bytes;
}
#endif

TEST(Simd, ByteClassesOfEveryByte) {
  // Each byte value in each of the sixteen positions, against a plain
  // statement of the class.
  for (int c = 0; c < 256; ++c) {
    std::string block(16, static_cast<char>(c));
    simd::PlainBytes::Block b = simd::PlainBytes::load(block.data());
    unsigned all = 0xFFFF;
    auto expect = [&](bool in) { return in ? all : 0u; };
    bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    bool digit = c >= '0' && c <= '9';
    EXPECT_EQ(simd::PlainBytes::blanks(b),
              expect(c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'))
        << c;
    EXPECT_EQ(simd::PlainBytes::letters(b), expect(letter)) << c;
    EXPECT_EQ(simd::PlainBytes::digits(b), expect(digit)) << c;
    EXPECT_EQ(simd::PlainBytes::blankLike(b), expect(c < 0x21 || c > 0x7F)) << c;
    EXPECT_EQ(simd::PlainBytes::colonsOrDots(b),
              expect(c == ':' || c == '.' || c == '*' || c == '>'))
        << c;
    EXPECT_EQ(simd::PlainBytes::labelChars(b),
              expect(letter || digit || c == '_' || c == '?' || c == '$' || c == '@'))
        << c;
  }
}

#if defined(VORKA_HAVE_SSE2)
TEST(Simd, VectorAndPlainAgree) {
  using P = simd::PlainBytes;
  using V = simd::Sse2Bytes;
  std::mt19937 random(11);
  for (int round = 0; round < 20000; ++round) {
    std::string bytes = randomBytes(random, 64);
    const char* p = bytes.data();
    P::Block pb = P::load(p);
    V::Block vb = V::load(p);
    ASSERT_EQ(P::blanks(pb), V::blanks(vb));
    ASSERT_EQ(P::letters(pb), V::letters(vb));
    ASSERT_EQ(P::digits(pb), V::digits(vb));
    ASSERT_EQ(P::blankLike(pb), V::blankLike(vb));
    ASSERT_EQ(P::colonsOrDots(pb), V::colonsOrDots(vb));
    ASSERT_EQ(P::labelChars(pb), V::labelChars(vb));
    char c = bytes[random() % 16];
    ASSERT_EQ(P::equal(pb, c), V::equal(vb, c));
    ASSERT_EQ(simd::bitsOf64<P>(p, c), simd::bitsOf64<V>(p, c));
    std::string plain = bytes, vector = bytes;
    simd::carriageReturnsToLineFeeds64<P>(plain.data());
    simd::carriageReturnsToLineFeeds64<V>(vector.data());
    ASSERT_EQ(plain, vector);
    char stored[16];
    V::store(stored, V::carriageReturnsToLineFeeds(vb));
    ASSERT_EQ(std::string(stored, 16), plain.substr(0, 16));
    ASSERT_EQ(simd::returnsOrEndMarks64<P>(p), simd::returnsOrEndMarks64<V>(p));
  }
}
#endif

#if defined(VORKA_HAVE_AVX2)
// The AVX2 twins, where this processor runs them, on every byte value at
// every place among random others.
TEST(Simd, Avx2AndPlainAgree) {
  if (!canUse(Vectors::Avx2)) SKIP_NOT_APPLICABLE("no AVX2 here");
  using P = simd::PlainBytes;
  std::mt19937 random(12);
  for (int value = 0; value < 256; ++value) {
    for (int round = 0; round < 8; ++round) {
      std::string bytes = randomBytes(random, 64);
      bytes[random() % 64] = static_cast<char>(value);
      const char* p = bytes.data();
      ASSERT_EQ(simd::returnsOrEndMarks64Avx2(p), simd::returnsOrEndMarks64<P>(p)) << value;
      ASSERT_EQ(simd::anyReturnOrEndMark64Avx2(p), simd::returnsOrEndMarks64<P>(p) != 0) << value;
      ASSERT_EQ(simd::hasEndMark64Avx2(p), simd::bitsOf64<P>(p, 26) != 0) << value;
      char c = static_cast<char>(value);
      ASSERT_EQ(simd::bitsOf64Avx2(p, c), simd::bitsOf64<P>(p, c)) << value;
    }
  }
}
#endif

TEST(Simd, BitHelpers) {
  EXPECT_EQ(simd::firstBytes(0), 0u);
  EXPECT_EQ(simd::firstBytes(3), 7u);
  EXPECT_EQ(simd::firstBytes(16), 0xFFFFu);
  EXPECT_EQ(simd::firstBytes(1000), 0xFFFFu);
  EXPECT_EQ(simd::runLength(0), 0u);
  EXPECT_EQ(simd::runLength(0b1011), 2u);
  EXPECT_EQ(simd::runLength(0xFFFF), 16u);
}

// The twin a run chooses is one this build has and this processor runs; a
// build without vectors chooses the plain one.
TEST(Vectors, TheChosenTwinRunsHere) {
  EXPECT_TRUE(canUse(bestVectors()));
  EXPECT_TRUE(canUse(Vectors::Plain));
#if defined(VORKA_NO_SIMD)
  EXPECT_EQ(bestVectors(), Vectors::Plain);
#endif
}

}  // namespace
