// Keyed record write and delete: the record and its key entries in every open index file, the
// duplicate check of the checking mode, deletion through a positioned key, and the reuse of
// deleted places in fixed-length files with the verification of each candidate.
#include <sys/wait.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/data/engine_fixture.h"
#include "engine/index/index_file_format.h"
#include "engine/index/rec_index_codes.h"
#include "engine/index/rec_index_state.h"
#include "objdb/rec_index.h"
#include "support/child_process.h"
#include "support/key_builders.h"

namespace {

// A record of `length` bytes: an int32 key value at offset 0, then a serial, then a pattern.
std::vector<uint8_t> keyed_record(int32_t value, int32_t serial, size_t length = 8) {
  std::vector<uint8_t> r = pattern_body(length, uint8_t(serial));
  rec_put_i32(r.data(), value);
  if (length >= 8) rec_put_i32(r.data() + 4, serial);
  return r;
}

std::vector<uint8_t> packed(int32_t value) {
  std::vector<uint8_t> k(4);
  rec_put_i32(k.data(), value);
  return k;
}

struct KeyedWriteTest : EngineTest {
  int file = -1;

  // A data file of the given record length with one index file over an 'l' key at offset 0.
  int open_keyed(int32_t record_length, uint32_t request = 0, const char* index = "a.ix") {
    file = rec_create_data_file(path("data.d").c_str(), record_length, 0, nullptr, session);
    if (file < 0) return file;
    return add_index(index, request);
  }
  int add_index(const char* name, uint32_t request = 0, char type = 'l', uint16_t width = 0,
                uint16_t offset = 0) {
    std::vector<uint8_t> d = one_part_key(type, width, offset, request);
    return rec_create_index_file(file, path(name).c_str(), 1, d.data(), session);
  }

  int write(int32_t value, int32_t serial, int mode = 'y', size_t length = 8) {
    std::vector<uint8_t> r = keyed_record(value, serial, length);
    return rec_write_record(file, r.data(), int32_t(r.size()), mode, session);
  }

  // Looks the value up through key (index, 0); gives the serial of the record found, or the
  // lookup's code.
  int32_t serial_of(int32_t value, int* deleted, int index = 0) {
    std::vector<uint8_t> buf(256);
    int rc = rec_read_key(file, index, 0, packed(value).data(), buf.data(), deleted, session);
    if (rc < 0) return rc;
    return rec_get_i32(buf.data() + 4);
  }

  int32_t address_of(int32_t value, int index = 0) {
    int32_t address = -1;
    int rc = rec_find_key(file, index, 0, packed(value).data(), &address, session);
    return rc < 0 ? rc : address;
  }

  // Positions the key on value and deletes that record.
  int delete_value(int32_t value, int index = 0) {
    int32_t address = 0;
    int rc = rec_find_key(file, index, 0, packed(value).data(), &address, session);
    if (rc < 0) return rc;
    return rec_delete_record(file, index, 0, session);
  }

  // The int32 values of the key in key order, walked first-then-next.
  std::vector<int32_t> walk(int index = 0) {
    std::vector<int32_t> values;
    std::vector<uint8_t> buf(256);
    int deleted = 0;
    int rc = rec_read_first_key(file, index, 0, buf.data(), &deleted, session);
    while (rc == 0) {
      values.push_back(rec_get_i32(buf.data()));
      rc = rec_read_next_key(file, index, 0, buf.data(), &deleted, session);
    }
    EXPECT_EQ(rc, REC_E_NO_NEXT_KEY);
    return values;
  }

  int32_t record_address(int32_t number) {
    int32_t address = 0;
    EXPECT_EQ(rec_record_position(file, number, &address, session), 0);
    return address;
  }

