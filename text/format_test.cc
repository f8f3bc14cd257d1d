#include "text/format.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

namespace {

// What a template makes of its arguments, through the in-place fill (a sink
// with room) and through the piecewise append (a sink without any).
template <const Template& T, typename... Args>
std::string formatted(const Args&... args) {
  Sink roomy;
  resetSink(roomy);
  appendFormatted<T>(roomy, args...);
  std::string filled(sinkText(roomy));
  releaseSink(roomy);
  Sink empty;
  appendFormatted<T>(empty, args...);
  EXPECT_EQ(sinkText(empty), filled) << "the two ways of filling differ";
  releaseSink(empty);
  return filled;
}

constexpr Template kBracketed = "<%d>";

TEST(Format, WritesNumbersInPlainDecimal) {
  const long long cases[] = {0,
                             1,
                             9,
                             10,
                             99,
                             100,
                             32767,
                             32768,
                             -1,
                             -10,
                             999999999,
                             1000000000,
                             4294967295,
                             4294967296,
                             99999999999,
                             INT64_MAX,
                             INT64_MIN,
                             -4294967296,
                             1000000000000000000};
  std::vector<long long> numbers(std::begin(cases), std::end(cases));
  // Every digit count, at both its ends, with either sign.
  long long ten = 1;
  for (int digits = 1; digits <= 19; ++digits) {
    for (long long n : {ten - 1, ten, ten + 1, 2 * ten - 1, 5 * ten + 3}) {
      numbers.push_back(n);
      numbers.push_back(-n);
    }
    if (digits < 19) ten *= 10;  // 10^18 is the last power below INT64_MAX
  }
  for (long long n : numbers) {
    std::string expected = "<" + std::to_string(n) + ">";
    EXPECT_EQ(formatted<kBracketed>(n), expected);
    // A label's number (never negative) with its digits made ahead, kept
    // and filled in later.
    if (n >= 0) {
      EXPECT_EQ(formatted<kBracketed>(decimalOf(n)), expected);
      EXPECT_EQ(valueOf(decimalOf(n)), n);
    }
  }
}

// Padded texts of every short length are filled as one move; the bytes
// after them must not show, and a line feed among them still gets its CR.
constexpr Template kPaddedProbe = "<%s>%d";

TEST(Format, FillsPaddedTextsOfEveryLength) {
  std::string buffer = "abcdefghijklmnopqrstuvwxyz" + std::string(16, '#');
  for (size_t n = 0; n <= 18; ++n) {
    std::string_view text(buffer.data(), n);
    EXPECT_EQ(formatted<kPaddedProbe>(PaddedText(text), 7), "<" + buffer.substr(0, n) + ">7") << n;
    // A part of one line, filled in without a look for line feeds.
    EXPECT_EQ(formatted<kPaddedProbe>(LineField(text), 7), "<" + buffer.substr(0, n) + ">7") << n;
    // One whose start is readable when empty, filled in with no test for it.
    EXPECT_EQ(formatted<kPaddedProbe>(PlacedField(LineField(text)), 7),
              "<" + buffer.substr(0, n) + ">7")
        << n;
  }
  std::string withLineFeed = "ab\ncd" + std::string(16, '\n');
  EXPECT_EQ(formatted<kPaddedProbe>(PaddedText(std::string_view(withLineFeed.data(), 5)), 7),
            "<ab\r\ncd>7");
}

constexpr Template kLabel = "%s_f%d:\n";
constexpr Template kEcho = ";%s";
constexpr Template kProgress = "\r%d";
constexpr Template kPercent = "100%";
constexpr Template kTwoRuns = "%s and %s";

TEST(Format, FormatsOnlyTheTemplate) {
  EXPECT_EQ(formatted<kLabel>(std::string_view("  "), 12), "  _f12:\r\n");
  // Inserted text is copied as it is, conversions and all.
  EXPECT_EQ(formatted<kEcho>(std::string_view("mov ax,%d %s 100%\n")), ";mov ax,%d %s 100%\r\n");
  EXPECT_EQ(formatted<kProgress>(-32768), "\r-32768");
  EXPECT_EQ(formatted<kProgress>(9000000000LL), "\r9000000000");
  EXPECT_EQ(formatted<kPercent>(), "100%");
  std::string longText(3000, 'x');
  EXPECT_EQ(formatted<kTwoRuns>(std::string_view(longText), std::string_view("\n")),
            longText + " and \r\n");
}

}  // namespace
