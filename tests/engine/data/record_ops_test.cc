// Further record operations: reads by number, current, last and previous in fixed- and
// variable-length files, the current record's info, moves between the current record and a key
// entry, and deletion and recall in all their forms, with the counts, keys, reuse position,
// scrambling and locks they must keep right.
#include <functional>

#include "engine/data/record_ops_fixture.h"

namespace {

// ---- Reads by number, current, last, previous ---------------------------------------------

TEST_F(RecordOpsTest, ReadByNumberFindsEachRecordInBothFileKinds) {
  // Both passes use the same file names, data.d and a.ix, so the pass for one file kind must close
  // and remove its files before the other can create them afresh.
  for (int32_t length : {12, REC_VARIABLE_LENGTH}) {
    SCOPED_TRACE(length);
    open_keyed(length);
    // Record n gets value n * 10 and serial n, so a record number can be checked against both the
    // index and the body. In the variable-length pass the bodies are 13, 14, 15 and 16 bytes long.
    for (int32_t s = 1; s <= 4; ++s) put(s * 10, s);
    // The order 3, 1, 4, 2 jumps both back and forward, so a search that could only go on from the
    // current record would fail here.
    for (int32_t number : {3, 1, 4, 2}) {
      int32_t address = 0, body = 0;
      int deleted = 1;
      // deleted starts at 1, so the 0 expected below must have been stored by the call.
      ASSERT_EQ(rec_locate_record(file, number, &address, &deleted, &body, session), 0);
      EXPECT_EQ(address, address_of(number * 10)) << number;  // the key's address of that record
      EXPECT_EQ(body, int32_t(length_of(number)));
      EXPECT_EQ(deleted, 0);
      EXPECT_EQ(serial_at(number, &deleted), number);
      EXPECT_EQ(slot(file).current_number, number);
      EXPECT_EQ(slot(file).current_address, address);
    }
    // Read next goes on from the record read by number.
    std::vector<uint8_t> buf(64);
    int deleted = 0;
    ASSERT_EQ(serial_at(2, &deleted), 2);
    ASSERT_EQ(rec_read_next(file, buf.data(), &deleted, session), 0);
    EXPECT_EQ(serial_of(buf), 3);
    // These are the two sides of the valid range 1 to 4: zero and a negative number below it, and
    // the first number past the last record.
    for (int32_t bad : {0, -1, 5}) {
      int32_t address = 0, body = 0;
      EXPECT_EQ(rec_locate_record(file, bad, &address, &deleted, &body, session),
                REC_E_BAD_RECORD_NUMBER);
      EXPECT_EQ(serial_at(bad, &deleted), REC_E_BAD_RECORD_NUMBER);
    }
    EXPECT_EQ(slot(file).current_number, 3);  // failed reads leave the current record
    ASSERT_EQ(rec_close_file(file, session), 0);
    ASSERT_EQ(std::system(("rm -f '" + path("data.d") + "' '" + path("a.ix") + "'").c_str()), 0);
  }
}

TEST_F(RecordOpsTest, LastAndPreviousStepBackThroughAFixedLengthFile) {
  // A file just created and still empty has no current record, so both reads below must report
  // that and not a missing last record.
  open_keyed(12);
  std::vector<uint8_t> buf(12);
  int deleted = 0;
  EXPECT_EQ(rec_read_last(file, buf.data(), &deleted, session), REC_E_NO_CURRENT_RECORD);
  EXPECT_EQ(rec_read_current(file, buf.data(), &deleted, session), REC_E_NO_CURRENT_RECORD);
  for (int32_t s = 1; s <= 3; ++s) put(s * 10, s);
  // Starting on record 1 makes the read of the last record a real move, from 1 to 3.
  ASSERT_EQ(rec_read_first(file, buf.data(), &deleted, session), 0);
  ASSERT_EQ(rec_read_last(file, buf.data(), &deleted, session), 0);
  EXPECT_EQ(serial_of(buf), 3);
  EXPECT_EQ(slot(file).current_number, 3);
  ASSERT_EQ(rec_read_previous(file, buf.data(), &deleted, session), 0);
  EXPECT_EQ(serial_of(buf), 2);
  // Reading the current record again must not move it: the next step back still starts from record
  // 2 and gives record 1.
  ASSERT_EQ(rec_read_current(file, buf.data(), &deleted, session), 0);
  EXPECT_EQ(serial_of(buf), 2);
  ASSERT_EQ(rec_read_previous(file, buf.data(), &deleted, session), 0);
  EXPECT_EQ(serial_of(buf), 1);
  // On record 1 there is no previous record; the current record stays 1.
  EXPECT_EQ(rec_read_previous(file, buf.data(), &deleted, session), REC_E_NO_PREVIOUS_RECORD);
  EXPECT_EQ(slot(file).current_number, 1);
  EXPECT_EQ(slot(file).current_address, address_of(10));
  // The refused step back must leave a usable position, so reading next from record 1 gives record
  // 2.
  ASSERT_EQ(rec_read_next(file, buf.data(), &deleted, session), 0);
  EXPECT_EQ(serial_of(buf), 2);
}

TEST_F(RecordOpsTest, LastAndPreviousRefuseVariableLengthAndEmptyFiles) {
  open_keyed(REC_VARIABLE_LENGTH);
  put(10, 1);
  put(20, 2);
  std::vector<uint8_t> buf(64);
  int deleted = 0;
  // With record 2 current there is a record before it, so the refusals below come from the file
  // kind and not from a missing position.
  ASSERT_EQ(serial_at(2, &deleted), 2);
  EXPECT_EQ(rec_read_previous(file, buf.data(), &deleted, session), REC_E_VARIABLE_LENGTH);
  EXPECT_EQ(rec_read_last(file, buf.data(), &deleted, session), REC_E_VARIABLE_LENGTH);
  // A fixed-length file opened empty has record 1 current but no record to read.
  int empty = rec_create_data_file(path("empty.d").c_str(), 12, 0, nullptr, session);
  ASSERT_GE(empty, 0);
  // Closing and opening again matters, because a file just created reports REC_E_NO_CURRENT_RECORD
  // for a read of the last record, while one opened empty reports REC_E_LAST_NO_RECORDS.
  ASSERT_EQ(rec_close_file(empty, session), 0);
  empty = rec_open_data_file(path("empty.d").c_str(), session);
  ASSERT_GE(empty, 0);
  EXPECT_EQ(rec_read_last(empty, buf.data(), &deleted, session), REC_E_LAST_NO_RECORDS);
  EXPECT_EQ(rec_read_previous(empty, buf.data(), &deleted, session), REC_E_NO_CURRENT_RECORD);
  EXPECT_EQ(rec_read_current(empty, buf.data(), &deleted, session), REC_E_NO_CURRENT_RECORD);
  EXPECT_EQ(rec_read_last(99, buf.data(), &deleted, session), REC_E_BAD_FILE_NUMBER);
}

TEST_F(RecordOpsTest, CapacityFormsRefuseABodyLongerThanTheBuffer) {
  open_keyed(REC_VARIABLE_LENGTH);
  put(10, 1);  // 13 bytes
  put(20, 8);  // 20 bytes
  // The 0xEE filling shows up a partial copy: after a refused read all 16 bytes must still hold
  // it. Of the two bodies, the one of 13 bytes fits this buffer and the one of 20 does not.
  std::vector<uint8_t> buf(16, 0xEE);
  int deleted = 0;
  EXPECT_EQ(rec_read_by_number_n(file, 2, buf.data(), 16, &deleted, session),
            REC_E_RECORD_TOO_LONG);
  EXPECT_EQ(buf, std::vector<uint8_t>(16, 0xEE));
  ASSERT_EQ(rec_read_by_number_n(file, 1, buf.data(), 16, &deleted, session), 0);
  // The limit is exact for the 13-byte body: a capacity of 12 is refused and 13 is enough. The
  // buffer itself stays 16 bytes long; just the stated capacity changes.
  EXPECT_EQ(rec_read_current_n(file, buf.data(), 12, &deleted, session), REC_E_RECORD_TOO_LONG);
  EXPECT_EQ(rec_read_current_n(file, buf.data(), 13, &deleted, session), 0);
  EXPECT_EQ(rec_read_by_number(file, 1, nullptr, &deleted, session), REC_E_NULL_ARGUMENT);
}

TEST_F(RecordOpsTest, WalkOverADamagedLengthStopsInsideTheRecordArea) {
  open_keyed(REC_VARIABLE_LENGTH);
  for (int32_t s = 1; s <= 3; ++s) put(s * 10, s);
  // The file is closed before its bytes are edited, so that the engine's own writes at close
  // cannot undo the change.
  ASSERT_EQ(rec_close_file(file, session), 0);
  // Record 1's length is made 60000: the record after it would lie past end_offset.
  std::vector<uint8_t> bytes = file_bytes(path("data.d"));
  // The first record of this file starts at REC_FIELD_TABLE_OFFSET, and its 16-bit length field
  // lies REC_RECORD_LENGTH bytes into it. The true length is 13; 60000 still fits in 16 bits.
  const int32_t first = REC_FIELD_TABLE_OFFSET;
  rec_put_u16(&bytes[size_t(first) + REC_RECORD_LENGTH], 60000);
  write_file_bytes(path("data.d"), bytes);
  file = rec_open_data_file(path("data.d").c_str(), session);
  ASSERT_GE(file, 0);
  std::vector<uint8_t> buf(64);
  int deleted = 0;
  int32_t address = 0, length = 0;
  // Even record 1 is refused, though its start is valid, because its body would run past the end
  // of the record area.
  EXPECT_EQ(rec_locate_record(file, 1, &address, &deleted, &length, session),
            REC_E_BAD_RECORD_ADDRESS);
  // Records 2 and 3 are undamaged, but their places follow from the lengths before them, so the
  // walk has to stop at record 1. The deletion must fail in the same way before it touches the
  // deleted count.
  EXPECT_EQ(rec_read_by_number(file, 3, buf.data(), &deleted, session), REC_E_BAD_RECORD_ADDRESS);
  EXPECT_EQ(rec_delete_by_number(file, 2, session), REC_E_BAD_RECORD_ADDRESS);
  EXPECT_EQ(slot(file).header.deleted_count, 0);
}

TEST_F(RecordOpsTest, CurrentRecordInfoGivesNumberLengthAndMark) {
  open_keyed(REC_VARIABLE_LENGTH);
  int32_t number = 0, length = 0;
  int deleted = 0;
  EXPECT_EQ(rec_current_record_info(file, &number, &deleted, &length, session),
            REC_E_NO_CURRENT_RECORD);
  for (int32_t s = 1; s <= 3; ++s) put(s * 10, s);
  // Deletion by number also makes the record current, so the info below is about record 2 although
  // record 3 was written last.
  ASSERT_EQ(rec_delete_by_number(file, 2, session), 0);
  ASSERT_EQ(rec_current_record_info(file, &number, &deleted, &length, session), 0);
  EXPECT_EQ(number, 2);
  // put() makes a body of 12 + serial bytes, here 12 + 2, and the deletion mark does not alter
  // that length.
  EXPECT_EQ(length, 14);
  EXPECT_EQ(deleted, 1);
  ASSERT_EQ(serial_at(3, &deleted), 3);
  ASSERT_EQ(rec_current_record_info(file, &number, &deleted, &length, session), 0);
  EXPECT_EQ(number, 3);
  EXPECT_EQ(length, 15);
  EXPECT_EQ(deleted, 0);
}

// ---- Between the current record and a key entry ---------------------------------------------

TEST_F(RecordOpsTest, PositionOnKeyMakesTheEntrysRecordCurrent) {
  for (int32_t length : {12, REC_VARIABLE_LENGTH}) {
    SCOPED_TRACE(length);
    open_keyed(length);
    // Physical order 30, 10, 20.
    put(30, 1);
    put(10, 2);
    put(20, 3);
    int32_t number = 0;
    // No lookup is needed first: writing a record leaves the key on the entry it added. The last
    // write was value 20, which is physically record 3.
    EXPECT_EQ(rec_position_on_key(file, 0, 0, &number, session), 0);  // the write's entry
    EXPECT_EQ(number, 3);
    int deleted = 0;
    // lookup() returns its whole 512-byte buffer on success and an empty vector on failure, so the
    // size tells whether the value was found. The search also moves the key to the entry of 10.
    ASSERT_EQ(lookup(10, &deleted).size(), 512u);
    ASSERT_EQ(rec_position_on_key(file, 0, 0, &number, session), 0);
    EXPECT_EQ(number, 2);
    std::vector<uint8_t> buf(64);
    // This shows that the data file's current record moved and not just the reported number: value
    // 10 is second in the file, although it is first in key order.
    ASSERT_EQ(rec_read_current(file, buf.data(), &deleted, session), 0);
    EXPECT_EQ(serial_of(buf), 2);
    ASSERT_EQ(rec_read_next(file, buf.data(), &deleted, session), 0);
    EXPECT_EQ(serial_of(buf), 3);
    ASSERT_EQ(rec_close_file(file, session), 0);
    ASSERT_EQ(std::system(("rm -f '" + path("data.d") + "' '" + path("a.ix") + "'").c_str()), 0);
  }
}

TEST_F(RecordOpsTest, PositionOnKeyNeedsAPositionedKey) {
  open_keyed(12);
  put(10, 1);
  // A write would leave the key positioned, so the files are closed and opened again to get an
  // open index whose key stands on no entry.
  ASSERT_EQ(rec_close_file(file, session), 0);
  file = rec_open_data_file(path("data.d").c_str(), session);
  char flags[] = "y";
  ASSERT_EQ(rec_open_index_file(file, path("a.ix").c_str(), flags, session), 0);
  int32_t number = 0;
  EXPECT_EQ(rec_position_on_key(file, 0, 0, &number, session), REC_E_NO_POSITION);
  // A wrong index number and a wrong key number have codes of their own: the file has just index 0
  // open, and that index has the one key 0.
  EXPECT_EQ(rec_position_on_key(file, 1, 0, &number, session), REC_E_INDEX_NOT_OPEN);
  EXPECT_EQ(rec_position_on_key(file, 0, 3, &number, session), REC_E_KEY_NUMBER);
}

TEST_F(RecordOpsTest, PositionOnKeyRefusesAnEntryThatPointsAtNoRecord) {
  for (int32_t length : {12, REC_VARIABLE_LENGTH}) {
    SCOPED_TRACE(length);
    open_keyed(length);
    put(10, 1);
    put(20, 2);
    const int32_t second = address_of(20);
    // Entries of a damaged index: inside record 1, past the last record, before the area.
    for (int32_t bogus : {second - 5, slot(file).header.end_offset, 10}) {
      // Value 15 belongs to no record. Its entry goes into the index alone, between those of 10
      // and 20, and the data file stays as it was.
      std::vector<uint8_t> r = keyed_record(15, 9);
      ASSERT_EQ(rec_insert_key(file, 0, 0, r.data(), bogus, session), 0);  // positions the key
      // number starts at -1 so that a refused call can be seen to leave it alone.
      int32_t number = -1;
      EXPECT_EQ(rec_position_on_key(file, 0, 0, &number, session), REC_E_BAD_RECORD_ADDRESS)
          << bogus;
      EXPECT_EQ(number, -1);
      // The same value and address are needed to remove this very entry. Without the removal the
      // entries of value 15 would pile up from one address to the next.
      ASSERT_EQ(rec_remove_key(file, 0, 0, r.data(), bogus, session), 0);
    }
    EXPECT_EQ(slot(file).current_number, 2);  // as the last write left it
    ASSERT_EQ(rec_close_file(file, session), 0);
    ASSERT_EQ(std::system(("rm -f '" + path("data.d") + "' '" + path("a.ix") + "'").c_str()), 0);
  }
}

TEST_F(RecordOpsTest, PositionKeyOnCurrentFindsTheRecordsOwnEntryAmongEqualValues) {
  open_keyed(12);
  // Three records of value 5 (entries in descending address order: serial 3, 2, 1) and 9.
  put(5, 1);
  put(5, 2);
  put(5, 3);
  put(9, 4);
  int deleted = 0;
  // Record 2 is made current by its number, so the search has to pick the middle one of three
  // entries with the same value, which the value alone cannot single out.
  ASSERT_EQ(serial_at(2, &deleted), 2);
  // value takes 8 bytes: the 4-byte packed key value followed by the 4-byte address of the record,
  // which are checked separately below.
  std::vector<uint8_t> record(12), value(8);
  int32_t number = 0;
  ASSERT_EQ(rec_position_key_on_current(file, 0, 0, record.data(), value.data(), &number, session),
            0);
  EXPECT_EQ(number, 2);
  EXPECT_EQ(serial_of(record), 2);
  EXPECT_EQ(rec_get_i32(value.data()), 5);
  EXPECT_EQ(rec_get_i32(value.data() + 4), slot(file).current_address);
  // The key stands on record 2's entry: next gives record 1, previous from there record 2, 3.
  std::vector<uint8_t> buf(12);
  ASSERT_EQ(rec_read_next_key(file, 0, 0, buf.data(), &deleted, session), 0);
  EXPECT_EQ(serial_of(buf), 1);
  ASSERT_EQ(rec_read_prev_key(file, 0, 0, buf.data(), &deleted, session), 0);
  EXPECT_EQ(serial_of(buf), 2);
  ASSERT_EQ(rec_read_prev_key(file, 0, 0, buf.data(), &deleted, session), 0);
  EXPECT_EQ(serial_of(buf), 3);
}

TEST_F(RecordOpsTest, PositionKeyOnCurrentGivesOneWhenTheKeyLacksTheRecord) {
  open_keyed(12);
  put(10, 1);
  put(20, 2);
  // A second index file made after the records holds no entry of them.
  std::vector<uint8_t> d = one_part_key('l', 0, 4);
  ASSERT_EQ(rec_create_index_file(file, path("b.ix").c_str(), 1, d.data(), session), 1);
  std::vector<uint8_t> record(12), value(8);
  int32_t number = 0;
  int deleted = 0;
  ASSERT_EQ(serial_at(1, &deleted), 1);
  // The result 1 is not an error: the record number is still given. The key is left without a
  // position, so the read of the next key after it is refused.
  EXPECT_EQ(rec_position_key_on_current(file, 1, 0, record.data(), value.data(), &number, session),
            1);
  EXPECT_EQ(number, 1);
  EXPECT_EQ(rec_read_next_key(file, 1, 0, record.data(), &deleted, session), REC_E_NO_POSITION);
  // Without a current record, and with a record shorter than the key reaches.
  int bare = rec_create_data_file(path("bare.d").c_str(), REC_VARIABLE_LENGTH, 0, nullptr, session);
  // The key covers bytes 8 to 11 of a record, so the 10-byte record made below ends before the key
  // does.
  std::vector<uint8_t> k = one_part_key('l', 0, 8);
  ASSERT_EQ(rec_create_index_file(bare, path("c.ix").c_str(), 1, k.data(), session), 0);
  EXPECT_EQ(rec_position_key_on_current(bare, 0, 0, record.data(), value.data(), &number, session),
            REC_E_NO_CURRENT_RECORD);
  std::vector<uint8_t> shorty = keyed_record(1, 1, 10);
  // The record is put in place directly and the header and current record are set by hand, so that
  // the file holds a record too short for its own key without a key entry being made for it.
  ASSERT_EQ(rec_write_record_at(bare, shorty.data(), 10, slot(bare).header.end_offset, session), 0);
  slot(bare).header.record_count = 1;
  // The record takes 13 bytes of the file: its 10-byte body and 3 bytes besides. end_offset must
  // match this, since record addresses are checked against it.
  slot(bare).header.end_offset += 13;
  slot(bare).current_number = 1;
  // The file was empty, so the record written at its end is also the first one and starts here.
  slot(bare).current_address = REC_FIELD_TABLE_OFFSET;
  EXPECT_EQ(rec_position_key_on_current(bare, 0, 0, record.data(), value.data(), &number, session),
            REC_E_RECORD_TOO_SHORT);
}

// ---- Deletion and recall --------------------------------------------------------------------

TEST_F(RecordOpsTest, DeleteByNumberThenRecallKeepsCountsAndKeys) {
  open_keyed(12);
  for (int32_t s = 1; s <= 3; ++s) put(s * 10, s);
  ASSERT_EQ(rec_delete_by_number(file, 2, session), 0);
  EXPECT_EQ(slot(file).header.deleted_count, 1);
  EXPECT_EQ(slot(file).current_number, 2);
  int deleted = 0;
  EXPECT_EQ(serial_of(lookup(20, &deleted)), 2);  // still found by its key, marked deleted
  EXPECT_EQ(deleted, 1);
  // A second deletion must be refused and not counted again; otherwise deleted_count would drift
  // from the number of marked records.
  EXPECT_EQ(rec_delete_by_number(file, 2, session), REC_E_NUMBER_ALREADY_DELETED);
  EXPECT_EQ(slot(file).header.deleted_count, 1);
  ASSERT_EQ(rec_recall_by_number(file, 2, session), 0);
  EXPECT_EQ(slot(file).header.deleted_count, 0);
  EXPECT_EQ(serial_of(lookup(20, &deleted)), 2);
  EXPECT_EQ(deleted, 0);
  EXPECT_EQ(rec_recall_by_number(file, 2, session), REC_E_NUMBER_NOT_DELETED);
  // The file has 3 records, so 4 is refused as a bad number and not as a record that is not
  // deleted.
  EXPECT_EQ(rec_recall_by_number(file, 4, session), REC_E_BAD_RECORD_NUMBER);
  // The counts reach the file at close.
  ASSERT_EQ(rec_close_file(file, session), 0);
  std::vector<uint8_t> bytes = file_bytes(path("data.d"));
  // The counts are taken from the bytes on disk, since the open file's slot would show them even
  // if they had not been written.
  EXPECT_EQ(rec_get_i32(&bytes[REC_HEADER_OFFSET + REC_HEADER_DELETED_COUNT]), 0);
  EXPECT_EQ(rec_get_i32(&bytes[REC_HEADER_OFFSET + REC_HEADER_RECORD_COUNT]), 3);
}

// One way of finding the record of value 20 (record 2) for a deletion and a recall.
struct mark_case {
  // Shown in the trace of a failing check, to tell which form was running.
  const char* name;
  std::function<int(RecordOpsTest&)> remove;  // deletes the record
  std::function<int(RecordOpsTest&)> recall;  // recalls it
  // The codes expected when the record is already in the wanted state: from a second deletion
  // here, and from a recall of an undeleted record in the next field. They differ from form to
  // form, which shows that the right operation answered.
  int already_deleted;
  int not_deleted;
};

// Puts the key on the entry of value 20, as the forms that work through a key entry take no value
// themselves. The address found is not needed; a negative result is an error code.
int position_on_20(RecordOpsTest& t) {
  int32_t address = 0;
  return rec_find_key(t.file, 0, 0, packed(20).data(), &address, t.session);
}

// Makes record 2 current by reading it, which works for a deleted record too, so a recall can use
// it. The serial is turned into 0 so that the result is 0 or a negative code, as with
// position_on_20().
int current_on_2(RecordOpsTest& t) {
  int deleted = 0;
  int32_t serial = t.serial_at(2, &deleted);
  return serial < 0 ? serial : 0;
}

// The functions find the record anew on each call, because the checks between them read other
// records and would otherwise leave the wrong one current.
const mark_case MARK_CASES[] = {
    {"current",
     [](RecordOpsTest& t) {
       int rc = current_on_2(t);
       return rc < 0 ? rc : rec_delete_current(t.file, t.session);
     },
     [](RecordOpsTest& t) {
       int rc = current_on_2(t);
       return rc < 0 ? rc : rec_recall_current(t.file, t.session);
     },
     REC_E_CURRENT_ALREADY_DELETED, REC_E_CURRENT_NOT_DELETED},
    {"number", [](RecordOpsTest& t) { return rec_delete_by_number(t.file, 2, t.session); },
     [](RecordOpsTest& t) { return rec_recall_by_number(t.file, 2, t.session); },
     REC_E_NUMBER_ALREADY_DELETED, REC_E_NUMBER_NOT_DELETED},
    {"key value",
     [](RecordOpsTest& t) {
       return rec_delete_by_key_value(t.file, 0, 0, packed(20).data(), t.session);
     },
     [](RecordOpsTest& t) {
       return rec_recall_by_key_value(t.file, 0, 0, packed(20).data(), t.session);
     },
     REC_E_VALUE_ALREADY_DELETED, REC_E_VALUE_NOT_DELETED},
    {"key entry",
     [](RecordOpsTest& t) {
       int rc = position_on_20(t);
       return rc < 0 ? rc : rec_delete_record(t.file, 0, 0, t.session);
     },
     [](RecordOpsTest& t) {
       int rc = position_on_20(t);
       return rc < 0 ? rc : rec_recall_record(t.file, 0, 0, t.session);
     },
     REC_E_ALREADY_DELETED, REC_E_ENTRY_NOT_DELETED},
};

TEST_F(RecordOpsTest, EveryFormDeletesAndRecallsTheRecordItFinds) {
  // Each form runs with locking off and then on, and the setting is made before the file is
  // created.
  for (bool locking : {false, true}) {
    ASSERT_EQ(rec_set_locking(locking ? 'y' : 'n', session), 0);
    for (const mark_case& c : MARK_CASES) {
      SCOPED_TRACE(std::string(c.name) + (locking ? " locking" : ""));
      open_keyed(REC_VARIABLE_LENGTH);
      for (int32_t s = 1; s <= 3; ++s) put(s * 10, s);
      int deleted = 0;
      // Nothing is deleted yet, so the recall must be refused with the form's own code before any
      // mark has changed.
      EXPECT_EQ(c.recall(*this), c.not_deleted);
      ASSERT_EQ(c.remove(*this), 0);
      EXPECT_EQ(slot(file).header.deleted_count, 1);
      EXPECT_EQ(serial_at(2, &deleted), 2);
      EXPECT_EQ(deleted, 1);
      // This read also makes record 1 current, so the second deletion below has to find record 2
      // again by its own means.
      EXPECT_EQ(serial_at(1, &deleted), 1);
      EXPECT_EQ(deleted, 0);  // only record 2 changed
      EXPECT_EQ(c.remove(*this), c.already_deleted);
      EXPECT_EQ(slot(file).header.deleted_count, 1);
      ASSERT_EQ(c.recall(*this), 0);
      EXPECT_EQ(slot(file).header.deleted_count, 0);
      EXPECT_EQ(serial_of(lookup(20, &deleted)), 2);
      EXPECT_EQ(deleted, 0);
      if (locking) {
        EXPECT_TRUE(no_locks_left());
        // Each change wrote the header at once.
        ASSERT_EQ(c.remove(*this), 0);
        std::vector<uint8_t> bytes = file_bytes(path("data.d"));
        EXPECT_EQ(rec_get_i32(&bytes[REC_HEADER_OFFSET + REC_HEADER_DELETED_COUNT]), 1);
        EXPECT_TRUE(no_locks_left());
      }
      ASSERT_EQ(rec_close_file(file, session), 0);
      ASSERT_EQ(std::system(("rm -f '" + path("data.d") + "' '" + path("a.ix") + "'").c_str()),
                0);
    }
  }
}

TEST_F(RecordOpsTest, FormsRefuseWhatTheyCannotFind) {
  open_keyed(12);
  EXPECT_EQ(rec_delete_current(file, session), REC_E_NO_VALID_CURRENT);  // just created
  EXPECT_EQ(rec_recall_current(file, session), REC_E_NO_VALID_CURRENT);
  // With one record in the file, the refusals that follow are due to the wrong value, number or
  // index and not to an empty file.
  put(10, 1);
  EXPECT_EQ(rec_delete_by_key_value(file, 0, 0, packed(99).data(), session), REC_E_KEY_NOT_FOUND);
  EXPECT_EQ(rec_recall_by_key_value(file, 0, 0, packed(99).data(), session), REC_E_KEY_NOT_FOUND);
  EXPECT_EQ(rec_delete_by_number(file, 2, session), REC_E_BAD_RECORD_NUMBER);
  EXPECT_EQ(rec_delete_by_key_value(file, 2, 0, packed(10).data(), session), REC_E_INDEX_NOT_OPEN);
  EXPECT_EQ(rec_delete_by_key_value(file, 0, 0, nullptr, session), REC_E_NULL_ARGUMENT);
  EXPECT_EQ(rec_recall_record(file, 0, 1, session), REC_E_KEY_NUMBER);
  // File number 14 is refused as not open, unlike 99 in the test of last and previous, which is
  // refused as a bad file number.
  EXPECT_EQ(rec_delete_current(14, session), REC_E_FILE_NOT_OPEN);
  // A key that has lost its position (a failed lookup) is refused.
  int deleted = 0;
  lookup(99, &deleted);
  EXPECT_EQ(rec_recall_record(file, 0, 0, session), REC_E_NO_POSITION);
  // None of the refused calls may have counted a deletion.
  EXPECT_EQ(slot(file).header.deleted_count, 0);
}

TEST_F(RecordOpsTest, AMissedSeekOrMarkWriteChangesNoCount) {
  struct {
    const char* name;
    // Unlike the functions in MARK_CASES, these do not find the record first: the loop does so
    // beforehand, so that the seeks counted are those of the operation alone.
    std::function<int(RecordOpsTest&)> run;
    // The code for a failed seek to the mark, which differs from form to form; a failed write of
    // the mark gives REC_E_WRITE_REST in all of them.
    int seek_code;
  } cases[] = {
      {"delete current", [](RecordOpsTest& t) { return rec_delete_current(t.file, t.session); },
       REC_E_DELETE_CURRENT_SEEK},
      {"recall current", [](RecordOpsTest& t) { return rec_recall_current(t.file, t.session); },
       REC_E_RECALL_CURRENT_SEEK},
      {"delete number", [](RecordOpsTest& t) { return rec_delete_by_number(t.file, 2, t.session); },
       REC_E_DELETE_NUMBER_SEEK},
      {"recall number", [](RecordOpsTest& t) { return rec_recall_by_number(t.file, 2, t.session); },
       REC_E_RECALL_NUMBER_SEEK},
      {"delete value",
       [](RecordOpsTest& t) {
         return rec_delete_by_key_value(t.file, 0, 0, packed(20).data(), t.session);
       },
       REC_E_DELETE_VALUE_SEEK},
      {"recall value",
       [](RecordOpsTest& t) {
         return rec_recall_by_key_value(t.file, 0, 0, packed(20).data(), t.session);
       },
       REC_E_RECALL_VALUE_SEEK},
      {"recall entry", [](RecordOpsTest& t) { return rec_recall_record(t.file, 0, 0, t.session); },
       REC_E_RECALL_ENTRY_SEEK},
  };
  open_keyed(12);
  for (int32_t s = 1; s <= 3; ++s) put(s * 10, s);
  int deleted = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Record 2 current, key on its entry, and marked so that the operation has work to do.
    const bool recall = std::string(c.name).rfind("recall", 0) == 0;
    ASSERT_EQ(serial_at(2, &deleted), 2);
    // A recall needs a deleted record and a deletion an undeleted one, so the mark is flipped when
    // it does not suit. For example, "recall current" follows a deletion case that left deleted at
    // 0, so the record is deleted first.
    if (recall != (deleted == 1)) {
      ASSERT_EQ(recall ? rec_delete_current(file, session) : rec_recall_current(file, session), 0);
    }
    ASSERT_EQ(position_on_20(*this), 0);
    // Record 2 is the one record these cases mark, so count is 0 before a deletion and 1 before a
    // recall.
    const int32_t count = slot(file).header.deleted_count;
    // The mark seek is the last seek the operation makes: find its number by a dry run's count.
    const int64_t before = rec_io_call_count(REC_IO_OP_SEEK);
    ASSERT_EQ(c.run(*this), 0);
    // The counter keeps running through the whole test, so the operation's own seeks are a
    // difference. If the dry run makes 3 seeks, the third one is made to fail below.
    const int64_t seeks = rec_io_call_count(REC_IO_OP_SEEK) - before;
    // Undo the dry run, then let the mark seek and then the mark write fail.
    const int undo = recall ? rec_delete_by_number(file, 2, session)
                            : rec_recall_by_number(file, 2, session);
    ASSERT_EQ(undo, 0);
    ASSERT_EQ(position_on_20(*this), 0);
    rec_io_fail_nth(REC_IO_OP_SEEK, int(seeks), REC_IO_FAULT_FAIL);
    EXPECT_EQ(c.run(*this), c.seek_code);
    EXPECT_EQ(slot(file).header.deleted_count, count);
    // The write of the mark must be the first write of the operation: its failure then stops
    // everything before the count changes. The failed seek before it changed nothing, so no new
    // set-up is needed.
    rec_io_fail_nth(REC_IO_OP_WRITE, 1, REC_IO_FAULT_FAIL);
    EXPECT_EQ(c.run(*this), REC_E_WRITE_REST);
    // The faults are cleared before the record is read back, so that the check sees the real mark
    // on file.
    rec_io_clear_faults();
    EXPECT_EQ(slot(file).header.deleted_count, count);
    EXPECT_EQ(serial_at(2, &deleted), 2);
    EXPECT_EQ(deleted, recall ? 1 : 0);  // the mark is as before
  }
}

