#include "framework/text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "framework/exceptions.h"

namespace {

TEST(Val, ReadsTheLeadingDecimalNumber) {
  struct Case {
    std::string text;
    double expected;
  };
  const std::string zeros(400, '0');
  const Case cases[] = {
      {"1920", 1920},
      {"  1080", 1080},
      {"\t-5", -5},
      {"+7", 7},
      {"1920.7", 1920.7},
      {"1e3", 1000},
      {"2.5E-1", 0.25},
      {"12e", 12},
      {"12e+", 12},
      {"800\r", 800},
      {"1,5", 1},
      {".5", 0.5},
      {"5.", 5},
      {"", 0},
      {"   ", 0},
      {"abc", 0},
      {"-", 0},
      {".", 0},
      {"x12", 0},
      {"1e-400", 0},
      // Written with more digits than a double holds, yet in its range or
      // below it: tiny numbers are 0, never infinity.
      {"0." + zeros + "1", 0},
      {"-0." + zeros + "1", 0},
      {"0." + zeros + "1e5", 0},
      {"0." + zeros + "1e400", 0.1},
      {"1" + zeros + "e-400", 1},
      {"0" + zeros + "12", 12},
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(fw::Val(c.text), c.expected) << '"' << c.text << '"';
  const std::string huge[] = {"1e400", "1" + zeros, "0." + zeros + "1e800", "1e99999999999999999999"};
  for (const std::string& text : huge) {
    EXPECT_EQ(fw::Val(text), std::numeric_limits<double>::infinity()) << text;
    EXPECT_EQ(fw::Val("-" + text), -std::numeric_limits<double>::infinity()) << text;
  }
}

TEST(RuntimeCvtReal64ToSInt32, RoundsHalvesAwayFromZeroAndSaturates) {
  struct Case {
    double value;
    int32_t expected;
  };
  const Case cases[] = {
      {1919.9999999999998, 1920},
      {1920.7, 1921},
      {2.5, 3},
      {-2.5, -3},
      {-0.4, 0},
      {std::nan(""), 0},
      {1e300, std::numeric_limits<int32_t>::max()},
      {-1e300, std::numeric_limits<int32_t>::min()},
      {std::numeric_limits<double>::infinity(), std::numeric_limits<int32_t>::max()},
      {2147483647.4, 2147483647},
  };
  for (const Case& c : cases) EXPECT_EQ(fw::RuntimeCvtReal64ToSInt32(c.value), c.expected) << c.value;
}

TEST(NthField, CountsFromOneAndGivesEmptyPastTheEnd) {
  EXPECT_EQ(fw::NthField("1920\n1080\n1000\n", "\n", 1), "1920");
  EXPECT_EQ(fw::NthField("1920\n1080\n1000\n", "\n", 3), "1000");
  EXPECT_EQ(fw::NthField("1920\n1080\n1000\n", "\n", 4), "");
  EXPECT_EQ(fw::NthField("1024\n768", "\n", 3), "");
  EXPECT_EQ(fw::NthField("a\r\nb", "\n", 1), "a\r");
  EXPECT_EQ(fw::NthField("a::b::c", "::", 2), "b");
  EXPECT_EQ(fw::NthField("abc", "\n", 0), "");
  EXPECT_EQ(fw::NthField("", "\n", 1), "");
}

TEST(StrAndChr, GivePlainText) {
  EXPECT_EQ(fw::Str(1920, ""), "1920");
  EXPECT_EQ(fw::Str(-5, ""), "-5");
  EXPECT_EQ(fw::Str(std::numeric_limits<int32_t>::min(), ""), "-2147483648");
  EXPECT_THROW(fw::Str(1, "#,###"), fw::UnsupportedOperationException);
  EXPECT_EQ(fw::Chr(34), "\"");
  EXPECT_EQ(fw::Chr(0xE9), "\xC3\xA9");
  EXPECT_EQ(fw::Chr(0x1F600), "\xF0\x9F\x98\x80");
  EXPECT_EQ(fw::Chr(-1), "");
  EXPECT_EQ(fw::EndOfLine(), "\n");
}

}  // namespace
