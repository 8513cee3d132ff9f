// Rewriting records: in place when no key part changes (the address and every entry stay), refused
// with nothing changed when a key part changes and key_change is 0, moved with its keys when
// key_change is 1 or 2, and the key comparison itself (lengths, text parts, several index files).
#include <functional>

#include "engine/data/record_ops_fixture.h"

namespace {

// One way of naming the record of value 20 (record 2) for a rewrite.
struct rewrite_case {
  const char* name;
  // Rewrites that record with body/length, old buffer and key_change.
  std::function<int(RecordOpsTest&, std::vector<uint8_t>&, std::vector<uint8_t>&, int)> run;
  // Each form reports a deleted record with a code of its own, so the tests compare with this
  // field and not with one shared constant.
  int deleted_code;
};

// The rewrite call takes neither a number nor a key, so record 2 has to be made current first; the
// serial_at(2) read does that. A negative result from that read is handed back as the result of
// the whole form.
int run_current(RecordOpsTest& t, std::vector<uint8_t>& body, std::vector<uint8_t>& old, int kc) {
  int deleted = 0;
  int32_t serial = t.serial_at(2, &deleted);
  if (serial < 0) return serial;
  return rec_rewrite_current(t.file, body.data(), int32_t(body.size()), old.data(), kc, t.session);
}

// rec_find_key leaves key 0 positioned on the entry of 20, and the rewrite works from that
// position; the address it returns is not needed. A deleted record keeps its entry, so the lookup
// still succeeds there and the rewrite itself gives the refusal.
int run_entry(RecordOpsTest& t, std::vector<uint8_t>& body, std::vector<uint8_t>& old, int kc) {
  int32_t address = 0;
  int rc = rec_find_key(t.file, 0, 0, packed(20).data(), &address, t.session);
  if (rc < 0) return rc;
  return rec_rewrite_record(t.file, 0, 0, body.data(), int32_t(body.size()), old.data(), kc,
                            t.session);
}

int run_number(RecordOpsTest& t, std::vector<uint8_t>& body, std::vector<uint8_t>& old, int kc) {
  return rec_rewrite_by_number(t.file, 2, body.data(), int32_t(body.size()), old.data(), kc,
                               t.session);
}

// Search and rewrite are one call here: the first packed value names the stored record, while the
// key inside body may differ from it. Calling it again after a move therefore still finds the old
// record under 20.
int run_value(RecordOpsTest& t, std::vector<uint8_t>& body, std::vector<uint8_t>& old, int kc) {
  return rec_rewrite_by_key_value(t.file, 0, 0, packed(20).data(), body.data(),
                                  int32_t(body.size()), old.data(), kc, t.session);
}

// Tests that loop over this table expect the same outcome from all four forms; only the code for a
// deleted record differs.
const rewrite_case REWRITE_CASES[] = {
    {"current", run_current, REC_E_REWRITE_CURRENT_DELETED},
    {"key entry", run_entry, REC_E_REWRITE_ENTRY_DELETED},
    {"number", run_number, REC_E_REWRITE_NUMBER_DELETED},
    {"key value", run_value, REC_E_REWRITE_VALUE_DELETED},
};

struct RewriteTest : RecordOpsTest {
  // A fresh keyed file of three records 10, 20, 30 (serials 1-3).
  void start(int32_t length = 12) {
    // A file number of 0 or more means an earlier round left its file open. It is closed and both
    // files are removed together, since index entries hold addresses that are valid only for their
    // own data file.
    if (file >= 0) {
      ASSERT_EQ(rec_close_file(file, session), 0);
      ASSERT_EQ(std::system(("rm -f '" + path("data.d") + "' '" + path("a.ix") + "'").c_str()), 0);
    }
    open_keyed(length);
    // Value 20 gets serial 2 and becomes record 2, the record that every form in the table
    // rewrites.
    for (int32_t s = 1; s <= 3; ++s) put(s * 10, s);
  }

