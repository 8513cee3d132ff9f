// Number text: what convert_todouble accepts and refuses, the shortest round-trip text of
// compiler_float_to_string with the double passed in two halves, and independence from a
// locale whose decimal separator is a comma.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "support/scratch_dir.h"
#include "util32.h"

namespace {

// Splits a double into the two halves the function takes. memcpy reads the bits without breaking
// the aliasing rules, the cast keeps the lower 32 bits and the shift gives the upper ones.
int float_to_string(double value, char* buffer) {
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return compiler_float_to_string(static_cast<uint32_t>(bits), static_cast<uint32_t>(bits >> 32),
                                  buffer);
}

TEST(ConvertToDouble, AcceptsDecimalNumbers) {
  // The accepted forms include spaces and tabs around the number, a leading plus, leading zeros,
  // and a point with digits on just one side.
  const struct {
    const char* text;
    double value;
  } cases[] = {
      {"0", 0.0},          {"12.5", 12.5},         {" -3 ", -3.0},
      {"\t+4.25\t", 4.25}, {"1e3", 1000.0},        {"1E-2", 0.01},
      {"5.", 5.0},         {".5", 0.5},            {"007", 7.0},
      {"-1.5e+10", -1.5e10}, {"123456789012345678901234567890", 1.2345678901234568e29},
      {"0.1", 0.1},        {"1.7976931348623157e308", 1.7976931348623157e308},
  };
  for (const auto& c : cases) {
    double value = -999.0;
    EXPECT_EQ(convert_todouble(c.text, &value), UTIL32_OK) << '"' << c.text << '"';
    // Exact comparison is intended: the text must give the same double as the compiler's literal,
    // without a tolerance.
    EXPECT_EQ(value, c.value) << '"' << c.text << '"';
  }
  double negative_zero = 1.0;
  ASSERT_EQ(convert_todouble("-0", &negative_zero), UTIL32_OK);
  // -0.0 == 0.0 is true, so only signbit shows that the minus sign was kept.
  EXPECT_TRUE(negative_zero == 0.0 && std::signbit(negative_zero));
}

TEST(ConvertToDouble, RefusesEverythingElseAndKeepsTheValue) {
  // Newlines are refused although spaces and tabs around a number are accepted. Numbers beyond the
  // range of a double, such as 1e999, are refused too and do not become infinity.
  const char* cases[] = {
      "",      " ",     "12.5 m", "1,5",   "inf",   "-inf",  "nan",   "infinity", "0x10",
      "1e",    "e5",    ".",      "+",     "-",     "1.2.3", "1 2",   "--1",      "+-1",
      "1e+",   "1e2.5", "5\n",    "\n5",   "1e999", "-1e999", "½",    "1_000",    "12a",
  };
  for (const char* text : cases) {
    double value = 42.0;
    EXPECT_EQ(convert_todouble(text, &value), UTIL32_E_NOT_A_NUMBER) << '"' << text << '"';
    // A refused text leaves the output untouched, so a caller may set a default first and keep it
    // on failure.
    EXPECT_EQ(value, 42.0) << '"' << text << '"';
  }
  double value = 0;
  EXPECT_EQ(convert_todouble(nullptr, &value), UTIL32_E_NULL_ARGUMENT);
  EXPECT_EQ(convert_todouble("1", nullptr), UTIL32_E_NULL_ARGUMENT);
}

TEST(FloatToString, WritesTheShortestText) {
  // Whole numbers get no ".0", and large exponents carry a plus sign. Infinity is written as
  // "inf", which convert_todouble refuses, so the round trip holds for finite values only.
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {12.5, "12.5"}, {0.1, "0.1"},     {100.0, "100"},   {-0.001, "-0.001"},
      {1e21, "1e+21"}, {0.0, "0"},      {-0.0, "-0"},     {1.0 / 3.0, "0.3333333333333333"},
      {std::numeric_limits<double>::infinity(), "inf"},
  };
  for (const auto& c : cases) {
    char buffer[UTIL32_FLOAT_TEXT_SIZE];
    ASSERT_EQ(float_to_string(c.value, buffer), UTIL32_OK);
    EXPECT_STREQ(buffer, c.text);
  }
  EXPECT_EQ(compiler_float_to_string(0, 0, nullptr), UTIL32_E_NULL_ARGUMENT);
}

// The halves are low first: 1.0 is 0x3FF00000_00000000, so (0, 0x3FF00000) is 1.0, and the
// swapped order would be a tiny denormal.
TEST(FloatToString, TakesTheLowHalfFirst) {
  char buffer[UTIL32_FLOAT_TEXT_SIZE];
  ASSERT_EQ(compiler_float_to_string(0u, 0x3FF00000u, buffer), UTIL32_OK);
  EXPECT_STREQ(buffer, "1");
  // The two halves of the double nearest to pi, both non-zero, so swapping them would change the
  // text.
  ASSERT_EQ(compiler_float_to_string(0x54442D18u, 0x400921FBu, buffer), UTIL32_OK);
  EXPECT_STREQ(buffer, "3.141592653589793");
}

