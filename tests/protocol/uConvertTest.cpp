/*
 * Checks the text conversions: TextToReal and ParseReal reading decimals, RealToText writing them,
 * CutDecimals trimming fraction digits, and the integer, bool and colour converters. The decimal
 * separator is global state set through SetDecimalSeparator. The parameterised suites set it to
 * '.' or ',' in SetUp and put '.' back in TearDown, so the plain tests after them see '.' unless
 * they set a separator themselves. Tables are written with '.'. local() turns that into the
 * separator under test for the writers and CutDecimals, while the readers get their texts
 * unchanged and must accept either point.
 */
#include "protocol/uConvert.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

// Runs each test under both separators the program may take from the system.
class SeparatorTest : public ::testing::TestWithParam<char> {
 protected:
  void SetUp() override { SetDecimalSeparator(GetParam()); }
  // '.' is set back so the separator under test does not carry over into the next test.
  void TearDown() override { SetDecimalSeparator('.'); }
  // Writes '.' of a table entry as the separator under test.
  static std::string local(std::string_view text) {
    std::string s(text);
    for (char& c : s)
      if (c == '.') c = GetParam();
    return s;
  }
};

using TextToRealSep = SeparatorTest;
using RealToTextSep = SeparatorTest;
using CutDecimalsSep = SeparatorTest;

}  // namespace

// Both readers take ',' or '.' as the point, whichever separator is set.
TEST_P(TextToRealSep, readsDecimalNumbersWithEitherPoint) {
  struct Case {
    std::string_view text;
    double want;
  };
  // "9007199254740993" is 2^53 + 1, which no double holds, so the nearest even value 2^53 is
  // expected; "1e-400" underflows to 0 and still counts as read.
  constexpr Case kCases[] = {
      {"12", 12},        {"12,3", 12.3},     {"12.3", 12.3},    {"-12,5", -12.5},  {"+7", 7},
      {" 1,5 ", 1.5},    {"\t2\t", 2},       {"1E3", 1000},     {"1,5e-3", 0.0015}, {"1.5E+3", 1500},
      {".5", 0.5},       {"5.", 5},          {"0", 0},          {"-0", 0},         {"007", 7},
      {"1e-400", 0},     {"4.9e-324", 4.9e-324}, {"1.79769313486231e308", 1.79769313486231e308},
      {"0.1", 0.1},      {"123456789012345678901234567890", 123456789012345678901234567890.0},
      // Beyond what the short path reads exactly: 2^53 + 1, large exponents.
      {"9007199254740993", 9007199254740992.0}, {"1e23", 1e23}, {"0,1e-30", 1e-31},
      {"-0,000000000000000000000000000000000012345", -1.2345e-35}, {"  1,0000000000000000000001  ", 1},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    bool ok = false;
    EXPECT_EQ(TextToReal(c.text, ok), c.want);
    EXPECT_TRUE(ok);
    double v = -1;
    // ParseReal reports success by its return value and must yield the same number as TextToReal.
    EXPECT_TRUE(ParseReal(c.text, v));
    EXPECT_EQ(v, c.want);
  }
}

// Anything beyond the largest double fails, e.g. "1e309" or "1.79769313486232e308", though
// underflow is accepted; mixed or repeated points, spaces inside and words fail too.
TEST_P(TextToRealSep, refusesWhatIsNotAnOrdinaryNumber) {
  constexpr std::string_view kCases[] = {
      "",      " ",     "abc",   "1,2,3", "1.2.3", "1,2.3", "1e",     "1e+",    "e5",
      ".",     "+",     "-",     "+-1",   "- 1",   "1 2",   "12abc",  "inf",    "-inf",
      "INF",   "nan",   "NaN",   "infinity", "0x1p3", "0x10", "1e309", "-1e309", "1.79769313486232e308",
      "1_000", "1'000", "1e5.5", "$10",   "1,5 e3", "1f",
  };
  for (auto text : kCases) {
    SCOPED_TRACE(text);
    bool ok = true;
    // On failure TextToReal returns 0 with ok set to false.
    EXPECT_EQ(TextToReal(text, ok), 0);
    EXPECT_FALSE(ok);
    double v = 42;
    EXPECT_FALSE(ParseReal(text, v));
    EXPECT_EQ(v, 42) << "a failed read must leave the value alone";
  }
}

