// Data files: the exact bytes of a new file, the field table and its limit, create and open
// refusals, corrupt prefixes and headers (outside input), and when the header is written.
#include "engine_fixture.h"
#include "engine/data/rec_engine_files.h"

namespace {

using DataFileTest = EngineTest;

// Gives the 24 bytes in front of the record area: a 4-byte prefix, then the five header numbers.
// Byte 0 holds the major version in its high half and the minor in its low half, so 0x20 is
// version 2.0. The numbers are not checked, which lets the corrupt-file cases pass impossible
// ones. In the file, count is at 4, deleted at 8, length at 12, end at 16 and table at 20.
std::vector<uint8_t> header_bytes(int32_t count, int32_t deleted, int32_t length, int32_t end,
                                  int32_t table) {
  std::vector<uint8_t> b(24);
  b[0] = 0x20;
  b[1] = 'Q';
  b[2] = 'E';
  b[3] = 'A';
  rec_header_image h = {count, deleted, length, end, table};
  rec_encode_header(&h, b.data() + 4);
  return b;
}

// Spells the bytes out instead of calling header_bytes, so a mistake in the encoder cannot hide in
// both sides of the comparison. The record length -1 becomes four 0xFF bytes, and the end offset
// is 24 because the record area starts right after the header.
TEST_F(DataFileTest, EmptyVariableLengthFileIsExactly24Bytes) {
  ASSERT_EQ(create_variable("e"), 0);
  ASSERT_EQ(rec_close_file(0, session), 0);
  std::vector<uint8_t> expected = {0x20, 'Q', 'E', 'A', 0, 0, 0, 0, 0, 0, 0, 0,
                                   0xFF, 0xFF, 0xFF, 0xFF, 24, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(file_bytes(path("e")), expected);
}

TEST_F(DataFileTest, FieldWidthsComeFromTheTypeLetterAndTheTableIsWritten) {
  struct Case {
    char type;
    int32_t given;
    int32_t stored;
  };
  // The given width 9 is wrong for each fixed-width type, so a stored 2, 4 or 1 can only come from
  // the type letter. Only 's' keeps the width it was given.
  const Case cases[] = {{'H', 9, 2}, {'h', 9, 2}, {'L', 9, 4}, {'U', 9, 4}, {'f', 9, 4},
                        {'i', 9, 4}, {'l', 9, 4}, {'c', 9, 1}, {'d', 0, 8}, {'s', 17, 17}};
  const int n = sizeof cases / sizeof cases[0];
  std::vector<uint8_t> fields(n * REC_FIELD_BYTES);
  for (int i = 0; i < n; ++i) {
    uint8_t* d = &fields[i * REC_FIELD_BYTES];
    d[REC_FIELD_TYPE] = static_cast<uint8_t>(cases[i].type);
    // Each descriptor gets its own fill letter, so descriptors written in the wrong order would
    // fail the byte comparison below.
    std::memset(d + REC_FIELD_TEXT, 'a' + i, REC_FIELD_TEXT_BYTES);
    rec_put_i32(d + REC_FIELD_WIDTH, cases[i].given);
  }
  // The create does not require the widths to add up to the record length: here they sum to 50 and
  // the length is 100.
  int f = rec_create_data_file(path("t").c_str(), 100, n, fields.data(), session);
  ASSERT_EQ(f, 0);
  EXPECT_EQ(slot(f).header.end_offset, 24 + n * 38);
  EXPECT_EQ(slot(f).header.field_table_size, n * 38);
  // The create writes the corrected widths back into the caller's buffer, so fields must be
  // writable and afterwards equals the table on disk.
  for (int i = 0; i < n; ++i)
    EXPECT_EQ(rec_get_i32(&fields[i * REC_FIELD_BYTES + REC_FIELD_WIDTH]), cases[i].stored)
        << cases[i].type;
  ASSERT_EQ(rec_close_file(f, session), 0);
  std::vector<uint8_t> stored = file_bytes(path("t"));
  ASSERT_EQ(stored.size(), 24u + n * 38);
  EXPECT_TRUE(std::equal(fields.begin(), fields.end(), stored.begin() + 24));
  // Offset 16 is the end offset: 4 prefix bytes, then count, deleted count and record length. Ten
  // fields give 24 + 380 = 404.
  EXPECT_EQ(rec_get_i32(&stored[16]), 24 + n * 38);
}

TEST_F(DataFileTest, ThreeFieldsMake138Bytes) {
  // Filling with 's' makes each type letter a valid one. The size follows from the field count
  // alone: 24 + 3 * 38 = 138.
  std::vector<uint8_t> fields(3 * REC_FIELD_BYTES, 's');
  ASSERT_EQ(rec_create_data_file(path("t3").c_str(), -1, 3, fields.data(), session), 0);
  EXPECT_EQ(slot(0).header.end_offset, 138);
  ASSERT_EQ(rec_close_file(0, session), 0);
  EXPECT_EQ(file_bytes(path("t3")).size(), 138u);
}

TEST_F(DataFileTest, FieldTableLimitIs65000Bytes) {
  // 1711 descriptors take 65018 bytes, just over the limit, while 1710 take 64980 and fit. The
  // buffer is sized for the larger count and serves both.
  std::vector<uint8_t> fields(1711 * REC_FIELD_BYTES, 's');
  EXPECT_EQ(rec_create_data_file(path("big").c_str(), -1, 1711, fields.data(), session),
            REC_E_FIELD_TABLE_TOO_LARGE);
  EXPECT_FALSE(path_exists(path("big")));
  // A negative count gets the same code as one that is too large, and likewise leaves no file
  // behind.
  EXPECT_EQ(rec_create_data_file(path("neg").c_str(), -1, -1, fields.data(), session),
            REC_E_FIELD_TABLE_TOO_LARGE);
  EXPECT_FALSE(path_exists(path("neg")));
  int f = rec_create_data_file(path("max").c_str(), -1, 1710, fields.data(), session);
  ASSERT_EQ(f, 0);
  EXPECT_EQ(slot(f).header.end_offset, 24 + 64980);
  ASSERT_EQ(rec_close_file(f, session), 0);
  EXPECT_EQ(file_bytes(path("max")).size(), 24u + 64980);
  // The open applies a table limit of its own, so the largest table a create accepts must also
  // pass there.
  EXPECT_GE(rec_open_data_file(path("max").c_str(), session), 0);
}

TEST_F(DataFileTest, RecordLengthMustBe1To65499OrVariable) {
  // -1 is missing from the bad values because it marks a variable-length file; -2 shows that other
  // negative lengths are not taken for it.
  for (int bad : {0, -2, 65500, INT32_MIN}) {
    EXPECT_EQ(rec_create_data_file(path("l").c_str(), bad, 0, nullptr, session),
              REC_E_BAD_RECORD_LENGTH)
        << bad;
    EXPECT_FALSE(path_exists(path("l")));
  }
  int f = rec_create_data_file(path("l").c_str(), 65499, 0, nullptr, session);
  ASSERT_EQ(f, 0);
  std::vector<uint8_t> body(65499, 1);
  // A length the create accepts can still be too long for one write: the body of 65499 bytes is
  // refused for its length.
  EXPECT_EQ(rec_write_record_at(f, body.data(), 65499, 24, session), REC_E_WRITE_LENGTH);
}

TEST_F(DataFileTest, CreateOverAnExistingPathLeavesItUntouched) {
  write_file_bytes(path("x"), {1, 2, 3});
  EXPECT_EQ(create_variable("x"), REC_E_DATA_FILE_EXISTS);
  EXPECT_EQ(file_bytes(path("x")), (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_EQ(rec_open_data_file(path("missing").c_str(), session), REC_E_DATA_FILE_MISSING);
  // Neither the refused create nor the refused open may keep a file number, so the lowest one is
  // still free.
  EXPECT_EQ(rec_find_free_slot(session), 0);
}

// Files that are not sound data files: each open is refused with its code and the file
// number is free again afterwards.
TEST_F(DataFileTest, CorruptFilesAreRefusedAtOpen) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    int expected;
  };
  // Takes the bytes by value, so each case changes its own copy and good stays as it is for the
  // next.
  auto with_byte = [](std::vector<uint8_t> b, size_t at, uint8_t v) {
    b[at] = v;
    return b;
  };
  const std::vector<uint8_t> good = header_bytes(0, 0, -1, 24, 0);
  std::vector<uint8_t> one_record = header_bytes(1, 0, -1, 28, 0);
  // A variable-length record is a flag byte, a 2-byte little-endian body length and the body: 3 +
  // 1 = 4 bytes, hence the end offset 28 above.
  one_record.insert(one_record.end(), {' ', 1, 0, 'x'});
  const Case cases[] = {
      {"minor version 1", with_byte(good, 0, 0x21), REC_E_MINOR_VERSION},
      {"major version 3", with_byte(good, 0, 0x30), REC_E_MAJOR_VERSION},
      {"negative version byte", with_byte(good, 0, 0xA0), REC_E_MAJOR_VERSION},
      {"wrong magic", with_byte(good, 2, 'X'), REC_E_BAD_MAGIC},
      {"empty file", {}, REC_E_PREFIX_READ},
      {"prefix only, 3 bytes", {0x20, 'Q', 'E'}, REC_E_PREFIX_READ},
      {"header cut short", std::vector<uint8_t>(good.begin(), good.begin() + 23),
       REC_E_HEADER_READ},
      {"negative record count", header_bytes(-1, 0, -1, 24, 0), REC_E_BAD_HEADER},
      {"more deleted than records", header_bytes(0, 1, -1, 24, 0), REC_E_BAD_HEADER},
      {"record length 0", header_bytes(0, 0, 0, 24, 0), REC_E_BAD_HEADER},
      {"record length 65500", header_bytes(0, 0, 65500, 24, 0), REC_E_BAD_HEADER},
      {"field table not whole descriptors", header_bytes(0, 0, -1, 24, 37), REC_E_BAD_HEADER},
      {"field table beyond 65000", header_bytes(0, 0, -1, 65050, 65018), REC_E_BAD_HEADER},
      {"end before the record area", header_bytes(0, 0, -1, 23, 0), REC_E_BAD_HEADER},
      {"end past the file's size", header_bytes(0, 0, -1, 100, 0), REC_E_BAD_HEADER},
      {"more records than fit", header_bytes(2, 0, -1, 28, 0), REC_E_BAD_HEADER},
      {"fixed records that do not fit", header_bytes(1, 0, 10, 30, 0), REC_E_BAD_HEADER},
  };
  for (const Case& c : cases) {
    write_file_bytes(path("c"), c.bytes);
    EXPECT_EQ(rec_open_data_file(path("c").c_str(), session), c.expected) << c.what;
    // Checked after each case, because a number kept by one refused open would shift those that
    // follow.
    EXPECT_EQ(rec_find_free_slot(session), 0) << c.what;
    EXPECT_EQ(slot(0).state, REC_SLOT_FREE) << c.what;
  }
  // The sound variant opens.
  write_file_bytes(path("c"), one_record);
  EXPECT_EQ(rec_open_data_file(path("c").c_str(), session), 0);
}

TEST_F(DataFileTest, HeaderChangedWithLockingOffIsWrittenOnceAtClose) {
  int f = create_variable("h");
  ASSERT_EQ(f, 0);
  // Appending changes the count and end offset only in the slot's header image; the file's own
  // header stays behind until the close.
  ASSERT_EQ(append(f, pattern_body(10, 1)), 0);
  ASSERT_EQ(append(f, pattern_body(20, 2)), 0);
  // Still the header of the new file on disk.
  std::vector<uint8_t> before = file_bytes(path("h"));
  EXPECT_EQ(rec_get_i32(&before[4]), 0);
  int64_t writes = rec_io_call_count(REC_IO_OP_WRITE);
  ASSERT_EQ(rec_close_file(f, session), 0);
  EXPECT_EQ(rec_io_call_count(REC_IO_OP_WRITE) - writes, 1);
  std::vector<uint8_t> after = file_bytes(path("h"));
  EXPECT_EQ(rec_get_i32(&after[4]), 2);
  // Each record adds 3 bytes to its body, so bodies of 10 and 20 bytes end the file at 24 + 13 +
  // 23 = 60.
  EXPECT_EQ(rec_get_i32(&after[16]), 24 + 13 + 23);
  // A clean slot is closed without writing.
  f = rec_open_data_file(path("h").c_str(), session);
  ASSERT_EQ(f, 0);
  writes = rec_io_call_count(REC_IO_OP_WRITE);
  ASSERT_EQ(rec_close_file(f, session), 0);
  EXPECT_EQ(rec_io_call_count(REC_IO_OP_WRITE), writes);
}

TEST_F(DataFileTest, ReadOnlyOpenRefusesWrites) {
  ASSERT_EQ(create_variable("r"), 0);
  ASSERT_EQ(rec_close_file(0, session), 0);
  // The mode is taken when a file is opened, so it has to be set before the open. The open itself
  // succeeds; refusal comes with the first write.
  rec_set_write_opens(0);
  int f = rec_open_data_file(path("r").c_str(), session);
  ASSERT_EQ(f, 0);
  std::vector<uint8_t> body = pattern_body(5, 0);
  EXPECT_EQ(rec_write_record_at(f, body.data(), 5, 24, session), REC_E_WRITE_REST);
  EXPECT_EQ(rec_write_header(f, session), REC_E_HEADER_WRITE);
  EXPECT_EQ(file_bytes(path("r")).size(), 24u);
}

// The scope sets the mode of the opens inside it and puts back the mode it found, also when
// scopes nest; any flag but 1 means read-only.
TEST_F(DataFileTest, WriteOpensScopeSetsTheModeAndPutsTheOneItFoundBack) {
  ASSERT_EQ(create_variable("s"), 0);
  ASSERT_EQ(rec_close_file(0, session), 0);
  std::vector<uint8_t> body = pattern_body(5, 0);
  // The scopes below can only show that they restore the mode if it starts as 1, the opposite of
  // what the outer one sets.
  ASSERT_EQ(rec_get_write_opens(), 1);
  {
    rec_write_opens_scope reading(7);
    EXPECT_EQ(rec_get_write_opens(), 0);
    {
      rec_write_opens_scope writing(1);
      EXPECT_EQ(rec_get_write_opens(), 1);
    }
    EXPECT_EQ(rec_get_write_opens(), 0);
    int f = rec_open_data_file(path("s").c_str(), session);
    ASSERT_EQ(f, 0);
    EXPECT_EQ(rec_write_record_at(f, body.data(), 5, 24, session), REC_E_WRITE_REST);
    ASSERT_EQ(rec_close_file(f, session), 0);
  }
  EXPECT_EQ(rec_get_write_opens(), 1);
  int f = rec_open_data_file(path("s").c_str(), session);
  ASSERT_EQ(f, 0);
  // The same write that failed inside the read-only scope now succeeds, so the mode at the open
  // decides the result.
  EXPECT_EQ(rec_write_record_at(f, body.data(), 5, 24, session), 0);
  ASSERT_EQ(rec_close_file(f, session), 0);
}

TEST_F(DataFileTest, ReuseOptionFindsTheLowestDeletedFixedRecordAtOpen) {
  int f = rec_create_data_file(path("fx").c_str(), 4, 0, nullptr, session);
  ASSERT_EQ(f, 0);
  for (uint8_t i = 0; i < 4; ++i) ASSERT_EQ(append(f, {i, i, i, i}), 0);
  // The count has to agree with the two records marked by hand below. It reaches the file at the
  // close, because the appends already left the header to be written.
  slot(f).header.deleted_count = 2;
  ASSERT_EQ(rec_close_file(f, session), 0);
  // Mark records 3 and 4 deleted in the file.
  std::vector<uint8_t> bytes = file_bytes(path("fx"));
  // A fixed record takes 3 + 4 = 7 bytes, so records 3 and 4 start at 38 and 45, each with its
  // flag byte first.
  bytes[24 + 7 * 2] = 'd';
  bytes[24 + 7 * 3] = 'd';
  write_file_bytes(path("fx"), bytes);

  f = rec_open_data_file(path("fx").c_str(), session);
  ASSERT_EQ(f, 0);
  EXPECT_EQ(slot(f).reuse_position, -1);  // reuse is off
  EXPECT_EQ(slot(f).current_number, 1);
  ASSERT_EQ(rec_close_file(f, session), 0);
  // The deleted record is looked for during the open, so the option is set while the file is
  // closed. Of 38 and 45 the lower is expected.
  ASSERT_EQ(rec_set_reuse('y', session), 0);
  f = rec_open_data_file(path("fx").c_str(), session);
  ASSERT_EQ(f, 0);
  EXPECT_EQ(slot(f).reuse_position, 24 + 7 * 2);
}

TEST_F(DataFileTest, FlushOptionCommitsEveryHeaderWrite) {
  int f = create_variable("fl");
  ASSERT_EQ(f, 0);
  int64_t commits = rec_io_call_count(REC_IO_OP_COMMIT);
  ASSERT_EQ(rec_write_header(f, session), 0);
  EXPECT_EQ(rec_io_call_count(REC_IO_OP_COMMIT), commits);
  ASSERT_EQ(rec_set_flush('y', session), 0);
  ASSERT_EQ(rec_write_header(f, session), 0);
  EXPECT_EQ(rec_io_call_count(REC_IO_OP_COMMIT), commits + 1);
  // The fault hits the next commit, and the header write then returns the commit's failure instead
  // of 0.
  rec_io_fail_nth(REC_IO_OP_COMMIT, 1, REC_IO_FAULT_FAIL);
  EXPECT_EQ(rec_write_header(f, session), REC_E_FLUSH_DUP);
}

}  // namespace
