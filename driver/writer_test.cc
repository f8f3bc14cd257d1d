#include "driver/writer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

namespace {

std::string written(void (*write)(Sink&)) {
  Sink sink;
  write(sink);
  std::string text(sinkText(sink));
  releaseSink(sink);
  return text;
}

TEST(Writer, PutsCarriageReturnBeforeEveryLineFeed) {
  EXPECT_EQ(written([](Sink& s) { writeText(s, "a\nb\n"); }), "a\r\nb\r\n");
  EXPECT_EQ(written([](Sink& s) { writeText(s, "\n\r"); }), "\r\n\r");
  EXPECT_EQ(written([](Sink& s) { writeText(s, "\r             \r"); }), "\r             \r");
  EXPECT_EQ(written([](Sink& s) { writeText(s, "no end"); }), "no end");
  EXPECT_EQ(written([](Sink& s) { writeText(s, std::string_view("\0\n", 2)); }),
            std::string("\0\r\n", 3));
}

TEST(Writer, WritesNumbersInPlainDecimal) {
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
    Sink sink;
    writeFormatted(sink, "<%d>", {n});
    EXPECT_EQ(sinkText(sink), "<" + std::to_string(n) + ">") << n;
    releaseSink(sink);
  }
}

// Padded texts of every short length are filled as one move, through a
// template made at compile time; the bytes after them must not show, and a
// line feed among them still gets its CR.
constexpr Template kPaddedProbe = "<%s>%d";

std::string filled(PaddedText text) {
  Sink sink;
  resetSink(sink);  // room for the template: the fill is done in place
  writeFormatted<kPaddedProbe>(sink, text, 7);
  std::string out(sinkText(sink));
  releaseSink(sink);
  return out;
}

TEST(Writer, FillsPaddedTextsOfEveryLength) {
  std::string buffer = "abcdefghijklmnopqrstuvwxyz" + std::string(16, '#');
  for (size_t n = 0; n <= 18; ++n)
    EXPECT_EQ(filled(PaddedText(std::string_view(buffer.data(), n))),
              "<" + buffer.substr(0, n) + ">7")
        << n;
  std::string withLineFeed = "ab\ncd" + std::string(16, '\n');
  EXPECT_EQ(filled(PaddedText(std::string_view(withLineFeed.data(), 5))), "<ab\r\ncd>7");
}

TEST(Writer, FormatsOnlyTheTemplate) {
  EXPECT_EQ(written([](Sink& s) { writeFormatted(s, "%s_f%d:\n", {"  ", 12}); }), "  _f12:\r\n");
  // Inserted text is copied as it is, conversions and all.
  EXPECT_EQ(written([](Sink& s) { writeFormatted(s, ";%s", {"mov ax,%d %s 100%\n"}); }),
            ";mov ax,%d %s 100%\r\n");
  EXPECT_EQ(written([](Sink& s) { writeFormatted(s, "\r%d", {-32768}); }), "\r-32768");
  EXPECT_EQ(written([](Sink& s) { writeFormatted(s, "%d", {0}); }), "0");
  EXPECT_EQ(written([](Sink& s) { writeFormatted(s, "%d", {9000000000LL}); }), "9000000000");
  EXPECT_EQ(written([](Sink& s) { writeFormatted(s, "100%", {}); }), "100%");
}

}  // namespace