TEST_P(TextToRealSep, readsTextsLongerThanAMessage) {
  for (const char* point : {",", "."}) {
    // 300 zeros after the point put the 1 at the 301st decimal place, 1E-301, and E301 scales it
    // back to 1.
    const std::string longZeros = std::string("0") + point + std::string(300, '0') + "1E301";
    SCOPED_TRACE(point);
    bool ok = false;
    EXPECT_DOUBLE_EQ(TextToReal(longZeros, ok), 1.0);
    EXPECT_TRUE(ok);
  }
}

TEST_P(RealToTextSep, writesShortestFormWithCapitalExponent) {
  struct Case {
    double value;
    std::string_view want;  // '.' stands for the separator
  };
  const Case kCases[] = {
      {0, "0"},
      {-0.0, "0"},
      {12, "12"},
      {12.3, "12.3"},
      {-12.5, "-12.5"},
      {0.1 + 0.2, "0.3"},
      {0.0001, "0.0001"},
      {0.00015, "0.00015"},
      {1.5e-5, "1.5E-5"},
      {1e15, "1E15"},
      {999999999999999, "999999999999999"},
      {-2.5e20, "-2.5E20"},
      {1e100, "1E100"},
      {1.234567890123456789, "1.23456789012346"},
      {4.9e-324, "4.94065645841247E-324"},
      {std::numeric_limits<double>::max(), "1.79769313486231E308"},
      {-std::numeric_limits<double>::max(), "-1.79769313486231E308"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.want);
    bool ok = false;
    EXPECT_EQ(RealToText(c.value, ok), local(c.want));
    EXPECT_TRUE(ok);
  }
}

TEST_P(RealToTextSep, readsBackWhatItWrites) {
  const double kValues[] = {12.3, -0.001, 1.5e-5, 6.02214076e23, std::numeric_limits<double>::max(),
                            std::numeric_limits<double>::denorm_min(), 1.0 / 3.0};
  for (double v : kValues) {
    bool ok = false;
    const std::string text = RealToText(v, ok);
    SCOPED_TRACE(text);
    bool back = false;
    // The tolerance is relative, 1e-14 of the value, since 15 digits may not give back the exact
    // double, e.g. for 1/3.
    EXPECT_NEAR(TextToReal(text, back), v, std::abs(v) * 1e-14);
    EXPECT_TRUE(back);
  }
}

// Not parameterised, since these texts hold no separator; a text is returned while ok is false.
TEST(RealToText, marksNaNAndInfinitiesAsFailures) {
  struct Case {
    double value;
    std::string_view want;
  };
  const Case kCases[] = {{std::numeric_limits<double>::quiet_NaN(), "NaN"},
                         {std::numeric_limits<double>::infinity(), "INF"},
                         {-std::numeric_limits<double>::infinity(), "-INF"}};
  for (const auto& c : kCases) {
    bool ok = true;
    EXPECT_EQ(RealToText(c.value, ok), c.want);
    EXPECT_FALSE(ok);
  }
}

// Digits beyond n are cut, not rounded: "0.999" with 1 gives "0.9", "-1.25" gives "-1.2"; pad adds
// zeros up to n, so "12" with 2 gives "12.00"; a negative n acts like 0.
TEST_P(CutDecimalsSep, truncatesAndPadsFractionDigits) {
  struct Case {
    std::string_view text;
    int n;
    bool pad;
    std::string_view want;
  };
  constexpr Case kCases[] = {
      {"12.3456", 2, false, "12.34"}, {"12.3456", 0, false, "12"},  {"12.5", 3, true, "12.500"},
      {"12", 2, true, "12.00"},       {"12", 0, true, "12"},        {"0.999", 1, false, "0.9"},
      {"12", 2, false, "12"},         {"12.5", 3, false, "12.5"},   {"12.50", 2, true, "12.50"},
      {"-1.25", 1, true, "-1.2"},     {"1.5E-5", 2, false, "1.5E"}, {"1.5E-5", 0, false, "1"},
      {"", 2, true, ".00"},           {"12.3", -1, false, "12"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.text << " " << c.n << " " << c.pad);
    EXPECT_EQ(CutDecimals(local(c.text), c.n, c.pad), local(c.want));
  }
}

// Each suite runs once per separator.
INSTANTIATE_TEST_SUITE_P(Separators, TextToRealSep, ::testing::Values('.', ','));
INSTANTIATE_TEST_SUITE_P(Separators, RealToTextSep, ::testing::Values('.', ','));
INSTANTIATE_TEST_SUITE_P(Separators, CutDecimalsSep, ::testing::Values('.', ','));

