// The 2 GiB limit of a data file: record addresses are 32-bit, so no record may end past offset
// 2147483647. A write that would pass it is refused with REC_E_DATA_FILE_FULL and changes
// nothing: not the file, not its header, not the records already in it. The files are made
// sparse, so that they reach the limit without writing 2 GiB.
#include <climits>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/data/record_ops_fixture.h"
#include "objdb/objdb.h"
#include "objdb/objdb_calls.h"

namespace {

constexpr int32_t REC_HEADER_END_AT = REC_HEADER_OFFSET + REC_HEADER_END_OFFSET;

// Moves the end of the record area of the closed data file at path to end, and the file's size
// with it (sparse), as if the records before it filled the file that far.
void move_end_to(const std::string& path, int32_t end) {
  std::vector<uint8_t> bytes = file_bytes(path);
  ASSERT_GE(bytes.size(), size_t(REC_FIELD_TABLE_OFFSET));
  rec_put_i32(bytes.data() + REC_HEADER_END_AT, end);
  write_file_bytes(path, bytes);
  ASSERT_EQ(::truncate(path.c_str(), end), 0);
}

struct DataFileLimit : RecordOpsTest {};

TEST_F(DataFileLimit, AWritePastTwoGibibytesIsRefusedAndChangesNothing) {
  open_keyed(REC_VARIABLE_LENGTH);
  put(7, 1);
  ASSERT_EQ(rec_close_file(file, session), 0);
  constexpr int32_t END = INT32_MAX - 40;
  move_end_to(path("data.d"), END);
  file = rec_open_data_file(path("data.d").c_str(), session);
  ASSERT_GE(file, 0);
  char positioned[] = "y";
  ASSERT_EQ(rec_open_index_file(file, path("a.ix").c_str(), positioned, session), 0);
  // Each row writes one record of body length bytes at the end so far.
  const struct {
    const char* what;
    int32_t length;
    int expected;
  } rows[] = {
      {"a record leaving 23 bytes", 14, 0},
      {"one byte too long for what is left", 21, REC_E_DATA_FILE_FULL},
      {"the largest body", REC_MAX_BODY_WRITE, REC_E_DATA_FILE_FULL},
      {"a record ending on the limit", 20, 0},
      {"the smallest body, once the file is full", 1, REC_E_DATA_FILE_FULL},
  };
  int32_t value = 100;
  for (const auto& r : rows) {
    const rec_header_image before = slot(file).header;
    const int64_t size_before = file_size(path("data.d"));
    std::vector<uint8_t> record = keyed_record(value, value, size_t(r.length < 8 ? 8 : r.length));
    const int rc = rec_write_record(file, record.data(), r.length < 8 ? 8 : r.length, 'y',
                                    session);
    EXPECT_EQ(rc, r.expected) << r.what;
    if (r.expected == 0) {
      ++value;
      continue;
    }
    EXPECT_EQ(std::memcmp(&slot(file).header, &before, sizeof before), 0) << r.what;
    EXPECT_EQ(file_size(path("data.d")), size_before) << r.what;
    int deleted = -1;
    EXPECT_TRUE(lookup(value, &deleted).empty()) << r.what << ": no key for the refused record";
  }
  EXPECT_EQ(slot(file).header.end_offset, INT32_MAX);
  // What the file held before stays readable, and the records that fitted too.
  int deleted = -1;
  EXPECT_EQ(serial_of(lookup(7, &deleted)), 1);
  EXPECT_EQ(serial_of(lookup(101, &deleted)), 101);
  ASSERT_EQ(rec_close_file(file, session), 0);
  file = rec_open_data_file(path("data.d").c_str(), session);
  ASSERT_GE(file, 0);
  EXPECT_EQ(slot(file).header.end_offset, INT32_MAX);
  EXPECT_EQ(slot(file).header.record_count, 3);
}

// An object file whose attribute data file is full: a set that needs a new attribute record is
// refused, the object keeps its value, and the object file stays whole (it closes and reopens
// with every value as it was).
TEST_F(DataFileLimit, AFullAttributeFileLeavesTheObjectFileWhole) {
  const std::string objfile = path("full");
  const char* f = objfile.c_str();
  ASSERT_EQ(objdb_start(), 1);
  ASSERT_EQ(objdb_create_file(f), 1);
  ASSERT_EQ(objdb_create_object(f, "rose", "flower"), 1);
  ASSERT_EQ(objdb_set_text(f, "rose", "colour", "red"), 1);
  ASSERT_EQ(objdb_close_file(f), 1);
  move_end_to(objfile + ".d02", INT32_MAX - 10);
  ASSERT_EQ(objdb_open_file(f), 1);
  EXPECT_EQ(objdb_set_text(f, "rose", "colour", "a colour long enough to pass the limit"), 0);
  EXPECT_NE(objdb_result(), 0);
  EXPECT_EQ(objdb_engine_result(), REC_E_DATA_FILE_FULL);
  char text[6144];
  ASSERT_EQ(objdb_get_text(f, "rose", "colour", text, ""), 1);
  EXPECT_STREQ(text, "red");
  ASSERT_EQ(objdb_close_file(f), 1);
  ASSERT_EQ(objdb_open_file_read_only(f), 1);
  ASSERT_EQ(objdb_get_text(f, "rose", "colour", text, ""), 1);
  EXPECT_STREQ(text, "red");
  ASSERT_EQ(objdb_end(), 1);
}

}  // namespace
