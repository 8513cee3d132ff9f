// Insertion and removal with node capacity 4, checked node by node in the file: who keeps how
// many entries, where separators come from, which branch has a last child, root growth, and
// the position a split leaves for the next walk step.
#include "index_fixture.h"

namespace {

constexpr int N = 51;  // one 4-byte part, capacity 4: 4 x 12 + 3
constexpr int E = 12;

struct SplitTest : IndexTest {
  void SetUp() override {
    IndexTest::SetUp();
    descriptors d;
    d.key({{'l', 0, 0}}, 2);
    ASSERT_EQ(create_index("a.d03", d), 0);
    ASSERT_EQ(key_of(0, 0)->header.node_size, N);
  }
  node_view node_at(int32_t address) { return view_node(raw_node("a.d03", address, N), 4, E); }
  int32_t root() { return key_of(0, 0)->header.root; }
  int32_t stored_root() {
    std::vector<uint8_t> bytes = file_bytes(path("a.d03"));
    return rec_get_i32(&bytes[6 + REC_KH_ROOT]);
  }
  size_t file_size() {
    write_held_nodes();
    return file_bytes(path("a.d03")).size();
  }
  std::vector<int32_t> walk_next_from_current() {
    std::vector<int32_t> seen;
    uint8_t rec[8];
    int deleted = 0;
    int rc;
    while ((rc = rec_read_next_key(file, 0, 0, rec, &deleted, session)) == 0) {
      seen.push_back(rec_get_i32(rec));
    }
    EXPECT_EQ(rc, REC_E_NO_NEXT_KEY);
    return seen;
  }
};

using V = std::vector<int32_t>;

TEST_F(SplitTest, AscendingInsertsGrowTheTreeTwice) {
  int32_t addr[12] = {};
  for (int v = 1; v <= 4; ++v) addr[v] = add(0, 0, v * 10);
  EXPECT_EQ(file_size(), size_t(1062 + N));
  EXPECT_EQ(node_at(1062).keys, (V{10, 20, 30, 40}));

  // 50 splits the root leaf: left 10, 20, 30, right 40, 50, a new root with separator 30.
  addr[5] = add(0, 0, 50);
  EXPECT_EQ(file_size(), size_t(1062 + 3 * N)) << "right leaf and root";
  EXPECT_EQ(root(), 1062 + 2 * N);
  EXPECT_EQ(stored_root(), 1062 + 2 * N) << "the key header in the file names the new root";
  EXPECT_EQ(node_at(1062).keys, (V{10, 20, 30}));
  EXPECT_EQ(node_at(1113).keys, (V{40, 50}));
  node_view r = node_at(1164);
  EXPECT_EQ(r.kind, 'b');
  EXPECT_EQ(r.keys, (V{30}));
  EXPECT_EQ(r.pointers, (V{1062, 1113}));
  // The separator is the whole key of the left leaf's last entry, record address included.
  std::vector<uint8_t> raw = raw_node("a.d03", 1164, N);
  EXPECT_EQ(rec_get_i32(&raw[4 + 4]), addr[3]);

  for (int v = 6; v <= 8; ++v) add(0, 0, v * 10);
  EXPECT_EQ(node_at(1113).keys, (V{40, 50, 60}));
  EXPECT_EQ(node_at(1215).keys, (V{70, 80}));
  EXPECT_EQ(node_at(1164).keys, (V{30, 60}));
  EXPECT_EQ(node_at(1164).pointers, (V{1062, 1113, 1215}));

  // 110 splits leaf 1215 and the full root branch: left 2 keys and no last child, right
  // 1 key and 2 pointers, a new root of one key above them.
  for (int v = 9; v <= 11; ++v) add(0, 0, v * 10);
  EXPECT_EQ(node_at(1215).keys, (V{70, 80, 90}));
  EXPECT_EQ(node_at(1266).keys, (V{100, 110}));
  node_view left = node_at(1164), right = node_at(1317), top = node_at(1368);
  EXPECT_EQ(left.keys, (V{30, 60}));
  EXPECT_EQ(left.pointers, (V{1062, 1113, -1}));
  EXPECT_EQ(right.keys, (V{90}));
  EXPECT_EQ(right.pointers, (V{1215, 1266}));
  EXPECT_EQ(top.keys, (V{60}));
  EXPECT_EQ(top.pointers, (V{1164, 1317}));
  EXPECT_EQ(stored_root(), 1368);
  EXPECT_EQ(file_size(), size_t(1368 + N));
}

TEST_F(SplitTest, FullLeafSplitsByPositionOfTheNewEntry) {
  struct split_case {
    int32_t inserted;
    V left, right;
    int32_t separator;
  };
  const split_case cases[] = {
      {25, {10, 20, 25}, {30, 40}, 25},
      {35, {10, 20, 30}, {35, 40}, 30},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.inserted);
    // A fresh index file per case.
    ASSERT_EQ(rec_close_index_file(file, 0, session), 0);
    ASSERT_EQ(rec_io_unlink(path("a.d03").c_str()), 0);
    descriptors d;
    d.key({{'l', 0, 0}}, 2);
    ASSERT_EQ(create_index("a.d03", d), 0);
    for (int32_t v : {10, 20, 30, 40}) add(0, 0, v);
    add(0, 0, c.inserted);
    EXPECT_EQ(node_at(1062).keys, c.left);
    EXPECT_EQ(node_at(1113).keys, c.right);
    EXPECT_EQ(node_at(1164).keys, V{c.separator});
  }
}