TEST_F(RecordOpsTest, MarksOfAScrambledFileAreReadBackAfterReopening) {
  open_keyed(12);
  rec_set_scrambling(file, 1);
  for (int32_t s = 1; s <= 3; ++s) put(s * 10, s);
  // Record 3 is marked once and record 1 is marked and unmarked, while record 2 is left alone.
  // This gives the marks 0, 0, 1 and a deleted count of 1 after reopening.
  ASSERT_EQ(rec_delete_by_key_value(file, 0, 0, packed(30).data(), session), 0);
  ASSERT_EQ(rec_delete_by_number(file, 1, session), 0);
  ASSERT_EQ(rec_recall_by_number(file, 1, session), 0);
  ASSERT_EQ(rec_close_file(file, session), 0);
  file = rec_open_data_file(path("data.d").c_str(), session);
  ASSERT_GE(file, 0);
  // The setting is made again for the reopened file before any record is read, to match how the
  // records were written.
  rec_set_scrambling(file, 1);
  EXPECT_EQ(slot(file).header.deleted_count, 1);
  const int expected_deleted[] = {0, 0, 1};
  for (int32_t n = 1; n <= 3; ++n) {
    std::vector<uint8_t> buf(12);
    int deleted = -1;
    ASSERT_EQ(rec_read_by_number(file, n, buf.data(), &deleted, session), 0);
    // The whole body is compared, not just the serial, so a mark change that disturbed the
    // scrambled bytes beside it would be seen.
    EXPECT_EQ(buf, keyed_record(n * 10, n)) << n;
    EXPECT_EQ(deleted, expected_deleted[n - 1]) << n;
  }
}