  // The values of key 0 in key order with each record's serial and mark.
  std::vector<std::vector<int32_t>> walk() {
    std::vector<std::vector<int32_t>> rows;
    std::vector<uint8_t> buf(512);
    int deleted = 0;
    int rc = rec_read_first_key_n(file, 0, 0, buf.data(), int32_t(buf.size()), &deleted, session);
    // The loop stops at any nonzero code, so the check after it is what tells the normal end of
    // the key from a failed read. Deleted records appear as rows too, with mark 1, as long as
    // their entries are in the index.
    while (rc == 0) {
      rows.push_back({value_of(buf), serial_of(buf), deleted});
      rc = rec_read_next_key_n(file, 0, 0, buf.data(), int32_t(buf.size()), &deleted, session);
    }
    EXPECT_EQ(rc, REC_E_NO_NEXT_KEY);
    return rows;
  }
};

using rows = std::vector<std::vector<int32_t>>;

TEST_F(RewriteTest, EqualKeysRewriteInPlaceKeepingTheAddress) {
  for (const rewrite_case& c : REWRITE_CASES) {
    SCOPED_TRACE(c.name);
    start();
    const int32_t address = address_of(20);
    const rec_header_image before = slot(file).header;
    std::vector<uint8_t> body = keyed_record(20, 7), old(12);
    ASSERT_EQ(c.run(*this, body, old, 0), 0);
    EXPECT_EQ(old, keyed_record(20, 2));  // the old record, read for the comparison
    EXPECT_EQ(address_of(20), address);
    // An in-place rewrite adds nothing and deletes nothing, so the whole header, counts and end
    // offset included, must stay the same byte for byte.
    EXPECT_EQ(std::memcmp(&slot(file).header, &before, sizeof before), 0);
    // Starts at 1 so that the 0 expected below has to come from the lookup.
    int deleted = 1;
    // The lookup hands back 512 bytes, so the 12-byte body is extended with zeros before the two
    // are compared.
    EXPECT_EQ(lookup(20, &deleted), [&] {
      std::vector<uint8_t> v = body;
      v.resize(512);
      return v;
    }());
    EXPECT_EQ(deleted, 0);
    EXPECT_EQ(walk(), (rows{{10, 1, 0}, {20, 7, 0}, {30, 3, 0}}));
  }
}

TEST_F(RewriteTest, ByNumberMakesTheRecordCurrent) {
  start();
  std::vector<uint8_t> body = keyed_record(20, 7), old(12);
  ASSERT_EQ(run_number(*this, body, old, 0), 0);
  // The last record start() writes is number 3, so a current number of 2 has to come from the
  // rewrite.
  EXPECT_EQ(slot(file).current_number, 2);
  std::vector<uint8_t> buf(12);
  int deleted = 0;
  ASSERT_EQ(rec_read_current(file, buf.data(), &deleted, session), 0);
  EXPECT_EQ(buf, body);
}

TEST_F(RewriteTest, ChangedKeysWithoutKeyChangeAreRefusedAndChangeNothing) {
  for (const rewrite_case& c : REWRITE_CASES) {
    SCOPED_TRACE(c.name);
    start();
    ASSERT_EQ(rec_close_file(file, session), 0);  // so that the files hold every change
    file = rec_open_data_file(path("data.d").c_str(), session);
    char flags[] = "y";
    // The index file has to be opened again as well: with no index open there are no key parts to
    // compare, every body counts as equal, and the rewrite would go through instead of being
    // refused.
    ASSERT_EQ(rec_open_index_file(file, path("a.ix").c_str(), flags, session), 0);
    const std::vector<uint8_t> data = file_bytes(path("data.d"));
    const std::vector<uint8_t> index = file_bytes(path("a.ix"));
    std::vector<uint8_t> body = keyed_record(25, 7), old(12);
    EXPECT_EQ(c.run(*this, body, old, 0), REC_E_KEYS_DIFFER);
    // A refusal must not mark the slot as changed; the byte comparisons after the close then
    // confirm that neither file was altered.
    EXPECT_EQ(slot(file).state, REC_SLOT_CLEAN);
    ASSERT_EQ(rec_close_file(file, session), 0);
    EXPECT_EQ(file_bytes(path("data.d")), data);
    EXPECT_EQ(file_bytes(path("a.ix")), index);
    // The test has closed the file itself, so -1 makes the next start() skip its own close and
    // removal; that is why the files are removed here.
    file = -1;
    ASSERT_EQ(std::system(("rm -f '" + path("data.d") + "' '" + path("a.ix") + "'").c_str()), 0);
  }
}

TEST_F(RewriteTest, ChangedKeysWithKeyChangeMoveTheRecordAndItsKeys) {
  for (int key_change : {1, 2}) {
    for (const rewrite_case& c : REWRITE_CASES) {
      SCOPED_TRACE(std::string(c.name) + " key_change " + std::to_string(key_change));
      start();
      const int32_t end = slot(file).header.end_offset;
      std::vector<uint8_t> body = keyed_record(25, 7), old(12);
      // 1 reports that the keys changed and the record was written anew, where an in-place rewrite
      // gives 0.
      ASSERT_EQ(c.run(*this, body, old, key_change), 1);
      // record_count includes deleted records: the three from start() plus the new one make 4, of
      // which 1 is deleted.
      EXPECT_EQ(slot(file).header.record_count, 4);
      EXPECT_EQ(slot(file).header.deleted_count, 1);
      EXPECT_EQ(address_of(25), end);  // appended with its key entry
      EXPECT_EQ(slot(file).current_number, 4);
      int deleted = 0;
      EXPECT_EQ(serial_at(2, &deleted), 2);
      EXPECT_EQ(deleted, 1);  // the old record is deleted and keeps its entry
      EXPECT_EQ(walk(), (rows{{10, 1, 0}, {20, 2, 1}, {25, 7, 0}, {30, 3, 0}}));
    }
  }
}

TEST_F(RewriteTest, CheckingModeRefusalTakesTheDeletionBack) {
  for (const rewrite_case& c : REWRITE_CASES) {
    SCOPED_TRACE(c.name);
    start();
    const rec_header_image before = slot(file).header;
    std::vector<uint8_t> body = keyed_record(30, 7), old(12);  // 30 exists already
    EXPECT_EQ(c.run(*this, body, old, 1), REC_E_KEY_EXISTS);
    // After the refusal the header is as before and record 2 is live again, which the second call
    // below relies on: a record still marked deleted would be refused with the form's deleted
    // code.
    EXPECT_EQ(std::memcmp(&slot(file).header, &before, sizeof before), 0);
    EXPECT_EQ(walk(), (rows{{10, 1, 0}, {20, 2, 0}, {30, 3, 0}}));
    // Immediate mode writes it beside the existing 30.
    ASSERT_EQ(c.run(*this, body, old, 2), 1);
    // Among equal keys the newer entry comes first: serial 7, just written, is read before serial
    // 3.
    EXPECT_EQ(walk(), (rows{{10, 1, 0}, {20, 2, 1}, {30, 7, 0}, {30, 3, 0}}));
  }
}

TEST_F(RewriteTest, DeletedRecordsAreNotRewritten) {
  for (const rewrite_case& c : REWRITE_CASES) {
    SCOPED_TRACE(c.name);
    start();
    ASSERT_EQ(rec_delete_by_number(file, 2, session), 0);
    const rec_header_image before = slot(file).header;
    // The deletion mark decides before the keys do: a body with key 25 and key_change 0 gets the
    // deleted code, not REC_E_KEYS_DIFFER, and key_change 2 does not revive or move the record.
    for (int key_change : {0, 2}) {
      std::vector<uint8_t> same_key = keyed_record(20, 7), moved = keyed_record(25, 8), old(12);
      EXPECT_EQ(c.run(*this, same_key, old, key_change), c.deleted_code);
      EXPECT_EQ(c.run(*this, moved, old, key_change), c.deleted_code);
    }
    EXPECT_EQ(std::memcmp(&slot(file).header, &before, sizeof before), 0);
    EXPECT_EQ(walk(), (rows{{10, 1, 0}, {20, 2, 1}, {30, 3, 0}}));
  }
}

TEST_F(RewriteTest, FormsRefuseWhatTheyCannotFind) {
  open_keyed(12);
  std::vector<uint8_t> body = keyed_record(20, 7), old(12);
  // The file has no records yet, so none can be current.
  EXPECT_EQ(rec_rewrite_current(file, body.data(), 12, old.data(), 0, session),
            REC_E_REWRITE_NO_CURRENT);
  for (int32_t s = 1; s <= 3; ++s) put(s * 10, s);
  // The last write left the key on 30's entry: that record is the one concerned.
  EXPECT_EQ(rec_rewrite_record(file, 0, 0, body.data(), 12, old.data(), 0, session),
            REC_E_KEYS_DIFFER);
  // The stored record is read into the old buffer before the keys are compared, so the caller has
  // it even when the rewrite is refused.
  EXPECT_EQ(old, keyed_record(30, 3));
  EXPECT_EQ(rec_rewrite_by_number(file, 4, body.data(), 12, old.data(), 0, session),
            REC_E_BAD_RECORD_NUMBER);
  EXPECT_EQ(rec_rewrite_by_key_value(file, 0, 0, packed(99).data(), body.data(), 12, old.data(),
                                     0, session),
            REC_E_KEY_NOT_FOUND);
  // The failed lookup above took the key's position away.
  EXPECT_EQ(rec_rewrite_record(file, 0, 0, body.data(), 12, old.data(), 0, session),
            REC_E_NO_POSITION);
  EXPECT_EQ(rec_rewrite_by_number(file, 1, nullptr, 12, old.data(), 0, session),
            REC_E_NULL_ARGUMENT);
}

TEST_F(RewriteTest, LengthsMustMatchTheOldRecord) {
  start(REC_VARIABLE_LENGTH);  // record 2 is 14 bytes
  // The key is 20 in both bodies and key_change is 2, so the length alone, 15 against the stored
  // 14, causes the refusal.
  std::vector<uint8_t> longer = keyed_record(20, 2, 15), old(15);
  EXPECT_EQ(run_number(*this, longer, old, 2), REC_E_REWRITE_LENGTH);
  std::vector<uint8_t> exact = keyed_record(20, 9, 14);
  EXPECT_EQ(run_number(*this, exact, old, 0), 0);
  // A fixed-length file takes record_length whatever length is given.
  start(12);
  std::vector<uint8_t> body = keyed_record(20, 9, 12);
  // The length passed is 5, yet all 12 bytes of the body are stored. A caller's buffer must
  // therefore hold record_length bytes for a fixed-length file, whatever length it passes.
  EXPECT_EQ(rec_rewrite_by_number(file, 2, body.data(), 5, old.data(), 0, session), 0);
  int deleted = 0;
  EXPECT_EQ(lookup(20, &deleted), [&] {
    std::vector<uint8_t> v = body;
    v.resize(512);
    return v;
  }());
}

TEST_F(RewriteTest, CompareKeysLooksAtEveryKeyPartOnly) {
  // Key 0 of a.ix: the int32 at 0; b.ix: a text of width 6 at offset 4.
  file = rec_create_data_file(path("data.d").c_str(), 16, 0, nullptr, session);
  ASSERT_GE(file, 0);
  // Builds a 16-byte record: the value in bytes 0-3, the text padded with zeros in bytes 4-9, and
  // tail in bytes 10-15, which belong to neither key.
  auto record = [](int32_t value, const char* text, uint8_t tail) {
    std::vector<uint8_t> r(16, tail);
    rec_put_i32(r.data(), value);
    std::memset(r.data() + 4, 0, 6);
    std::memcpy(r.data() + 4, text, std::strlen(text));
    return r;
  };
  std::vector<uint8_t> stored = record(1, "abc", 0x11);
  ASSERT_EQ(rec_write_record(file, stored.data(), 16, 'y', session), 0);
  int32_t address = 0;
  ASSERT_EQ(rec_record_position(file, 1, &address, session), 0);
  std::vector<uint8_t> old(16);
  // Without index files every change counts as equal.
  std::vector<uint8_t> other = record(2, "zzz", 0x22);
  EXPECT_EQ(rec_compare_keys(file, address, other.data(), 16, old.data(), session), 0);
  std::vector<uint8_t> d0 = one_part_key('l', 0, 0), d1 = one_part_key('s', 6, 4);
  ASSERT_EQ(rec_create_index_file(file, path("a.ix").c_str(), 1, d0.data(), session), 0);
  ASSERT_EQ(rec_create_index_file(file, path("b.ix").c_str(), 1, d1.data(), session), 1);
  std::vector<uint8_t> after_zero = stored;
  // "abc" fills bytes 4-6 and its zero byte is 7, so byte 8 lies within the key part's width of 6
  // but after the end of the text.
  after_zero[8] = 'Q';  // behind the text's zero byte
  struct {
    const char* why;
    std::vector<uint8_t> fresh;
    int expected;
  } cases[] = {
      {"bytes outside every key", record(1, "abc", 0x33), 0},
      {"text bytes after the new zero byte", after_zero, 0},
      {"first key's value", record(9, "abc", 0x11), REC_E_KEYS_DIFFER},
      {"second key's text", record(1, "abd", 0x11), REC_E_KEYS_DIFFER},
      {"text shortened", record(1, "ab", 0x11), REC_E_KEYS_DIFFER},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> fresh = c.fresh;
    EXPECT_EQ(rec_compare_keys(file, address, fresh.data(), 16, old.data(), session), c.expected)
        << c.why;
    // The old buffer holds the complete stored record whether the keys agree or differ.
    EXPECT_EQ(old, stored) << c.why;
  }
  // A key part reaching past the record's end is refused before anything is compared.
  int short_file = rec_create_data_file(path("short.d").c_str(), REC_VARIABLE_LENGTH, 0, nullptr,
                                        session);
  ASSERT_GE(short_file, 0);
  // The int32 at offset 8 takes bytes 8-11, while the record written below ends with byte 9.
  std::vector<uint8_t> k = one_part_key('l', 0, 8);
  ASSERT_EQ(rec_create_index_file(short_file, path("s.ix").c_str(), 1, k.data(), session), 0);
  std::vector<uint8_t> ten(10, 1);
  const int32_t start = slot(short_file).header.end_offset;
  ASSERT_EQ(rec_write_record_at(short_file, ten.data(), 10, start, session), 0);
  // rec_write_record_at places only the record, so the test updates the header itself: one record,
  // and 13 more bytes, 3 of record header and 10 of body.
  slot(short_file).header.record_count = 1;
  slot(short_file).header.end_offset += 13;
  EXPECT_EQ(rec_compare_keys(short_file, start, ten.data(), 10, old.data(), session),
            REC_E_RECORD_TOO_SHORT);
  // A text part whose zero byte comes after the stored one's is a change too.
  std::vector<uint8_t> longer = record(1, "abcd", 0x11);
  EXPECT_EQ(rec_compare_keys(file, address, longer.data(), 16, old.data(), session),
            REC_E_KEYS_DIFFER);
}

TEST_F(RewriteTest, KeyChangeWithReuseTakesTheOldPlace) {
  // Reuse is switched on in the session before start() creates the file. The new body has the same
  // 12 bytes as the old record, so it fits the freed place exactly.
  ASSERT_EQ(rec_set_reuse('y', session), 0);
  start(12);
  const int32_t address = address_of(20);
  const int32_t end = slot(file).header.end_offset;
  std::vector<uint8_t> body = keyed_record(25, 7), old(12);
  // The result is 1 although the address stays the same: it tells of changed keys, not of a new
  // address.
  ASSERT_EQ(run_number(*this, body, old, 2), 1);
  // The old record's place held the new one: no deleted record, no growth, old entry gone.
  EXPECT_EQ(address_of(25), address);
  EXPECT_EQ(slot(file).header.end_offset, end);
  EXPECT_EQ(slot(file).header.record_count, 3);
  EXPECT_EQ(slot(file).header.deleted_count, 0);
  EXPECT_EQ(walk(), (rows{{10, 1, 0}, {25, 7, 0}, {30, 3, 0}}));
}

TEST_F(RewriteTest, RewritesUnderLockingReleaseEveryLock) {
  // Locking is set before start(), so the files of every round are opened with it on.
  ASSERT_EQ(rec_set_locking('y', session), 0);
  for (const rewrite_case& c : REWRITE_CASES) {
    SCOPED_TRACE(c.name);
    start();
    std::vector<uint8_t> same_key = keyed_record(20, 7), moved = keyed_record(25, 8), old(12);
    EXPECT_EQ(c.run(*this, same_key, old, 0), 0);
    // The locks are checked after each kind of outcome: a rewrite in place, a refusal for
    // differing keys, a move and a refusal for a deleted record. An early return that kept a lock
    // would show here.
    EXPECT_TRUE(no_locks_left());
    EXPECT_EQ(c.run(*this, moved, old, 0), REC_E_KEYS_DIFFER);
    EXPECT_TRUE(no_locks_left());
    EXPECT_EQ(c.run(*this, moved, old, 2), 1);
    EXPECT_TRUE(no_locks_left());
    // The move just made deleted record 2 and left its entry for 20, so every form still finds it
    // and gets the deleted code.
    EXPECT_EQ(c.run(*this, moved, old, 0), c.deleted_code);
    EXPECT_TRUE(no_locks_left());
    // The counts reached the file at once.
    std::vector<uint8_t> bytes = file_bytes(path("data.d"));
    // The file is still open when its bytes are read, so the counts 4 and 1 cannot have come from
    // a close.
    EXPECT_EQ(rec_get_i32(&bytes[REC_HEADER_OFFSET + REC_HEADER_RECORD_COUNT]), 4);
    EXPECT_EQ(rec_get_i32(&bytes[REC_HEADER_OFFSET + REC_HEADER_DELETED_COUNT]), 1);
  }
}

}  // namespace