// The new entry lands in the new right leaf, and the separator goes to slot i - 1 of a full
// parent: the pointer to that leaf then sits in slot i and moves to the parent's new right
// half, so the saved path must name that half.
TEST_F(SplitTest, WalkAfterSplitOfAFullParentWithTheEntryRightOfSlotIMinusOne) {
  for (int v = 1; v <= 11; ++v) add(0, 0, v * 10);
  add(0, 0, 45);  // leaf 1113: 40, 45, 50, 60
  add(0, 0, 55);  // leaf 1113 splits: 40, 45, 50 | 55, 60 (new leaf 1419); 1164 splits
  EXPECT_EQ(node_at(1113).keys, (V{40, 45, 50}));
  EXPECT_EQ(node_at(1419).keys, (V{55, 60}));
  node_view left = node_at(1164), right = node_at(1470), top = node_at(1368);
  EXPECT_EQ(left.keys, (V{30, 50}));
  EXPECT_EQ(left.pointers, (V{1062, 1113, -1}));
  EXPECT_EQ(right.keys, (V{60}));
  EXPECT_EQ(right.pointers, (V{1419, -1})) << "not the rightmost branch: no last child";
  EXPECT_EQ(top.keys, (V{50, 60}));
  EXPECT_EQ(top.pointers, (V{1164, 1470, 1317}));
  EXPECT_EQ(rec_sessions[session].path_buffer[0], 1470);

  // The key stands on 55; walking on crosses from leaf 1419 through the right half.
  EXPECT_EQ(walk_next_from_current(), (V{60, 70, 80, 90, 100, 110}));
  uint8_t rec[8];
  int deleted = 0;
  std::vector<uint8_t> key55 = le32(55);
  ASSERT_EQ(rec_read_key(file, 0, 0, key55.data(), rec, &deleted, session), 0);
  V back;
  while (rec_read_prev_key(file, 0, 0, rec, &deleted, session) == 0) back.push_back(rec_get_i32(rec));
  EXPECT_EQ(back, (V{50, 45, 40, 30, 20, 10}));
}

TEST_F(SplitTest, AfterInsertionTheKeyStandsOnTheNewEntry) {
  // Every insertion, with or without a split, leaves the next step on the following entry.
  const int32_t order[] = {50, 10, 40, 20, 30, 45, 5, 35, 25, 15, 60, 55, 42};
  std::vector<int32_t> sorted;
  for (int32_t v : order) {
    add(0, 0, v);
    sorted.insert(std::upper_bound(sorted.begin(), sorted.end(), v), v);
    auto it = std::upper_bound(sorted.begin(), sorted.end(), v);
    V expect(it, sorted.end());
    EXPECT_EQ(walk_next_from_current(), expect) << "after inserting " << v;
  }
}

TEST_F(SplitTest, SameRecordTwiceGivesTwoIdenticalEntries) {
  std::vector<uint8_t> body = int_record(7);
  int32_t address = append(body);
  ASSERT_EQ(rec_insert_key(file, 0, 0, body.data(), address, session), 0);
  ASSERT_EQ(rec_insert_key(file, 0, 0, body.data(), address, session), 0);
  std::vector<uint8_t> leaf = raw_node("a.d03", 1062, N);
  EXPECT_EQ(rec_get_i16(&leaf[N - 3]), 2);
  EXPECT_EQ(0, std::memcmp(&leaf[0], &leaf[E], E));
}