  // True when no region of any class of the file is recorded in the lock table.
  bool no_locks_left() {
    const rec_lock_table* t = rec_sessions[session].lock_table;
    for (int c = 0; c < REC_LOCK_CLASS_COUNT; ++c) {
      if (t->entries[file][c][0].offset != -1) return false;
    }
    return true;
  }
};

// ---- Immediate mode ------------------------------------------------------------------------

TEST_F(KeyedWriteTest, FixedLengthWriteIgnoresTheLengthArgument) {
  ASSERT_EQ(open_keyed(100), 0);
  const int32_t start = slot(file).header.end_offset;
  std::vector<uint8_t> r = keyed_record(7, 1, 100);
  ASSERT_EQ(rec_write_record(file, r.data(), 5, 'y', session), 0);
  EXPECT_EQ(slot(file).header.end_offset, start + 103);
  EXPECT_EQ(slot(file).header.record_count, 1);
  std::vector<uint8_t> back(100);
  int deleted = 1;
  ASSERT_EQ(rec_read_key(file, 0, 0, packed(7).data(), back.data(), &deleted, session), 0);
  EXPECT_EQ(back, r);
  EXPECT_EQ(deleted, 0);
}

TEST_F(KeyedWriteTest, AppendInsertsIntoEveryIndexFileAndBecomesCurrent) {
  file = create_variable("data.d");
  ASSERT_GE(file, 0);
  ASSERT_EQ(add_index("by_value.ix"), 0);
  ASSERT_EQ(add_index("by_serial.ix", 0, 'l', 0, 4), 1);
  const int32_t first = slot(file).header.end_offset;
  ASSERT_EQ(write(30, 1, 'y', 12), 0);
  ASSERT_EQ(write(10, 2, 'y', 20), 0);
  ASSERT_EQ(write(20, 3, 'Y', 9), 0);
  EXPECT_EQ(slot(file).header.record_count, 3);
  EXPECT_EQ(slot(file).header.end_offset, first + 12 + 20 + 9 + 9);
  EXPECT_EQ(slot(file).state, REC_SLOT_DIRTY);
  // The current record in physical order is the one written last.
  EXPECT_EQ(slot(file).current_number, 3);
  EXPECT_EQ(slot(file).current_address, first + 12 + 20 + 6);
  EXPECT_EQ(walk(0), (std::vector<int32_t>{10, 20, 30}));
  EXPECT_EQ(address_of(10, 0), first + 15);
  EXPECT_EQ(address_of(2, 1), first + 15);  // the serial key finds the same record
  // Closing writes the counters; reopening sees three records.
  ASSERT_EQ(rec_close_file(file, session), 0);
  file = rec_open_data_file(path("data.d").c_str(), session);
  ASSERT_GE(file, 0);
  EXPECT_EQ(slot(file).header.record_count, 3);
}

TEST_F(KeyedWriteTest, WithoutIndexFilesTheRecordIsOnlyAppended) {
  file = create_variable("data.d");
  ASSERT_EQ(write(1, 1, 'n'), 0);  // checking mode with nothing to check
  std::vector<uint8_t> buf(8);
  int deleted = 0;
  ASSERT_EQ(rec_read_first(file, buf.data(), &deleted, session), 0);
  EXPECT_EQ(buf, keyed_record(1, 1));
}

TEST_F(KeyedWriteTest, RefusedLengthsAndShortRecordsChangeNothing) {
  file = create_variable("data.d");
  ASSERT_EQ(add_index("a.ix"), 0);
  const rec_header_image before = slot(file).header;
  std::vector<uint8_t> r(65001, 1);
  struct {
    int32_t length;
    int expected;
  } cases[] = {
      {0, REC_E_WRITE_LENGTH},
      {65001, REC_E_WRITE_LENGTH},
      {3, REC_E_RECORD_TOO_SHORT},  // the key's 4-byte part does not fit in 3 bytes
  };
  for (const auto& c : cases) {
    EXPECT_EQ(rec_write_record(file, r.data(), c.length, 'y', session), c.expected) << c.length;
  }
  EXPECT_EQ(rec_write_record(file, nullptr, 8, 'y', session), REC_E_WRITE_LENGTH);
  EXPECT_EQ(std::memcmp(&slot(file).header, &before, sizeof before), 0);
  EXPECT_EQ(rec_write_record(99, r.data(), 8, 'y', session), REC_E_BAD_FILE_NUMBER);
}

TEST_F(KeyedWriteTest, FailedRecordTransferLeavesCountersAsTheyWere) {
  ASSERT_EQ(open_keyed(8), 0);
  ASSERT_EQ(write(1, 1), 0);
  const rec_header_image before = slot(file).header;
  const int32_t current = slot(file).current_number;
  rec_io_fail_nth(REC_IO_OP_WRITE, 1, REC_IO_FAULT_SHORT);  // the record's one transfer
  EXPECT_EQ(write(2, 2), REC_E_WRITE_REST);
  EXPECT_EQ(std::memcmp(&slot(file).header, &before, sizeof before), 0);
  EXPECT_EQ(slot(file).current_number, current);
  int deleted = 0;
  EXPECT_EQ(serial_of(2, &deleted), REC_E_KEY_NOT_FOUND);
  // The next write takes the same place.
  ASSERT_EQ(write(3, 3), 0);
  EXPECT_EQ(address_of(3), record_address(2));
}

// ---- Checking mode -------------------------------------------------------------------------

TEST_F(KeyedWriteTest, CheckingModeRefusesAnExistingKeyValueAlsoOfADeletedRecord) {
  ASSERT_EQ(open_keyed(8), 0);
  ASSERT_EQ(add_index("b.ix", 0, 'l', 0, 4), 1);
  ASSERT_EQ(write(10, 1, 'n'), 0);
  ASSERT_EQ(write(20, 2, 'n'), 0);
  ASSERT_EQ(delete_value(20), 0);
  const rec_header_image before = slot(file).header;
  // A value of the first key, of the second key, and of a deleted record are all refused.
  EXPECT_EQ(write(10, 9, 'n'), REC_E_KEY_EXISTS);
  EXPECT_EQ(write(99, 1, 'x'), REC_E_KEY_EXISTS);
  EXPECT_EQ(write(20, 7, 'n'), REC_E_KEY_EXISTS);
  EXPECT_EQ(std::memcmp(&slot(file).header, &before, sizeof before), 0);
  // Immediate mode writes it: its entry sits beside the deleted record's.
  ASSERT_EQ(write(20, 7, 'y'), 0);
  EXPECT_EQ(walk(0), (std::vector<int32_t>{10, 20, 20}));
  int deleted = 1;
  EXPECT_EQ(serial_of(20, &deleted), 7);  // equal values: the higher address comes first
  EXPECT_EQ(deleted, 0);
  ASSERT_EQ(write(30, 8, 'n'), 0);
}

// ---- Delete --------------------------------------------------------------------------------

TEST_F(KeyedWriteTest, DeleteMarksTheRecordAndKeepsItsEntries) {
  ASSERT_EQ(open_keyed(8), 0);
  EXPECT_EQ(rec_delete_record(file, 0, 0, session), REC_E_NO_POSITION);
  ASSERT_EQ(write(10, 1), 0);
  ASSERT_EQ(write(20, 2), 0);
  ASSERT_EQ(delete_value(10), 0);
  EXPECT_EQ(slot(file).header.deleted_count, 1);
  EXPECT_EQ(rec_delete_record(file, 0, 0, session), REC_E_ALREADY_DELETED);
  EXPECT_EQ(slot(file).header.deleted_count, 1);
  int deleted = 0;
  EXPECT_EQ(serial_of(10, &deleted), 1);
  EXPECT_EQ(deleted, 1);
  std::vector<uint8_t> buf(8);
  ASSERT_EQ(rec_read_first(file, buf.data(), &deleted, session), 0);
  EXPECT_EQ(deleted, 1);
  EXPECT_EQ(buf, keyed_record(10, 1));  // only the mark changed
  // The write leaves the key positioned on the new entry: a delete then takes that record.
  ASSERT_EQ(write(30, 3), 0);
  ASSERT_EQ(rec_delete_record(file, 0, 0, session), 0);
  EXPECT_EQ(serial_of(30, &deleted), 3);
  EXPECT_EQ(deleted, 1);
  EXPECT_EQ(rec_delete_record(file, 0, 5, session), REC_E_KEY_NUMBER);
  EXPECT_EQ(rec_delete_record(file, 3, 0, session), REC_E_INDEX_NOT_OPEN);
}

TEST_F(KeyedWriteTest, DeleteOfAScrambledFileIsReadBack) {
  ASSERT_EQ(open_keyed(8), 0);
  rec_set_scrambling(file, 1);
  ASSERT_EQ(write(10, 1), 0);
  ASSERT_EQ(write(20, 2), 0);
  ASSERT_EQ(delete_value(20), 0);
  ASSERT_EQ(rec_close_file(file, session), 0);
  file = rec_open_data_file(path("data.d").c_str(), session);
  rec_set_scrambling(file, 1);
  std::vector<uint8_t> buf(8);
  int deleted = 1;
  ASSERT_EQ(rec_read_first(file, buf.data(), &deleted, session), 0);
  EXPECT_EQ(deleted, 0);
  ASSERT_EQ(rec_read_next(file, buf.data(), &deleted, session), 0);
  EXPECT_EQ(deleted, 1);
  EXPECT_EQ(buf, keyed_record(20, 2));
  EXPECT_EQ(slot(file).header.deleted_count, 1);
}

TEST_F(KeyedWriteTest, FailedMarkWriteCountsNothing) {
  ASSERT_EQ(open_keyed(8), 0);
  ASSERT_EQ(write(10, 1), 0);
  int32_t address = 0;
  ASSERT_EQ(rec_find_key(file, 0, 0, packed(10).data(), &address, session), 0);
  rec_io_fail_nth(REC_IO_OP_WRITE, 1, REC_IO_FAULT_FAIL);
  EXPECT_EQ(rec_delete_record(file, 0, 0, session), REC_E_WRITE_REST);
  EXPECT_EQ(slot(file).header.deleted_count, 0);
  ASSERT_EQ(rec_delete_record(file, 0, 0, session), 0);
  EXPECT_EQ(slot(file).header.deleted_count, 1);
}

TEST_F(KeyedWriteTest, WriteAndDeleteUnderLockingWriteTheHeaderAndReleaseTheirLocks) {
  ASSERT_EQ(rec_set_locking('y', session), 0);
  ASSERT_EQ(open_keyed(8), 0);
  for (int v = 1; v <= 12; ++v) ASSERT_EQ(write(v * 10, v, v % 2 ? 'y' : 'n'), 0);
  EXPECT_TRUE(no_locks_left());
  EXPECT_EQ(write(30, 99, 'n'), REC_E_KEY_EXISTS);
  EXPECT_TRUE(no_locks_left());
  ASSERT_EQ(delete_value(50), 0);
  EXPECT_EQ(rec_delete_record(file, 0, 0, session), REC_E_ALREADY_DELETED);
  EXPECT_TRUE(no_locks_left());
  // The header reached the file at once.
  std::vector<uint8_t> bytes = file_bytes(path("data.d"));
  ASSERT_GE(bytes.size(), 24u);
  EXPECT_EQ(rec_get_i32(&bytes[4]), 12);
  EXPECT_EQ(rec_get_i32(&bytes[8]), 1);
  EXPECT_EQ(rec_get_i32(&bytes[16]), slot(file).header.end_offset);
}

// Every way out of a write that took the header lock gives it up: a refused length, a refused
// duplicate, and a failure of each of its first file writes (record, header, key).
TEST_F(KeyedWriteTest, FailedWritesUnderLockingReleaseTheHeaderLock) {
  ASSERT_EQ(rec_set_locking('y', session), 0);
  ASSERT_EQ(open_keyed(8), 0);
  ASSERT_EQ(write(10, 1), 0);
  EXPECT_EQ(rec_write_record(file, nullptr, 8, 'y', session), REC_E_WRITE_LENGTH);
  EXPECT_TRUE(no_locks_left());
  EXPECT_EQ(write(10, 2, 'n'), REC_E_KEY_EXISTS);
  EXPECT_TRUE(no_locks_left());
  for (int nth = 1; nth <= 3; ++nth) {
    rec_io_fail_nth(REC_IO_OP_WRITE, nth, REC_IO_FAULT_FAIL);
    EXPECT_LT(write(20 + nth, 3), 0) << "write call " << nth;
    EXPECT_TRUE(no_locks_left()) << "write call " << nth;
    rec_io_clear_faults();
  }
}

// ---- Reuse of deleted places ---------------------------------------------------------------

TEST_F(KeyedWriteTest, ReuseTakesThePlaceOfRecordTwoOfThree) {
  ASSERT_EQ(rec_set_reuse('y', session), 0);
  ASSERT_EQ(open_keyed(8), 0);
  ASSERT_EQ(write(10, 1), 0);
  ASSERT_EQ(write(20, 2), 0);
  ASSERT_EQ(write(30, 3), 0);
  const int32_t end = slot(file).header.end_offset;
  ASSERT_EQ(delete_value(20), 0);
  EXPECT_EQ(slot(file).reuse_position, record_address(2));
  ASSERT_EQ(write(25, 4), 0);
  EXPECT_EQ(address_of(25), record_address(2));
  EXPECT_EQ(slot(file).header.record_count, 3);
  EXPECT_EQ(slot(file).header.deleted_count, 0);
  EXPECT_EQ(slot(file).header.end_offset, end);
  EXPECT_EQ(slot(file).reuse_position, -1);
  int deleted = 0;
  EXPECT_EQ(serial_of(20, &deleted), REC_E_KEY_NOT_FOUND);
  EXPECT_EQ(walk(), (std::vector<int32_t>{10, 25, 30}));
  // Nothing is left to reuse: the next write appends.
  ASSERT_EQ(write(40, 5), 0);
  EXPECT_EQ(address_of(40), end);
}

TEST_F(KeyedWriteTest, ReuseSkipsAPlaceWhoseEntryIsAloneInItsLeaf) {
  ASSERT_EQ(rec_set_reuse('y', session), 0);
  ASSERT_EQ(open_keyed(8, 2), 0);  // C = 4
  // Physical order 40, 50, 10, 20, 30; the fifth insertion splits the leaf into 10 20 30 | 40 50.
  for (int32_t v : {40, 50, 10, 20, 30}) ASSERT_EQ(write(v, v), 0);
  const int32_t end = slot(file).header.end_offset;
  ASSERT_EQ(delete_value(40), 0);
  ASSERT_EQ(delete_value(50), 0);
  EXPECT_EQ(slot(file).reuse_position, record_address(1));
  // Record 1 (40) shares its leaf with 50: its place is taken and its entry goes.
  ASSERT_EQ(write(5, 5), 0);
  EXPECT_EQ(address_of(5), record_address(1));
  EXPECT_EQ(slot(file).reuse_position, record_address(2));
  EXPECT_EQ(slot(file).header.deleted_count, 1);
  // Record 2 (50) is now alone in its leaf: it is not reused and the write appends.
  ASSERT_EQ(write(7, 7), 0);
  EXPECT_EQ(address_of(7), end);
  EXPECT_EQ(slot(file).header.record_count, 6);
  EXPECT_EQ(slot(file).header.deleted_count, 1);
  EXPECT_EQ(slot(file).reuse_position, -1);
  int deleted = 0;
  EXPECT_EQ(serial_of(50, &deleted), 50);
  EXPECT_EQ(deleted, 1);
  EXPECT_EQ(walk(), (std::vector<int32_t>{5, 7, 10, 20, 30, 50}));
}

TEST_F(KeyedWriteTest, ReuseMovesOnToTheNextDeletedRecord) {
  ASSERT_EQ(rec_set_reuse('y', session), 0);
  ASSERT_EQ(open_keyed(8), 0);
  for (int32_t v = 1; v <= 6; ++v) ASSERT_EQ(write(v, v), 0);
  ASSERT_EQ(delete_value(5), 0);
  ASSERT_EQ(delete_value(2), 0);  // lower: it becomes the reuse position
  ASSERT_EQ(delete_value(4), 0);
  EXPECT_EQ(slot(file).reuse_position, record_address(2));
  ASSERT_EQ(write(20, 20), 0);
  EXPECT_EQ(address_of(20), record_address(2));
  EXPECT_EQ(slot(file).reuse_position, record_address(4));
  EXPECT_EQ(slot(file).current_number, 4);  // the reuse search moved the current record on
  ASSERT_EQ(write(40, 40), 0);
  ASSERT_EQ(write(50, 50), 0);
  EXPECT_EQ(address_of(40), record_address(4));
  EXPECT_EQ(address_of(50), record_address(5));
  EXPECT_EQ(slot(file).header.deleted_count, 0);
  EXPECT_EQ(slot(file).header.record_count, 6);
  EXPECT_EQ(walk(), (std::vector<int32_t>{1, 3, 6, 20, 40, 50}));
}

TEST_F(KeyedWriteTest, ReuseRemovesTheOldEntriesFromEveryIndexFile) {
  ASSERT_EQ(rec_set_reuse('y', session), 0);
  ASSERT_EQ(open_keyed(8), 0);
  ASSERT_EQ(add_index("serial.ix", 0, 'l', 0, 4), 1);
  for (int32_t v = 1; v <= 3; ++v) ASSERT_EQ(write(v * 10, v), 0);
  ASSERT_EQ(delete_value(20), 0);
  ASSERT_EQ(write(25, 9), 0);
  EXPECT_EQ(address_of(25, 0), record_address(2));
  EXPECT_EQ(address_of(9, 1), record_address(2));
  EXPECT_EQ(address_of(20, 0), REC_E_KEY_NOT_FOUND);
  EXPECT_EQ(address_of(2, 1), REC_E_KEY_NOT_FOUND);
  EXPECT_EQ(walk(1), (std::vector<int32_t>{10, 30, 25}));  // by serial 1, 3, 9
}

TEST_F(KeyedWriteTest, ReuseWithoutOpenIndexFilesTakesTheFirstDeletedPlace) {
  ASSERT_EQ(rec_set_reuse('y', session), 0);
  ASSERT_EQ(open_keyed(8), 0);
  for (int32_t v = 1; v <= 3; ++v) ASSERT_EQ(write(v, v), 0);
  ASSERT_EQ(delete_value(2), 0);
  ASSERT_EQ(rec_close_index_file(file, 0, session), 0);
  ASSERT_EQ(write(7, 7), 0);
  EXPECT_EQ(slot(file).header.record_count, 3);
  EXPECT_EQ(slot(file).header.deleted_count, 0);
  std::vector<uint8_t> buf(8);
  int deleted = 1;
  int32_t address = record_address(2);
  ASSERT_EQ(rec_read_record_at(file, buf.data(), &address, &deleted, session), 0);
  EXPECT_EQ(buf, keyed_record(7, 7));
  EXPECT_EQ(deleted, 0);
}

TEST_F(KeyedWriteTest, ReuseNeverOverwritesALiveRecord) {
  ASSERT_EQ(rec_set_reuse('y', session), 0);
  ASSERT_EQ(open_keyed(8), 0);
  for (int32_t v = 1; v <= 3; ++v) ASSERT_EQ(write(v, v), 0);
  // A reuse position left on a live record (as after a recall elsewhere) is not taken.
  slot(file).reuse_position = record_address(2);
  const int32_t end = slot(file).header.end_offset;
  ASSERT_EQ(write(9, 9), 0);
  EXPECT_EQ(address_of(9), end);
  int deleted = 1;
  EXPECT_EQ(serial_of(2, &deleted), 2);
  EXPECT_EQ(deleted, 0);
  EXPECT_EQ(slot(file).reuse_position, -1);
}

TEST_F(KeyedWriteTest, ReuseOffOrVariableLengthAlwaysAppends) {
  // Variable length, reuse on: deletions record no reuse position.
  ASSERT_EQ(rec_set_reuse('y', session), 0);
  file = create_variable("data.d");
  ASSERT_EQ(add_index("a.ix"), 0);
  ASSERT_EQ(write(1, 1), 0);
  ASSERT_EQ(write(2, 2), 0);
  ASSERT_EQ(delete_value(1), 0);
  EXPECT_EQ(slot(file).reuse_position, -1);
  const int32_t end = slot(file).header.end_offset;
  ASSERT_EQ(write(3, 3), 0);
  EXPECT_EQ(address_of(3), end);
  ASSERT_EQ(rec_close_file(file, session), 0);
  // Fixed length, reuse off.
  ASSERT_EQ(rec_set_reuse('n', session), 0);
  file = rec_create_data_file(path("fixed.d").c_str(), 8, 0, nullptr, session);
  ASSERT_EQ(add_index("b.ix"), 0);
  ASSERT_EQ(write(1, 1), 0);
  ASSERT_EQ(write(2, 2), 0);
  ASSERT_EQ(delete_value(1), 0);
  EXPECT_EQ(slot(file).reuse_position, -1);
  ASSERT_EQ(write(3, 3), 0);
  EXPECT_EQ(address_of(3), record_address(3));
}

TEST_F(KeyedWriteTest, OpenFindsTheFirstReusablePlace) {
  ASSERT_EQ(rec_set_reuse('y', session), 0);
  ASSERT_EQ(open_keyed(8), 0);
  for (int32_t v = 1; v <= 4; ++v) ASSERT_EQ(write(v, v), 0);
  ASSERT_EQ(delete_value(3), 0);
  ASSERT_EQ(rec_close_file(file, session), 0);
  file = rec_open_data_file(path("data.d").c_str(), session);
  ASSERT_GE(file, 0);
  EXPECT_EQ(slot(file).reuse_position, record_address(3));
  char flags[] = "y";
  ASSERT_EQ(rec_open_index_file(file, path("a.ix").c_str(), flags, session), 0);
  ASSERT_EQ(write(30, 30), 0);
  EXPECT_EQ(address_of(30), record_address(3));
  EXPECT_EQ(walk(), (std::vector<int32_t>{1, 2, 4, 30}));
}

TEST_F(KeyedWriteTest, ReuseUnderLockingReleasesEveryLock) {
  ASSERT_EQ(rec_set_locking('y', session), 0);
  ASSERT_EQ(rec_set_reuse('y', session), 0);
  ASSERT_EQ(open_keyed(8), 0);
  for (int32_t v = 1; v <= 3; ++v) ASSERT_EQ(write(v, v), 0);
  ASSERT_EQ(delete_value(2), 0);
  ASSERT_EQ(write(22, 22, 'n'), 0);
  EXPECT_EQ(address_of(22), record_address(2));
  EXPECT_TRUE(no_locks_left());
  std::vector<uint8_t> bytes = file_bytes(path("data.d"));
  EXPECT_EQ(rec_get_i32(&bytes[4]), 3);
  EXPECT_EQ(rec_get_i32(&bytes[8]), 0);
}

// ---- Reuse bookkeeping ---------------------------------------------------------------------

TEST_F(KeyedWriteTest, NoteDeletedKeepsTheLowestPlace) {
  ASSERT_EQ(rec_set_reuse('y', session), 0);
  file = rec_create_data_file(path("data.d").c_str(), 8, 0, nullptr, session);
  for (int32_t v = 1; v <= 3; ++v) ASSERT_EQ(write(v, v), 0);
  ASSERT_EQ(rec_note_deleted(file, record_address(3), session), 0);
  EXPECT_EQ(slot(file).reuse_position, record_address(3));
  ASSERT_EQ(rec_note_deleted(file, record_address(1), session), 0);
  ASSERT_EQ(rec_note_deleted(file, record_address(2), session), 0);
  EXPECT_EQ(slot(file).reuse_position, record_address(1));
  EXPECT_EQ(rec_note_deleted(15, 0, session), REC_E_BAD_FILE_NUMBER);
}

TEST_F(KeyedWriteTest, NextReusableWithoutFurtherDeletedRecordsRestoresTheCurrentRecord) {
  ASSERT_EQ(rec_set_reuse('y', session), 0);
  ASSERT_EQ(open_keyed(8), 0);
  for (int32_t v = 1; v <= 4; ++v) ASSERT_EQ(write(v, v), 0);
  ASSERT_EQ(delete_value(3), 0);
  std::vector<uint8_t> buf(8);
  int deleted = 0;
  ASSERT_EQ(rec_read_first(file, buf.data(), &deleted, session), 0);
  // From record 3 nothing deleted lies further on.
  EXPECT_EQ(rec_next_reusable(file, session), 1);
  EXPECT_EQ(slot(file).reuse_position, -1);
  EXPECT_EQ(slot(file).current_number, 1);
  // A position that names no record start is no candidate.
  slot(file).reuse_position = record_address(2) + 1;
  EXPECT_EQ(rec_next_reusable(file, session), 1);
  EXPECT_EQ(slot(file).reuse_position, -1);
}

// ---- Two processes -------------------------------------------------------------------------

TEST_F(KeyedWriteTest, TwoProcessesWritingWithLockingLoseNoRecordAndNoKey) {
  constexpr int kPerWriter = 150;
  ASSERT_EQ(open_keyed(8, 2), 0);  // C = 4: the writers split nodes all the time
  ASSERT_EQ(rec_close_file(file, session), 0);
  const std::string data = path("data.d");
  const std::string index = path("a.ix");
  auto writer = [&](int id) {
    int s = rec_open_session();
    if (s < 0 || rec_set_locking('y', s) < 0) return -9999;
    int f = rec_open_data_file(data.c_str(), s);
    if (f < 0) return f;
    char flags[] = "y";
    int rc = rec_open_index_file(f, index.c_str(), flags, s);
    if (rc < 0) return rc;
    for (int n = 0; n < kPerWriter && rc >= 0; ++n) {
      // Interleaved values, so that both writers insert into the same leaves.
      std::vector<uint8_t> r = keyed_record(2 * n + id, id);
      rc = rec_write_record(f, r.data(), 8, 'y', s);
    }
    int close_rc = rec_close_file(f, s);
    return rc < 0 ? rc : close_rc;
  };
  child_run writers[2];
  for (int id = 0; id < 2; ++id) writers[id] = start_in_child([&, id] { return writer(id); });
  for (int id = 0; id < 2; ++id) EXPECT_EQ(finish_child(writers[id]), 0) << "writer " << id;
  file = rec_open_data_file(data.c_str(), session);
  ASSERT_GE(file, 0);
  char flags[] = "y";
  ASSERT_EQ(rec_open_index_file(file, index.c_str(), flags, session), 0);
  EXPECT_EQ(slot(file).header.record_count, 2 * kPerWriter);
  std::vector<int32_t> expected;
  for (int32_t v = 0; v < 2 * kPerWriter; ++v) expected.push_back(v);
  EXPECT_EQ(walk(), expected);
  for (int32_t v = 0; v < 2 * kPerWriter; v += 37) {
    int deleted = 1;
    EXPECT_EQ(serial_of(v, &deleted), v % 2) << v;
  }
}

}  // namespace
