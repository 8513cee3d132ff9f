// The generic error text and the result getters, before and after library start.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

#include "frame/obj_request_block.h"
#include "objdb/objdb.h"
#include "objdb/objdb_calls.h"
#include "objstore/obj_codes.h"

namespace {

// INT_MIN is the longest case: 24 characters and the ending zero, so 25 of the 64 bytes in the
// buffer are used.
TEST(ErrorText, EveryCodeGetsTheGenericText) {
  const struct {
    int code;
    const char* text;
  } cases[] = {
      {0, "ZEL - error 0."},
      {-5, "ZEL - error -5."},
      {36, "ZEL - error 36."},
      {-2919, "ZEL - error -2919."},
      {INT_MAX, "ZEL - error 2147483647."},
      {INT_MIN, "ZEL - error -2147483648."},
  };
  for (const auto& c : cases) {
    char out[64];
    // Filling the buffer with 'X' makes the comparison below depend on the call writing its own
    // ending zero; a text left open would run on into the filler.
    std::memset(out, 'X', sizeof out);
    EXPECT_EQ(obj_err_get_error_text(c.code, out), out);
    EXPECT_STREQ(out, c.text);
  }
  // With no buffer to fill, the returned pointer is null as well.
  EXPECT_EQ(obj_err_get_error_text(1, nullptr), nullptr);
}

struct ResultGetters : ::testing::Test {
  // The block is shared by the whole process, so it is released even after a failed ASSERT;
  // otherwise the next test would not begin in the "not started" state. After the first test there
  // is no block to release.
  void TearDown() override { obj_request_block_release(); }
};

TEST_F(ResultGetters, BeforeStartTheyReportNotStarted) {
  ASSERT_EQ(obj_request_block(), nullptr);
  EXPECT_EQ(objdb_result(), OBJ_R_NOT_STARTED);
  EXPECT_EQ(objdb_engine_result(), 0);
  char out[64];
  EXPECT_STREQ(objdb_result_text(out), "ZEL - error 13.");
}

TEST_F(ResultGetters, TheyReadTheLastOutcomeFromTheBlock) {
  ASSERT_EQ(obj_request_block_create(), 1);
  EXPECT_EQ(obj_request_block_create(), 0);  // one block only
  obj_request* request = obj_request_block();
  char out[64];
  EXPECT_EQ(objdb_result(), 0);  // zeroed at creation
  EXPECT_STREQ(objdb_result_text(out), "ZEL - error 0.");

  // Written straight into the block, so the getters must read its current fields, not values kept
  // from creation.
  request->result = 36;
  request->engine_result = -1012;
  EXPECT_EQ(objdb_result(), 36);
  EXPECT_EQ(objdb_engine_result(), -1012);
  EXPECT_STREQ(objdb_result_text(out), "ZEL - error 36.");
  // Reading changes nothing.
  EXPECT_EQ(objdb_result(), 36);

  obj_request_block_release();
  // The 36 does not outlive its block.
  EXPECT_EQ(objdb_result(), OBJ_R_NOT_STARTED);
}

TEST(Version, IsTheProjectVersion) { EXPECT_STREQ(objdb_version(), OBJDB_VERSION_TEXT); }

}  // namespace
