// Exact lookup, first/last and next/previous: their results at the ends of a key, the order of
// equal part values, text and float keys, what a step reads, scrambled nodes, and the locks
// around a walk.
#include "index_fixture.h"

#include "engine/index/rec_key_compare.h"

#include <cmath>

namespace {

using V = std::vector<int32_t>;

struct WalkTest : IndexTest {
  uint8_t rec[64] = {};
  int deleted = -1;

  int create_int_key(uint32_t request = 0, char positioned = 'y') {
    descriptors d;
    d.key({{'l', 0, 0}}, request, positioned);
    return create_index("a.d03", d);
  }
  int32_t value() const { return rec_get_i32(rec); }
  int32_t serial() const { return rec_get_i32(rec + 4); }
};

TEST_F(WalkTest, SingleLeafEnds) {
  ASSERT_EQ(create_int_key(), 0);
  add(0, 0, 2);
  add(0, 0, 1);
  ASSERT_EQ(rec_read_first_key(file, 0, 0, rec, &deleted, session), 0);
  EXPECT_EQ(value(), 1);
  EXPECT_EQ(deleted, 0);
  ASSERT_EQ(rec_read_next_key(file, 0, 0, rec, &deleted, session), 0);
  EXPECT_EQ(value(), 2);
  std::memset(rec, 0, sizeof rec);
  // No next entry: the last record is read again and the key stays on it.
  EXPECT_EQ(rec_read_next_key(file, 0, 0, rec, &deleted, session), REC_E_NO_NEXT_KEY);
  EXPECT_EQ(value(), 2);
  ASSERT_EQ(rec_read_prev_key(file, 0, 0, rec, &deleted, session), 0);
  EXPECT_EQ(value(), 1);
  EXPECT_EQ(rec_read_prev_key(file, 0, 0, rec, &deleted, session), REC_E_NO_PREV_KEY);
  EXPECT_EQ(value(), 1);
  ASSERT_EQ(rec_read_last_key(file, 0, 0, rec, &deleted, session), 0);
  EXPECT_EQ(value(), 2);
}

TEST_F(WalkTest, PositionAndEmptyFileErrors) {
  ASSERT_EQ(create_int_key(), 0);
  EXPECT_EQ(rec_read_next_key(file, 0, 0, rec, &deleted, session), REC_E_NO_POSITION);
  EXPECT_EQ(rec_read_prev_key(file, 0, 0, rec, &deleted, session), REC_E_NO_POSITION);
  int64_t reads = rec_io_call_count(REC_IO_OP_READ);
  EXPECT_EQ(rec_read_first_key(file, 0, 0, rec, &deleted, session), REC_E_KEY_NO_RECORDS);
  EXPECT_EQ(rec_read_last_key(file, 0, 0, rec, &deleted, session), REC_E_KEY_NO_RECORDS);
  EXPECT_EQ(rec_io_call_count(REC_IO_OP_READ), reads) << "the index is not read";
  std::vector<uint8_t> v = le32(3);
  EXPECT_EQ(rec_read_key(file, 0, 0, v.data(), rec, &deleted, session), REC_E_KEY_NOT_FOUND);
  // A failed lookup leaves the key without a current entry.
  add(0, 0, 1);
  ASSERT_EQ(rec_read_first_key(file, 0, 0, rec, &deleted, session), 0);
  EXPECT_EQ(rec_read_key(file, 0, 0, v.data(), rec, &deleted, session), REC_E_KEY_NOT_FOUND);
  EXPECT_EQ(rec_read_next_key(file, 0, 0, rec, &deleted, session), REC_E_NO_POSITION);
}

TEST_F(WalkTest, EqualValuesByDescendingRecordAddress) {
  ASSERT_EQ(create_int_key(2), 0);  // capacity 4, so equal values also span leaves
  V addr;
  for (int i = 0; i < 9; ++i) addr.push_back(append(int_record(i == 4 ? 5 : 7, i)));
  // Insert out of address order: 0, 2, 1, then the rest backwards.
  const int order[] = {0, 2, 1, 8, 7, 6, 5, 4, 3};
  for (int i : order) {
    std::vector<uint8_t> body = int_record(i == 4 ? 5 : 7, i);
    ASSERT_EQ(rec_insert_key(file, 0, 0, body.data(), addr[i], session), 0);
  }
  std::vector<uint8_t> seven = le32(7);
  ASSERT_EQ(rec_read_key(file, 0, 0, seven.data(), rec, &deleted, session), 0);
  EXPECT_EQ(serial(), 8) << "the highest record address comes first";
  V serials;
  ASSERT_EQ(rec_read_first_key(file, 0, 0, rec, &deleted, session), 0);
  do serials.push_back(serial());
  while (rec_read_next_key(file, 0, 0, rec, &deleted, session) == 0);
  EXPECT_EQ(serials, (V{4, 8, 7, 6, 5, 3, 2, 1, 0}));
}

TEST_F(WalkTest, TextKeyLookups) {
  descriptors d;
  d.key({{'s', 8, 0}});
  ASSERT_EQ(create_index("t.d03", d), 0);
  auto text_record = [](const char* s, char junk) {
    std::vector<uint8_t> body(8, uint8_t(junk));
    std::memcpy(body.data(), s, std::strlen(s) + 1);
    return body;
  };
  std::vector<uint8_t> abc = text_record("abc", 'Q'), abd = text_record("abd", 0);
  ASSERT_EQ(rec_insert_key(file, 0, 0, abc.data(), append(abc), session), 0);
  ASSERT_EQ(rec_insert_key(file, 0, 0, abd.data(), append(abd), session), 0);
  std::vector<uint8_t> search = text_record("abc", 0);
  int32_t address = 0;
  EXPECT_EQ(rec_find_key(file, 0, 0, search.data(), &address, session), 0)
      << "bytes after the zero byte do not matter";
  EXPECT_EQ(address, 24);
  std::vector<uint8_t> ab = text_record("ab", 0);
  EXPECT_EQ(rec_find_key(file, 0, 0, ab.data(), &address, session), REC_E_KEY_NOT_FOUND);
  std::vector<uint8_t> accent = text_record("\xE9", 0);
  ASSERT_EQ(rec_insert_key(file, 0, 0, accent.data(), append(accent), session), 0);
  ASSERT_EQ(rec_read_first_key(file, 0, 0, rec, &deleted, session), 0);
  EXPECT_EQ(rec[0], 0xE9) << "0xE9 sorts before the letters";
}

TEST_F(WalkTest, DoubleKeyFollowsTheSessionPrecision) {
  descriptors d;
  d.key({{'d', 0, 0}});
  ASSERT_EQ(create_index("f.d03", d), 0);
  std::vector<uint8_t> body(8);
  double one = 1.0;
  std::memcpy(body.data(), &one, 8);
  ASSERT_EQ(rec_insert_key(file, 0, 0, body.data(), append(body), session), 0);
  double near = 1.0005;
  std::vector<uint8_t> search(8);
  std::memcpy(search.data(), &near, 8);
  int32_t address = 0;
  EXPECT_EQ(rec_find_key(file, 0, 0, search.data(), &address, session), 0);
  ASSERT_EQ(rec_set_precision(6, session), 0);
  EXPECT_EQ(rec_find_key(file, 0, 0, search.data(), &address, session), REC_E_KEY_NOT_FOUND);
}

TEST_F(WalkTest, ReadsPerLookupAndPerStep) {
  struct read_case {
    const char* cache_kb;  // node cache setting when the index file is created
    bool cached;           // the nodes this session wrote are read from the cache
  };
  const read_case cases[] = {{"0", false}, {"64", true}};
  for (const read_case& c : cases) {
    SCOPED_TRACE(c.cache_kb);
    setenv("OBJDB_NODE_CACHE_KB", c.cache_kb, 1);
    ASSERT_EQ(create_int_key(2), 0);
    for (int v = 0; v < 200; ++v) add(0, 0, (v * 37) % 200);
    std::vector<uint8_t> v = le32(123);
    int32_t address = 0;
    int64_t reads = rec_io_call_count(REC_IO_OP_READ);
    ASSERT_EQ(rec_find_key(file, 0, 0, v.data(), &address, session), 0);
    int branches = 0;
    while (rec_sessions[session].path_buffer[branches] != -1) ++branches;
    EXPECT_GE(branches, 3);
    EXPECT_EQ(rec_io_call_count(REC_IO_OP_READ) - reads, c.cached ? 0 : branches)
        << "one node per level below the root, none when cached";
    // Walk the whole key: steps inside a leaf read only the record (header and body together).
    ASSERT_EQ(rec_read_first_key(file, 0, 0, rec, &deleted, session), 0);
    int inside = 0;
    for (int i = 1; i < 200; ++i) {
      int16_t before = key_of(0, 0)->current_entry;
      reads = rec_io_call_count(REC_IO_OP_READ);
      ASSERT_EQ(rec_read_next_key(file, 0, 0, rec, &deleted, session), 0);
      ASSERT_EQ(value(), i);
      if (key_of(0, 0)->current_entry == before + 1) {
        ++inside;
        EXPECT_EQ(rec_io_call_count(REC_IO_OP_READ) - reads, 1) << "step inside a leaf";
      } else if (c.cached) {
        EXPECT_EQ(rec_io_call_count(REC_IO_OP_READ) - reads, 1) << "leaf crossing, cached";
      }
    }
    EXPECT_GT(inside, 50);
    ASSERT_EQ(rec_close_index_file(file, 0, session), 0);
    ASSERT_EQ(rec_io_unlink(path("a.d03").c_str()), 0);
  }
}

TEST_F(WalkTest, ScrambledNodesReadBackAfterReopen) {
  rec_set_scrambling(file, 1);
  ASSERT_EQ(create_int_key(2), 0);
  for (int v = 0; v < 30; ++v) add(0, 0, v);
  ASSERT_EQ(rec_close_index_file(file, 0, session), 0);
  EXPECT_EQ(rec_get_scrambling(file), 1) << "closing an index file keeps its data file's flag";
  // The root leaf in the file is not readable as is, and is after unscrambling.
  std::vector<uint8_t> bytes = file_bytes(path("a.d03"));
  std::vector<uint8_t> leaf(bytes.begin() + 1062, bytes.begin() + 1062 + 51);
  std::vector<uint8_t> plain = leaf;
  rec_unscramble(plain.data(), 51);
  EXPECT_EQ(plain[50], 'l');
  EXPECT_EQ(rec_get_i16(&plain[48]), 3);
  EXPECT_NE(leaf, plain);
  char flags[] = "y";
  ASSERT_EQ(rec_open_index_file(file, path("a.d03").c_str(), flags, session), 0);
  V seen;
  ASSERT_EQ(rec_read_last_key(file, 0, 0, rec, &deleted, session), 0);
  do seen.push_back(value());
  while (rec_read_prev_key(file, 0, 0, rec, &deleted, session) == 0);
  ASSERT_EQ(seen.size(), 30u);
  for (int i = 0; i < 30; ++i) EXPECT_EQ(seen[i], 29 - i);
}

TEST_F(WalkTest, LockingLeavesNoRegionsBehind) {
  ASSERT_EQ(rec_set_locking('y', session), 0);
  ASSERT_EQ(create_int_key(2), 0);
  for (int v = 0; v < 40; ++v) add(0, 0, v);
  // With locking on, header changes go to the file at once.
  ASSERT_EQ(rec_write_header(file, session), 0);
  V seen;
  ASSERT_EQ(rec_read_first_key(file, 0, 0, rec, &deleted, session), 0);
  int rc;
  do seen.push_back(value());
  while ((rc = rec_read_next_key(file, 0, 0, rec, &deleted, session)) == 0);
  EXPECT_EQ(rc, REC_E_NO_NEXT_KEY);
  EXPECT_EQ(seen.size(), 40u);
  std::vector<uint8_t> v = le32(17);
  ASSERT_EQ(rec_read_key(file, 0, 0, v.data(), rec, &deleted, session), 0);
  const rec_lock_table* table = rec_sessions[session].lock_table;
  for (int cls = 0; cls < REC_LOCK_CLASS_COUNT; ++cls) {
    EXPECT_EQ(table->entries[file][cls][0].offset, -1) << "class " << cls;
  }
  // Opening under locking takes and gives back the whole-file lock as well.
  ASSERT_EQ(rec_close_index_file(file, 0, session), 0);
  char flags[] = "y";
  ASSERT_EQ(rec_open_index_file(file, path("a.d03").c_str(), flags, session), 0);
  EXPECT_EQ(table->entries[file][0][0].offset, -1);
  ASSERT_EQ(rec_read_last_key(file, 0, 0, rec, &deleted, session), 0);
  EXPECT_EQ(value(), 39);
}

TEST_F(WalkTest, NullArgumentsAreRefused) {
  ASSERT_EQ(create_int_key(), 0);
  add(0, 0, 1);
  std::vector<uint8_t> v = le32(1);
  int32_t address = 0;
  EXPECT_EQ(rec_find_key(file, 0, 0, nullptr, &address, session), REC_E_NULL_ARGUMENT);
  EXPECT_EQ(rec_read_key(file, 0, 0, v.data(), nullptr, &deleted, session), REC_E_NULL_ARGUMENT);
  EXPECT_EQ(rec_read_first_key(file, 0, 0, rec, nullptr, session), REC_E_NULL_ARGUMENT);
  EXPECT_EQ(rec_insert_key(file, 0, 0, nullptr, 24, session), REC_E_NULL_ARGUMENT);
  EXPECT_EQ(rec_open_index_file(file, path("a.d03").c_str(), nullptr, session),
            REC_E_NULL_ARGUMENT);
}

TEST_F(WalkTest, WalkRefusedWhenAnotherProcessChangedRecordCount) {
  ASSERT_EQ(rec_set_locking('y', session), 0);
  ASSERT_EQ(create_int_key(), 0);
  for (int v = 0; v < 3; ++v) add(0, 0, v);
  ASSERT_EQ(rec_write_header(file, session), 0);
  ASSERT_EQ(rec_read_first_key(file, 0, 0, rec, &deleted, session), 0);
  // The header's record_count changes behind this session's back.
  patch_file(path("data.d01"), 4, le32(4));
  EXPECT_EQ(rec_read_next_key(file, 0, 0, rec, &deleted, session), REC_E_RECORD_COUNT_CHANGED);
  const rec_lock_table* table = rec_sessions[session].lock_table;
  EXPECT_EQ(table->entries[file][REC_LOCK_CLASS_DATA][0].offset, -1);
  EXPECT_EQ(table->entries[file][0][0].offset, -1);
  // The failed step took the key's position: it must be positioned again before walking on.
  EXPECT_EQ(rec_read_next_key(file, 0, 0, rec, &deleted, session), REC_E_NO_POSITION);
  EXPECT_EQ(rec_read_prev_key(file, 0, 0, rec, &deleted, session), REC_E_NO_POSITION);
}

TEST_F(WalkTest, AHugePrecisionComparesLikeAnyPrecisionPastTheFloatRange) {
  // The tolerances reach zero long before such precisions; comparing must not take longer.
  EXPECT_EQ(rec_double_tolerance(INT32_MAX), 0.0);
  EXPECT_EQ(rec_float_tolerance(INT32_MAX), 0.0f);
  EXPECT_EQ(rec_double_tolerance(400), rec_double_tolerance(INT32_MAX));
  EXPECT_GT(rec_double_tolerance(300), 0.0);
}

TEST_F(WalkTest, AKeyNeverGrowsDeeperThanItsPathAndStaysUsable) {
  // Capacity 4 with every entry going to the left end (equal values: later records sort
  // first) grows one level every few entries; at the deepest level the path can hold the
  // insertion is refused before anything is written, and the key keeps working.
  ASSERT_EQ(create_int_key(2), 0);
  ASSERT_EQ(key_of(0, 0)->header.capacity, 4);
  int inserted = 0;
  int refused = 0;
  for (int i = 0; i < 400 && refused == 0; ++i) {
    std::vector<uint8_t> body = int_record(7, i);
    int32_t address = append(body);
    int rc = rec_insert_key(file, 0, 0, body.data(), address, session);
    if (rc == 0) {
      ++inserted;
    } else {
      EXPECT_EQ(rc, REC_E_TREE_TOO_DEEP);
      refused = 1;
    }
  }
  ASSERT_EQ(refused, 1) << "capacity 4 with left-end insertions should reach the depth limit";
  // Every entry inserted is still walked, newest record first.
  int walked = 0;
  int32_t last_serial = INT32_MAX;
  for (int rc = rec_read_first_key(file, 0, 0, rec, &deleted, session); rc == 0;
       rc = rec_read_next_key(file, 0, 0, rec, &deleted, session)) {
    EXPECT_LT(serial(), last_serial);
    last_serial = serial();
    ++walked;
  }
  EXPECT_EQ(walked, inserted);
  int32_t address = 0;
  std::vector<uint8_t> seven = int_record(7);
  EXPECT_EQ(rec_find_key(file, 0, 0, seven.data(), &address, session), 0);
}

TEST_F(WalkTest, CapacityFormsRefuseLongRecords) {
  ASSERT_EQ(create_int_key(), 0);
  add(0, 0, 1);
  uint8_t small[4];
  EXPECT_EQ(rec_read_first_key_n(file, 0, 0, small, 4, &deleted, session), REC_E_RECORD_TOO_LONG);
  EXPECT_EQ(rec_read_first_key_n(file, 0, 0, rec, sizeof rec, &deleted, session), 0);
  std::vector<uint8_t> v = le32(1);
  EXPECT_EQ(rec_read_key_n(file, 0, 0, v.data(), small, 4, &deleted, session), REC_E_RECORD_TOO_LONG);
}

}  // namespace

