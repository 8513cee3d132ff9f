// Text services: the empty-value marker, trimming blanks, and the ASCII lower-case copy.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "util32.h"

namespace {

// Runs each text service on literal inputs and compares both the status code and the text left
// behind. Trimming works in place on the caller's array, while lower-casing writes to a buffer the
// caller supplies, with its size passed only to the bounded copy. Null arguments are expected to
// come back as a status code.
TEST(NoValue, OnlyTheEmptyTextAndNullAreTheMarker) {
  EXPECT_NE(str_no_value(""), 0);
  EXPECT_NE(str_no_value(nullptr), 0);
  const char* values[] = {" ", "0", "\n", "x"};
  for (const char* text : values) EXPECT_EQ(str_no_value(text), 0) << '"' << text << '"';
}

TEST(Trim, RemovesSpacesAndTabsAtBothEndsOnly) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"  colour ", "colour"},
      {"\t red \t", "red"},
      {" two  words ", "two  words"},
      {"   ", ""},
      {"", ""},
      {"none", "none"},
      {"a\n", "a\n"},          // newlines separate list elements: kept
      {" \nb\n ", "\nb\n"},
  };
  for (const auto& c : cases) {
    // The trim edits its argument, and string literals must not be written to, so each case is
    // copied into a writable array.
    char text[64];
    std::strcpy(text, c.in);
    EXPECT_EQ(text_remove_initial_and_trailing_blanks(text), UTIL32_OK);
    EXPECT_STREQ(text, c.out) << '"' << c.in << '"';
  }
  EXPECT_EQ(text_remove_initial_and_trailing_blanks(nullptr), UTIL32_E_NULL_ARGUMENT);
}

TEST(Lower, LowersAsciiLettersOnly) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"TYPE", "type"},
      {"Type:", "type:"},
      {"MiXeD 123 _-[]@", "mixed 123 _-[]@"},
      {"\xC3\x84rger", "\xC3\x84rger"},  // bytes beyond ASCII stay as they are
      {"", ""},
  };
  for (const auto& c : cases) {
    char buffer[64];
    // With no zero byte left in the buffer, the comparison holds only if the call writes its own
    // terminator, even for the empty input.
    std::memset(buffer, 'X', sizeof buffer);
    EXPECT_EQ(text_to_lower_new(c.in, buffer), UTIL32_OK);
    EXPECT_STREQ(buffer, c.out);
  }
  char in_place[] = "ABC";
  EXPECT_EQ(text_to_lower_new(in_place, in_place), UTIL32_OK);
  EXPECT_STREQ(in_place, "abc");
  char buffer[4];
  EXPECT_EQ(text_to_lower_new(nullptr, buffer), UTIL32_E_NULL_ARGUMENT);
  EXPECT_EQ(text_to_lower_new("A", nullptr), UTIL32_E_NULL_ARGUMENT);
}

TEST(Lower, BoundedCopyRefusesWhatDoesNotFit) {
  char buffer[8];
  std::memset(buffer, 'X', sizeof buffer);
  EXPECT_EQ(text_to_lower_copy("ABCDEFG", buffer, sizeof buffer), UTIL32_OK);  // 7 + 1 fits
  EXPECT_STREQ(buffer, "abcdefg");
  // Eight letters and the terminator need 9 bytes, one more than the buffer has. The refused call
  // must also replace the abcdefg left from before with an empty text.
  EXPECT_EQ(text_to_lower_copy("ABCDEFGH", buffer, sizeof buffer), UTIL32_E_TOO_LONG);
  EXPECT_STREQ(buffer, "");
  EXPECT_EQ(text_to_lower_copy("A", buffer, 0), UTIL32_E_TOO_LONG);
}

}  // namespace