TEST_F(RecordOpsTest, RecallOfTheReusePlaceMovesItOnAndKeepsTheCurrentRecord) {
  ASSERT_EQ(rec_set_reuse('y', session), 0);
  open_keyed(12);
  for (int32_t s = 1; s <= 5; ++s) put(s * 10, s);
  ASSERT_EQ(rec_delete_by_number(file, 4, session), 0);
  ASSERT_EQ(rec_delete_by_number(file, 2, session), 0);
  int32_t second = 0, fourth = 0;
  // The positions come from the record numbers and not from a key lookup, so they do not depend on
  // the index.
  ASSERT_EQ(rec_record_position(file, 2, &second, session), 0);
  ASSERT_EQ(rec_record_position(file, 4, &fourth, session), 0);
  EXPECT_EQ(slot(file).reuse_position, second);
  ASSERT_EQ(rec_recall_by_number(file, 2, session), 0);
  // With record 2 recalled, record 4 is the one deleted record left, so reuse must move on to it.
  // Finding it must not carry the current record along, as the next two checks show.
  EXPECT_EQ(slot(file).reuse_position, fourth);
  EXPECT_EQ(slot(file).current_number, 2);
  EXPECT_EQ(slot(file).current_address, second);
  // The next write takes record 4's place; record 2 stays as recalled.
  put(60, 6);
  EXPECT_EQ(address_of(60), fourth);
  int deleted = 1;
  EXPECT_EQ(serial_of(lookup(20, &deleted)), 2);
  EXPECT_EQ(deleted, 0);
  // The write took over the one deleted place, so that record no longer counts as deleted.
  EXPECT_EQ(slot(file).header.deleted_count, 0);
  // Recalling the last deleted record leaves nothing to reuse.
  ASSERT_EQ(rec_delete_by_number(file, 3, session), 0);
  ASSERT_EQ(rec_recall_by_key_value(file, 0, 0, packed(30).data(), session), 0);
  EXPECT_EQ(slot(file).reuse_position, -1);
  put(70, 7);
  // Five records were written first, 60 went into the place of record 4, and 70 found nothing to
  // reuse and was added at the end: 5 + 1 = 6.
  EXPECT_EQ(slot(file).header.record_count, 6);
}

}  // namespace