namespace {

// Removing the entry a separator was copied from leaves the separator in place; equal part
// values that continue in the next leaf must still be found, by lookup and by removal.
TEST_F(WalkTest, EqualValuesFoundAfterTheSeparatorEntryWasRemoved) {
  ASSERT_EQ(create_int_key(2), 0);  // capacity 4
  V addr;
  for (int i = 0; i < 6; ++i) addr.push_back(add(0, 0, i < 2 ? 3 : 7, i));
  // Serial i lies at addr[i], ascending. Leaves: 3/1, 3/0, 7/5, 7/4 | 7/3, 7/2 under the
  // separator 7/4 (value/serial; equal values by descending address).
  for (int i : {5, 4}) {
    std::vector<uint8_t> body = int_record(7, i);
    ASSERT_EQ(rec_remove_key(file, 0, 0, body.data(), addr[i], session), 0);
  }
  // The left leaf holds no 7 any more, but its separator still equals 7.
  std::vector<uint8_t> seven = le32(7);
  ASSERT_EQ(rec_read_key(file, 0, 0, seven.data(), rec, &deleted, session), 0);
  EXPECT_EQ(serial(), 3);
  ASSERT_EQ(rec_read_next_key(file, 0, 0, rec, &deleted, session), 0);
  EXPECT_EQ(serial(), 2);
  ASSERT_EQ(rec_read_key(file, 0, 0, seven.data(), rec, &deleted, session), 0);
  ASSERT_EQ(rec_read_prev_key(file, 0, 0, rec, &deleted, session), 0);
  EXPECT_EQ(serial(), 0);
  std::vector<uint8_t> eight = le32(8), five = le32(5);
  int32_t address = 0;
  EXPECT_EQ(rec_find_key(file, 0, 0, eight.data(), &address, session), REC_E_KEY_NOT_FOUND);
  EXPECT_EQ(rec_find_key(file, 0, 0, five.data(), &address, session), REC_E_KEY_NOT_FOUND);
}

TEST_F(WalkTest, IdenticalEntryFoundForRemovalInTheNextLeaf) {
  ASSERT_EQ(create_int_key(2), 0);
  add(0, 0, 3);
  std::vector<uint8_t> body = int_record(7, 9);
  int32_t same = append(body);
  for (int i = 0; i < 4; ++i) ASSERT_EQ(rec_insert_key(file, 0, 0, body.data(), same, session), 0);
  // Leaves 3, X, X | X, X under the separator X (X: the same entry each time).
  ASSERT_EQ(rec_remove_key(file, 0, 0, body.data(), same, session), 0);
  ASSERT_EQ(rec_remove_key(file, 0, 0, body.data(), same, session), 0);
  // The left leaf holds no X now: the next one is taken from the right leaf.
  ASSERT_EQ(rec_remove_key(file, 0, 0, body.data(), same, session), 0);
  EXPECT_EQ(rec_remove_key(file, 0, 0, body.data(), same, session), REC_E_LAST_IN_LEAF);
  std::vector<uint8_t> seven = le32(7);
  int32_t address = 0;
  ASSERT_EQ(rec_find_key(file, 0, 0, seven.data(), &address, session), 0);
  EXPECT_EQ(address, same);
}

}  // namespace