// With ',' set, a text holding '.' is cut at its own '.', while padding a text with no point adds
// the set ','.
TEST(CutDecimals, keepsTheTextsOwnSeparator) {
  SetDecimalSeparator(',');
  EXPECT_EQ(CutDecimals("1.25", 1, false), "1.2");
  EXPECT_EQ(CutDecimals("1", 1, true), "1,0");
  SetDecimalSeparator('.');
}

// Only the digits 0 to 9 count; 2147483647 is the largest accepted, and any sign, space or other
// character fails.
TEST(DigitsToInt, acceptsOnlyPlainDigitsWithin32Bits) {
  struct Case {
    std::string_view text;
    bool ok;
    int32_t want;
  };
  constexpr Case kCases[] = {
      {"007", true, 7},       {"0", true, 0},       {"2147483647", true, 2147483647},
      {"2147483648", false, 0}, {"99999999999", false, 0}, {"", false, 0},
      {" 5", false, 0},       {"+5", false, 0},     {"-5", false, 0},
      {"5a", false, 0},       {"5 ", false, 0},     {"$10", false, 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    // ok starts as the opposite of the expected result, so the check shows the function wrote it.
    bool ok = !c.ok;
    EXPECT_EQ(DigitsToInt(c.text, ok), c.want);
    EXPECT_EQ(ok, c.ok);
  }
}

// After "$" the hex digits may be either case; leading zeros don't count toward 32 bits, so
// "$00000000FF" is 255 while "$0100000000" needs 33 bits and fails. Values above $7FFFFFFF return
// as their 32-bit pattern, "$FFFFFFFF" as -1; no sign may precede "$".
TEST(TextToInt, readsSignedDecimalAndDollarHex) {
  struct Case {
    std::string_view text;
    bool ok;
    int32_t want;
  };
  constexpr Case kCases[] = {
      {"42", true, 42},
      {"+42", true, 42},
      {"-42", true, -42},
      {"-2147483648", true, INT32_MIN},
      {"2147483647", true, INT32_MAX},
      {"2147483648", false, 0},
      {"-2147483649", false, 0},
      {"$FF", true, 255},
      {"$ff", true, 255},
      {"$000000FF", true, 255},
      {"$FFFFFFFF", true, -1},
      {"$80000000", true, INT32_MIN},
      {"$100000000", false, 0},
      {"$00000000FF", true, 255},
      {"$0000000000", true, 0},
      {"$000FFFFFFFF", true, -1},
      {"$0100000000", false, 0},
      {"$00000000G", false, 0},
      {"$", false, 0},
      {"$G1", false, 0},
      {"-$10", false, 0},
      {"+-5", false, 0},
      {"-+5", false, 0},
      {"", false, 0},
      {"-", false, 0},
      {" 5", false, 0},
      {"5 ", false, 0},
      {"1.0", false, 0},
      {"0x10", false, 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    bool ok = !c.ok;
    EXPECT_EQ(TextToInt(c.text, ok), c.want);
    EXPECT_EQ(ok, c.ok);
  }
}

// Only the start of the text counts, so "trueish" reads true; case matters and a leading space
// fails.
TEST(TextToBool, readsPrefixesAndMindsCase) {
  struct Case {
    std::string_view text;
    bool ok;
    bool want;
  };
  constexpr Case kCases[] = {{"true", true, true},   {"trueish", true, true}, {"false", true, false},
                             {"falsey", true, false}, {"True", false, false}, {"FALSE", false, false},
                             {"", false, false},      {"tru", false, false},  {" true", false, false}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    bool ok = !c.ok;
    EXPECT_EQ(TextToBool(c.text, ok), c.want);
    EXPECT_EQ(ok, c.ok);
  }
  EXPECT_EQ(BoolToText(true), "true");
  EXPECT_EQ(BoolToText(false), "false");
}

TEST(ColorToText, writesDollarAndEightUpperHexDigits) {
  EXPECT_EQ(ColorToText(255), "$000000FF");
  EXPECT_EQ(ColorToText(0), "$00000000");
  EXPECT_EQ(ColorToText(0x00E1DEC4), "$00E1DEC4");
  EXPECT_EQ(ColorToText(0xFFFFFFFFu), "$FFFFFFFF");
  bool ok = false;
  // The cast is needed because TextToInt returns a signed value, negative for colours above
  // $7FFFFFFF.
  EXPECT_EQ(static_cast<uint32_t>(TextToInt(ColorToText(0xC0C0C0), ok)), 0xC0C0C0u);
  EXPECT_TRUE(ok);
}