TEST_F(SplitTest, RemovalShiftsTheLeafAndLeavesSeparators) {
  std::vector<int32_t> addr;
  for (int v = 1; v <= 5; ++v) addr.push_back(add(0, 0, v * 10));
  // Leaves 10, 20, 30 | 40, 50 under separator 30.
  std::vector<uint8_t> body = int_record(20);
  EXPECT_EQ(rec_remove_key(file, 0, 0, body.data(), addr[1], session), 0);
  EXPECT_EQ(node_at(1062).keys, (V{10, 30}));
  std::vector<uint8_t> leaf = raw_node("a.d03", 1062, N);
  EXPECT_EQ(rec_get_i32(&leaf[2 * E]), -1) << "the freed slot is an empty entry";
  body = int_record(30);
  EXPECT_EQ(rec_remove_key(file, 0, 0, body.data(), addr[2], session), 0);
  EXPECT_EQ(node_at(1164).keys, (V{30})) << "separators stay";
  std::vector<uint8_t> v30 = le32(30), v40 = le32(40);
  int32_t found = 0;
  EXPECT_EQ(rec_find_key(file, 0, 0, v30.data(), &found, session), REC_E_KEY_NOT_FOUND);
  ASSERT_EQ(rec_find_key(file, 0, 0, v40.data(), &found, session), 0);
  EXPECT_EQ(found, addr[3]);

  // Not there: 1 and nothing written (wrong address, then a value never stored).
  int64_t writes = rec_io_call_count(REC_IO_OP_WRITE);
  body = int_record(40);
  EXPECT_EQ(rec_remove_key(file, 0, 0, body.data(), addr[0], session), 1);
  body = int_record(99);
  EXPECT_EQ(rec_remove_key(file, 0, 0, body.data(), addr[0], session), 1);
  EXPECT_EQ(rec_io_call_count(REC_IO_OP_WRITE), writes);

  // The last entry of a leaf that is not the root stays: no leaf becomes empty.
  body = int_record(10);
  EXPECT_EQ(rec_remove_key(file, 0, 0, body.data(), addr[0], session), REC_E_LAST_IN_LEAF);
  EXPECT_EQ(node_at(1062).keys, (V{10}));
}

TEST_F(SplitTest, RootLeafCanBeEmptiedAndKeyReportsNoEntries) {
  std::vector<uint8_t> body = int_record(1);
  int32_t address = add(0, 0, 1);
  ASSERT_EQ(rec_remove_key(file, 0, 0, body.data(), address, session), 0);
  uint8_t rec[8];
  int deleted = 0;
  EXPECT_EQ(rec_read_first_key(file, 0, 0, rec, &deleted, session), REC_E_NO_POSITION);
  EXPECT_EQ(rec_read_last_key(file, 0, 0, rec, &deleted, session), REC_E_NO_POSITION);
}

}  // namespace

namespace {

// The same record inserted again and again gives identical entries, which fill whole leaves
// and equal the separators above them; walks must still visit each entry once.
TEST_F(SplitTest, IdenticalEntriesAcrossLeavesAreWalkedOnce) {
  std::vector<uint8_t> body = int_record(50);
  int32_t same = append(body);
  for (int v : {10, 20, 30, 70, 80, 90}) add(0, 0, v);
  for (int i = 0; i < 9; ++i) ASSERT_EQ(rec_insert_key(file, 0, 0, body.data(), same, session), 0);
  V expect = {10, 20, 30, 50, 50, 50, 50, 50, 50, 50, 50, 50, 70, 80, 90};
  uint8_t rec[8];
  int deleted = 0;
  V forwards, backwards;
  ASSERT_EQ(rec_read_first_key(file, 0, 0, rec, &deleted, session), 0);
  do forwards.push_back(rec_get_i32(rec));
  while (forwards.size() < 40 && rec_read_next_key(file, 0, 0, rec, &deleted, session) == 0);
  EXPECT_EQ(forwards, expect);
  ASSERT_EQ(rec_read_last_key(file, 0, 0, rec, &deleted, session), 0);
  do backwards.push_back(rec_get_i32(rec));
  while (backwards.size() < 40 && rec_read_prev_key(file, 0, 0, rec, &deleted, session) == 0);
  std::reverse(backwards.begin(), backwards.end());
  EXPECT_EQ(backwards, expect);
}

}  // namespace
