// The text normaliser: each mask bit, the order in which combined bits apply, the bytes that are
// neither letters nor digits, and the sized form's refusal of a target that is too small.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/data/rec_codes.h"
#include "engine/index/rec_index_codes.h"
#include "objdb/rec_record_ops.h"

namespace {

std::string normalized(const std::string& source, int mask) {
  std::vector<char> target(source.size() + 1, '#');
  EXPECT_EQ(rec_normalize_text(target.data(), source.c_str(), mask), 0);
  return std::string(target.data());
}

TEST(NormalizeText, EachBitAndTheirOrder) {
  struct {
    const char* source;
    int mask;
    const char* expected;
  } cases[] = {
      {"  a b  ", 17, "ab"},             // drop blanks, then trailing blanks: none left
      {"  a b  ", 32, " a b "},          // runs of blanks shortened to one
      {"  a b  ", 0, "  a b  "},         // a plain copy
      {"a b  c", 1, "abc"},
      {"a1 b2!-", 2, "a b"},             // letters and blanks
      {"a1 b2!-", 4, "1 2"},             // digits and blanks
      {"a1 b2", 6, " "},                 // letters, then of those digits: the blank is left
      {"  ab  ", 8, "ab  "},
      {"  ab  ", 16, "  ab"},
      {"  ab  ", 24, "ab"},
      {"   ", 8, ""},                    // only blanks: all of them are leading
      {"x  y   z", 32, "x y z"},
      {"1 -- 2", 36, "1 2"},             // digits first, then the runs the drops made
      {"  a  b  ", 56, "a b"},           // 8 + 16 + 32
      {"abZ9", 64, "ABZ9"},
      {"ABz9", 128, "abz9"},
      {"aB", 192, "ab"},                 // upper then lower case: lower wins
      {"\xe9t\xc9", 64, "\xe9T\xc9"},    // bytes outside A-Z and a-z keep their case
      {"\xe9t\xc9 1", 2, "t "},          // and are no letters
      {"", 255, ""},
      {"a B", 256 + 64, "A B"},          // bits above the eighth are not part of the mask
  };
  for (const auto& c : cases) {
    EXPECT_EQ(normalized(c.source, c.mask), c.expected)
        << '"' << c.source << "\" mask " << c.mask;
  }
}

TEST(NormalizeText, WorksInPlace) {
  char text[] = "  Hello   World  ";
  ASSERT_EQ(rec_normalize_text(text, text, 8 + 16 + 32 + 128), 0);
  EXPECT_STREQ(text, "hello world");
}

TEST(NormalizeText, SizedFormRefusesASourceThatDoesNotFit) {
  char target[6] = "zzzzz";
  EXPECT_EQ(rec_normalize_text_n(target, 6, "abcdef", 1), REC_E_TEXT_TARGET_TOO_SMALL);
  EXPECT_STREQ(target, "zzzzz");  // nothing written
  EXPECT_EQ(rec_normalize_text_n(target, 6, "a b c", 1), 0);
  EXPECT_STREQ(target, "abc");
  EXPECT_EQ(rec_normalize_text_n(target, 0, "", 0), REC_E_TEXT_TARGET_TOO_SMALL);
  EXPECT_EQ(rec_normalize_text_n(target, -1, "a", 0), REC_E_TEXT_TARGET_TOO_SMALL);
  EXPECT_EQ(rec_normalize_text(nullptr, "a", 0), REC_E_NULL_ARGUMENT);
  EXPECT_EQ(rec_normalize_text(target, nullptr, 0), REC_E_NULL_ARGUMENT);
}

}  // namespace
