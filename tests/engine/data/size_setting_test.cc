// Cache and buffer sizes read from the environment: a whole number of KiB within the limit, or
// the default; the bulk buffer is never smaller than the longest record.
#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/data/rec_bulk_buffer.h"
#include "engine/data/rec_size_setting.h"

namespace {

constexpr const char* VARIABLE = "OBJDB_TEST_SIZE_SETTING_KB";

struct size_case {
  const char* text;  // null: unset
  int32_t kb;        // with fallback 64 and limit 4096
};

TEST(SizeSetting, ReadsAWholeNumberWithinTheLimitElseTheDefault) {
  const size_case cases[] = {
      {nullptr, 64},  {"", 64},     {"0", 0},      {"16", 16},     {"4096", 4096},
      {"4097", 64},   {"12x", 64},  {"12k", 64},   {"-5", 64},     {"+5", 64},
      {" 8", 64},     {"8 ", 64},   {"1e3", 64},   {"007", 7},     {"99999999999", 64},
      {"99999999999999999999", 64},  // past int64 as well: no wrap to a small number
  };
  for (const size_case& c : cases) {
    if (c.text == nullptr)
      ::unsetenv(VARIABLE);
    else
      ::setenv(VARIABLE, c.text, 1);
    EXPECT_EQ(rec_size_setting_kb(VARIABLE, 64, 4096), c.kb) << (c.text ? c.text : "unset");
  }
  ::unsetenv(VARIABLE);
}

TEST(SizeSetting, TheBulkBufferHoldsTheLongestRecord) {
  const size_case cases[] = {{nullptr, REC_BULK_BUFFER_DEFAULT_KB},
                             {"1", REC_BULK_BUFFER_MIN_KB},
                             {"2048", 2048},
                             {"none", REC_BULK_BUFFER_DEFAULT_KB},
                             {"999999", REC_BULK_BUFFER_DEFAULT_KB}};
  for (const size_case& c : cases) {
    if (c.text == nullptr)
      ::unsetenv(REC_BULK_BUFFER_VARIABLE);
    else
      ::setenv(REC_BULK_BUFFER_VARIABLE, c.text, 1);
    EXPECT_EQ(rec_bulk_buffer_bytes(), c.kb * 1024) << (c.text ? c.text : "unset");
  }
  ::unsetenv(REC_BULK_BUFFER_VARIABLE);
}

}  // namespace
