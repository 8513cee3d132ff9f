// Every failure of the file layer that the data-side operations see, made by fault injection,
// and the code it is reported with. After each failure a create leaves no file behind and an
// open leaves the file number free.
#include "engine_fixture.h"

namespace {

struct FaultTest : EngineTest {
  // A closed variable-length file with one 40000-byte record and one 10-byte record.
  void make_records(const char* name) {
    int f = create_variable(name);
    ASSERT_EQ(f, 0);
    ASSERT_EQ(append(f, pattern_body(40000, 1)), 0);
    ASSERT_EQ(append(f, pattern_body(10, 2)), 0);
    ASSERT_EQ(rec_close_file(f, session), 0);
  }
};

struct FaultCase {
  const char* what;
  int kind;
  int nth;   // which call of the kind, counted from the start of the operation
  int mode;
  int expected;
};

// Creating a file with 3 fields: open, prefix (seek, write), header (seek, write), field table
// (seek, write), and the commit of the header with the flush option on.
TEST_F(FaultTest, CreateMapsEachFailureAndLeavesNoFile) {
  const FaultCase cases[] = {
      {"open", REC_IO_OP_OPEN, 1, REC_IO_FAULT_FAIL, REC_E_CREATE_FAILED},
      {"seek to the prefix", REC_IO_OP_SEEK, 1, REC_IO_FAULT_FAIL, REC_E_PREFIX_SEEK},
      {"seek to the prefix lands elsewhere", REC_IO_OP_SEEK, 1, REC_IO_FAULT_SHORT,
       REC_E_PREFIX_SEEK},
      {"prefix write short", REC_IO_OP_WRITE, 1, REC_IO_FAULT_SHORT, REC_E_PREFIX_WRITE},
      {"seek to the header", REC_IO_OP_SEEK, 2, REC_IO_FAULT_FAIL, REC_E_HEADER_SEEK},
      {"header write short", REC_IO_OP_WRITE, 2, REC_IO_FAULT_SHORT, REC_E_HEADER_WRITE},
      {"header write fails", REC_IO_OP_WRITE, 2, REC_IO_FAULT_FAIL, REC_E_HEADER_WRITE},
      {"header commit", REC_IO_OP_COMMIT, 1, REC_IO_FAULT_FAIL, REC_E_FLUSH_DUP},
      {"seek to the field table", REC_IO_OP_SEEK, 3, REC_IO_FAULT_FAIL, REC_E_FIELD_WRITE},
      {"field table write short", REC_IO_OP_WRITE, 3, REC_IO_FAULT_SHORT, REC_E_FIELD_WRITE},
  };
  ASSERT_EQ(rec_set_flush('y', session), 0);
  std::vector<uint8_t> fields(3 * REC_FIELD_BYTES, 's');
  for (const FaultCase& c : cases) {
    rec_io_fail_nth(c.kind, c.nth, c.mode);
    EXPECT_EQ(rec_create_data_file(path("n").c_str(), -1, 3, fields.data(), session),
              c.expected)
        << c.what;
    rec_io_clear_faults();
    EXPECT_FALSE(path_exists(path("n"))) << c.what;
    EXPECT_EQ(rec_find_free_slot(session), 0) << c.what;
  }
  EXPECT_EQ(rec_create_data_file(path("n").c_str(), -1, 3, fields.data(), session), 0);
}

// Opening: open, prefix (seek, read), header (seek, read), and the whole-file lock.
TEST_F(FaultTest, OpenMapsEachFailureAndFreesTheSlot) {
  make_records("r");
  const FaultCase cases[] = {
      {"open", REC_IO_OP_OPEN, 1, REC_IO_FAULT_FAIL, REC_E_OPEN_FAILED},
      {"seek to the prefix", REC_IO_OP_SEEK, 1, REC_IO_FAULT_FAIL, REC_E_PREFIX_CHECK_SEEK},
      {"prefix read short", REC_IO_OP_READ, 1, REC_IO_FAULT_SHORT, REC_E_PREFIX_READ},
      {"seek to the header", REC_IO_OP_SEEK, 2, REC_IO_FAULT_SHORT, REC_E_HEADER_READ_SEEK},
      {"header read short", REC_IO_OP_READ, 2, REC_IO_FAULT_SHORT, REC_E_HEADER_READ},
      {"header read fails", REC_IO_OP_READ, 2, REC_IO_FAULT_FAIL, REC_E_HEADER_READ},
  };
  for (const FaultCase& c : cases) {
    rec_io_fail_nth(c.kind, c.nth, c.mode);
    EXPECT_EQ(rec_open_data_file(path("r").c_str(), session), c.expected) << c.what;
    rec_io_clear_faults();
    EXPECT_EQ(rec_find_free_slot(session), 0) << c.what;
  }
  ASSERT_EQ(rec_set_locking('y', session), 0);
  rec_io_fail_nth(REC_IO_OP_LOCK, 1, REC_IO_FAULT_FAIL);
  EXPECT_EQ(rec_open_data_file(path("r").c_str(), session), REC_E_OPEN_LOCK);
  EXPECT_EQ(rec_find_free_slot(session), 0);
  EXPECT_EQ(rec_open_data_file(path("r").c_str(), session), 0);
}

// Closing a file whose header changed: the header seek and write, then closing the handle.
TEST_F(FaultTest, CloseMapsEachFailure) {
  const FaultCase cases[] = {
      {"seek to the header", REC_IO_OP_SEEK, 1, REC_IO_FAULT_FAIL, REC_E_HEADER_SEEK},
      {"header write short", REC_IO_OP_WRITE, 1, REC_IO_FAULT_SHORT, REC_E_HEADER_WRITE},
  };
  int f = create_variable("c");
  ASSERT_EQ(f, 0);
  ASSERT_EQ(append(f, pattern_body(3, 0)), 0);
  for (const FaultCase& c : cases) {
    rec_io_fail_nth(c.kind, c.nth, c.mode);
    EXPECT_EQ(rec_close_file(f, session), c.expected) << c.what;
    rec_io_clear_faults();
    EXPECT_EQ(rec_check_file(f, session), 0) << c.what << ": the file stays open";
  }
  rec_io_fail_nth(REC_IO_OP_CLOSE, 1, REC_IO_FAULT_FAIL);
  EXPECT_EQ(rec_close_file(f, session), REC_E_CLOSE_FAILED);
  // The header went out before the close failed, and the handle is gone with the slot.
  EXPECT_EQ(rec_check_file(f, session), REC_E_FILE_NOT_OPEN);
  EXPECT_EQ(rec_get_i32(file_bytes(path("c")).data() + 4), 1);
}

// Record writes: seek, then the record in one transfer (header unit, first 32500-byte piece,
// rest); the code names the first unit that did not go out whole.
TEST_F(FaultTest, RecordWriteMapsEachFailure) {
  int f = create_variable("w");
  ASSERT_EQ(f, 0);
  rec_set_scrambling(f, 1);
  std::vector<uint8_t> big = pattern_body(40000, 5);
  std::vector<uint8_t> small = pattern_body(100, 6);
  struct Case {
    const char* what;
    std::vector<uint8_t>* body;
    int kind, nth, mode, expected;
  };
  const Case cases[] = {
      {"seek", &small, REC_IO_OP_SEEK, 1, REC_IO_FAULT_SHORT, REC_E_RECORD_SEEK},
      {"small record short", &small, REC_IO_OP_WRITE, 1, REC_IO_FAULT_SHORT, REC_E_WRITE_REST},
      {"small record fails", &small, REC_IO_OP_WRITE, 1, REC_IO_FAULT_FAIL, REC_E_WRITE_REST},
      {"big record fails", &big, REC_IO_OP_WRITE, 1, REC_IO_FAULT_FAIL, REC_E_WRITE_FIRST_PIECE},
      {"big record short in its rest", &big, REC_IO_OP_WRITE, 1, REC_IO_FAULT_SHORT,
       REC_E_WRITE_REST},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> before = *c.body;
    rec_io_fail_nth(c.kind, c.nth, c.mode);
    EXPECT_EQ(rec_write_record_at(f, c.body->data(), static_cast<int32_t>(c.body->size()), 24,
                                  session),
              c.expected)
        << c.what;
    rec_io_clear_faults();
    EXPECT_EQ(*c.body, before) << c.what << ": the caller's body is restored";
  }
}

// Record reads: seek, the record header with the first bytes of the body, the rest of the
// first 32500-byte piece, the rest.
TEST_F(FaultTest, RecordReadMapsEachFailure) {
  make_records("r");
  int f = rec_open_data_file(path("r").c_str(), session);
  ASSERT_EQ(f, 0);
  struct Case {
    const char* what;
    int32_t address;
    int kind, nth, mode, expected;
  };
  const int32_t big = 24, small = 24 + 40003;
  const Case cases[] = {
      {"seek to the header", big, REC_IO_OP_SEEK, 1, REC_IO_FAULT_FAIL,
       REC_E_RECORD_HEADER_SEEK},
      {"record header fails", big, REC_IO_OP_READ, 1, REC_IO_FAULT_FAIL,
       REC_E_RECORD_HEADER_READ},
      {"header and first bytes short", big, REC_IO_OP_READ, 1, REC_IO_FAULT_SHORT,
       REC_E_READ_FIRST_PIECE},
      {"first piece short", big, REC_IO_OP_READ, 2, REC_IO_FAULT_SHORT,
       REC_E_READ_FIRST_PIECE},
      {"rest short", big, REC_IO_OP_READ, 3, REC_IO_FAULT_SHORT, REC_E_READ_REST},
      {"rest fails", big, REC_IO_OP_READ, 3, REC_IO_FAULT_FAIL, REC_E_READ_REST},
      {"small record short", small, REC_IO_OP_READ, 1, REC_IO_FAULT_SHORT, REC_E_READ_REST},
  };
  std::vector<uint8_t> buffer(40000);
  int deleted = -1;
  for (const Case& c : cases) {
    int32_t address = c.address;
    rec_io_fail_nth(c.kind, c.nth, c.mode);
    EXPECT_EQ(rec_read_record_at_n(f, buffer.data(), 40000, &address, &deleted, session),
              c.expected)
        << c.what;
    rec_io_clear_faults();
  }
  // With locking on, reading in physical order reads the header first; its failure is passed.
  ASSERT_EQ(rec_set_locking('y', session), 0);
  rec_io_fail_nth(REC_IO_OP_READ, 1, REC_IO_FAULT_SHORT);
  EXPECT_EQ(rec_read_first_n(f, buffer.data(), 40000, &deleted, session), REC_E_HEADER_READ);
  rec_io_fail_nth(REC_IO_OP_LOCK, 1, REC_IO_FAULT_FAIL);
  EXPECT_EQ(rec_read_first_n(f, buffer.data(), 40000, &deleted, session), REC_E_LOCK_FAILED);
  rec_io_clear_faults();
  EXPECT_EQ(rec_read_first_n(f, buffer.data(), 40000, &deleted, session), 0);
  EXPECT_EQ(buffer, pattern_body(40000, 1));
}

// The file layer's own contract for the truncate and access calls the maintenance side uses.
TEST_F(FaultTest, FileLayerTruncateAndPositions) {
  int h = rec_io_open(path("t").c_str(), REC_IO_READ_WRITE | REC_IO_CREATE, REC_IO_DENY_NONE);
  ASSERT_GE(h, 0);
  EXPECT_LE(h, INT16_MAX);
  uint8_t bytes[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  EXPECT_EQ(rec_io_write(h, bytes, 10), 10);
  EXPECT_EQ(rec_io_tell(h), 10);
  EXPECT_EQ(rec_io_seek(h, -4, REC_IO_SEEK_END), 6);
  uint8_t back[10] = {};
  EXPECT_EQ(rec_io_read(h, back, 10), 4);  // short at the end of the file
  EXPECT_EQ(back[0], 6);
  EXPECT_EQ(rec_io_seek(h, -1, REC_IO_SEEK_SET), -1);
  EXPECT_EQ(rec_io_tell(h), 10);  // a refused seek keeps the position
  EXPECT_EQ(rec_io_chsize(h, 3), 0);
  EXPECT_EQ(rec_io_tell(h), 10);  // truncation does not move the position
  EXPECT_EQ(rec_io_size(h), 3);
  EXPECT_EQ(rec_io_read(h, back, 1), 0);
  rec_io_fail_nth(REC_IO_OP_TRUNCATE, 1, REC_IO_FAULT_FAIL);
  EXPECT_EQ(rec_io_chsize(h, 0), -1);
  EXPECT_EQ(rec_io_size(h), 3);
  EXPECT_EQ(rec_io_close(h), 0);
  EXPECT_EQ(rec_io_read(h, back, 1), -1);  // closed
  EXPECT_EQ(rec_io_access(path("t").c_str()), 0);
  EXPECT_EQ(rec_io_unlink(path("t").c_str()), 0);
  EXPECT_EQ(rec_io_access(path("t").c_str()), -1);
}

}  // namespace