TEST(FloatToString, TextReadsBackToTheSameBitsWithinTheBuffer) {
  // Covers the extremes: the largest double, the smallest denormal and the smallest normal one
  // with a minus sign. 9007199254740993 is 2^53 + 1, which no double can hold, so the literal is
  // already rounded to 9007199254740992 before the call.
  const double values[] = {
      0.1,     -2.5e-300, 1.7976931348623157e308, 4.9406564584124654e-324,
      123456789.123456789, -2.2250738585072014e-308, 9007199254740993.0, 6.02214076e23,
  };
  for (double value : values) {
    // Twice the documented size and filled with 'X', so a write past the limit changes the second
    // half and is caught below.
    char buffer[2 * UTIL32_FLOAT_TEXT_SIZE];
    std::memset(buffer, 'X', sizeof buffer);
    ASSERT_EQ(float_to_string(value, buffer), UTIL32_OK);
    for (size_t i = UTIL32_FLOAT_TEXT_SIZE; i < sizeof buffer; ++i) {
      ASSERT_EQ(buffer[i], 'X') << "wrote past the documented size for " << buffer;
    }
    double back = 0;
    ASSERT_EQ(convert_todouble(buffer, &back), UTIL32_OK) << buffer;
    // Compares the bits, which is stricter than ==, since that would accept a zero of the other
    // sign.
    EXPECT_EQ(std::memcmp(&back, &value, sizeof value), 0) << buffer;
  }
}

TEST(FloatToString, BoundedFormRefusesASmallBuffer) {
  // "12.5" needs 5 bytes with its terminator and fits in 8, while "0.3333333333333333" needs 19.
  char buffer[8];
  EXPECT_EQ(compiler_double_to_string(12.5, buffer, sizeof buffer), UTIL32_OK);
  EXPECT_STREQ(buffer, "12.5");
  EXPECT_EQ(compiler_double_to_string(0.3333333333333333, buffer, sizeof buffer),
            UTIL32_E_TOO_LONG);
  // A refused number leaves an empty string and not cut-off digits, which would read as another
  // number.
  EXPECT_STREQ(buffer, "");
  // With size 0 there is no room even for the terminator, so "1" is too long as well.
  EXPECT_EQ(compiler_double_to_string(1.0, buffer, 0), UTIL32_E_TOO_LONG);
}

// Sets a locale whose decimal separator is a comma: an installed one, or one built for the test
// with localedef into the scratch directory. Returns false when neither is possible.
bool set_comma_locale(const std::string& dir) {
  const char* installed[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8",
                             "de_DE", "nl_NL.UTF-8", "it_IT.UTF-8"};
  for (const char* name : installed) {
    // Checks the separator as well as the name, because only a comma in effect makes the test
    // meaningful.
    if (std::setlocale(LC_ALL, name) != nullptr &&
        std::strcmp(std::localeconv()->decimal_point, ",") == 0) {
      return true;
    }
  }
  std::string command = "localedef -i de_DE -f UTF-8 '" + dir + "/de_DE.UTF-8' >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0) return false;
  // glibc looks for locales in the directory named by LOCPATH, so it must be set before setlocale
  // can find the one just built.
  setenv("LOCPATH", dir.c_str(), 1);
  bool ok = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr &&
            std::strcmp(std::localeconv()->decimal_point, ",") == 0;
  if (!ok) std::setlocale(LC_ALL, "C");
  return ok;
}

TEST(Numbers, CommaLocaleChangesNothing) {
  // Must live until the end of the test, because the locale may have been built inside this
  // directory.
  scratch_dir scratch{"util32"};
  if (!set_comma_locale(scratch.str())) {
    GTEST_SKIP() << "no locale with a decimal comma is installed and localedef could not build "
                    "one; the conversions call no locale-dependent function";
  }
  double value = 0;
  EXPECT_EQ(convert_todouble("1.5", &value), UTIL32_OK);
  EXPECT_EQ(value, 1.5);
  // Even now the comma is no decimal separator: the accepted syntax is fixed and does not follow
  // the locale.
  EXPECT_EQ(convert_todouble("1,5", &value), UTIL32_E_NOT_A_NUMBER);
  char buffer[UTIL32_FLOAT_TEXT_SIZE];
  ASSERT_EQ(float_to_string(-2.25, buffer), UTIL32_OK);
  EXPECT_STREQ(buffer, "-2.25");
  // The locale and LOCPATH belong to the whole process, so both are reset for the tests that run
  // afterwards.
  std::setlocale(LC_ALL, "C");
  unsetenv("LOCPATH");
}

}  // namespace
