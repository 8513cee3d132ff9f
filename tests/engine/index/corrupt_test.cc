// Damaged index files: refused at open with a code and left as they were, or refused with a
// code at the step that meets the damage; random damage never leads outside a buffer.
#include "index_fixture.h"

#include <random>
#include <set>

namespace {

constexpr int N = 51;  // capacity 4, one 4-byte part
constexpr int E = 12;

struct CorruptTest : IndexTest {
  std::vector<uint8_t> good;  // the valid file's bytes
  int32_t root = 0;
  uint8_t rec[16] = {};
  int deleted = 0;

  void SetUp() override {
    IndexTest::SetUp();
    descriptors d;
    d.key({{'l', 0, 0}}, 2);
    ASSERT_EQ(create_index("c.d03", d), 0);
    for (int v = 0; v < 30; ++v) add(0, 0, v * 10);
    root = key_of(0, 0)->header.root;
    ASSERT_EQ(rec_close_index_file(file, 0, session), 0);
    good = file_bytes(path("c.d03"));
  }
  void write_back(const std::vector<uint8_t>& bytes) {
    int fd = ::open(path("c.d03").c_str(), O_WRONLY | O_TRUNC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    ::close(fd);
  }
  int open_index() {
    char flags[] = "y";
    return rec_open_index_file(file, path("c.d03").c_str(), flags, session);
  }
  int32_t child(int slot) { return rec_get_i32(&good[root + slot * E]); }
  int find(int32_t v) {
    std::vector<uint8_t> packed = le32(v);
    int32_t address = 0;
    return rec_find_key(file, 0, 0, packed.data(), &address, session);
  }
  int insert(int32_t v) {
    std::vector<uint8_t> body = int_record(v);
    return rec_insert_key(file, 0, 0, body.data(), 24, session);
  }
};

TEST_F(CorruptTest, RefusedAtOpenAndLeftUntouched) {
  struct bad_case {
    const char* why;
    long offset;
    std::vector<uint8_t> bytes;
    int expect;
  };
  const long h = 6;  // key header of key 0
  const bad_case cases[] = {
      {"key count 0", 4, le16(0), REC_E_BAD_KEY_COUNT},
      {"key count 9", 4, le16(9), REC_E_BAD_KEY_COUNT},
      {"key count -1", 4, le16(-1), REC_E_BAD_KEY_COUNT},
      {"key count 2: second header empty", 4, le16(2), REC_E_BAD_KEY_HEADER},
      {"capacity 6 with the node size of 4", h + REC_KH_CAPACITY, le16(6), REC_E_BAD_KEY_HEADER},
      {"odd capacity", h + REC_KH_CAPACITY, le16(5), REC_E_BAD_KEY_HEADER},
      {"node size off", h + REC_KH_NODE_SIZE, le16(52), REC_E_BAD_KEY_HEADER},
      {"key length off", h + REC_KH_KEY_LENGTH, le16(9), REC_E_BAD_KEY_HEADER},
      {"part count 0", h + REC_KH_PART_COUNT, le16(0), REC_E_BAD_KEY_HEADER},
      {"part count 21", h + REC_KH_PART_COUNT, le16(21), REC_E_BAD_KEY_HEADER},
      {"part type unknown", h + REC_KH_PARTS, {'x'}, REC_E_BAD_KEY_HEADER},
      {"root beyond the file", h + REC_KH_ROOT, le32(1 << 30), REC_E_BAD_ROOT},
      {"root in the header table", h + REC_KH_ROOT, le32(100), REC_E_BAD_ROOT},
      {"root negative", h + REC_KH_ROOT, le32(-1), REC_E_BAD_ROOT},
      {"root node kind", 0, {}, REC_E_BAD_NODE},       // patched below
      {"root branch count 3", 0, {}, REC_E_BAD_NODE},  // patched below
      {"magic", 1, {'Q', 'E', 'B'}, REC_E_BAD_MAGIC},
      {"version", 0, {0x21}, REC_E_MINOR_VERSION},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    write_back(good);
    if (std::string(c.why) == "root node kind") {
      patch_file(path("c.d03"), root + N - 1, {'x'});
    } else if (std::string(c.why) == "root branch count 3") {
      patch_file(path("c.d03"), root + N - 3, le16(3));
    } else {
      patch_file(path("c.d03"), c.offset, c.bytes);
    }
    std::vector<uint8_t> before = file_bytes(path("c.d03"));
    EXPECT_EQ(open_index(), c.expect);
    EXPECT_EQ(slot().index_count, 0);
    EXPECT_EQ(slot().index_links[0], nullptr);
    EXPECT_EQ(file_bytes(path("c.d03")), before) << "a failed open leaves the file untouched";
  }
  // Cut short: the key header table or the root node is missing.
  const std::pair<long, int> cuts[] = {
      {3, REC_E_PREFIX_READ}, {5, REC_E_KEY_COUNT_READ}, {1000, REC_E_HEADERS_READ},
      {long(root) + N - 1, REC_E_BAD_ROOT}};
  for (auto [size, expect] : cuts) {
    write_back(good);
    cut_file(path("c.d03"), size);
    EXPECT_EQ(open_index(), expect) << size;
    EXPECT_EQ(slot().index_count, 0);
  }
}

TEST_F(CorruptTest, DamageBelowTheRootGivesACodeAtTheStep) {
  ASSERT_EQ(rec_node_kind(&good[root], N), 'b');
  struct step_case {
    const char* why;
    long offset;
    std::vector<uint8_t> bytes;
    int find_small, first, insert_small;
  };
  const step_case cases[] = {
      {"child beyond the file", root, le32(1 << 30), REC_E_BAD_ADDRESS, REC_E_BAD_ADDRESS,
       REC_E_BAD_ADDRESS},
      {"child inside the header table", root, le32(500), REC_E_BAD_ADDRESS, REC_E_BAD_ADDRESS,
       REC_E_BAD_ADDRESS},
      {"missing child", root, le32(-1), REC_E_KEY_NOT_FOUND, REC_E_END_POINTER,
       REC_E_MISSING_CHILD},
      {"child points back at the root", root, le32(0), REC_E_TREE_TOO_DEEP, REC_E_TREE_TOO_DEEP,
       REC_E_TREE_TOO_DEEP},
      {"child kind", 0, {'?'}, REC_E_BAD_NODE, REC_E_BAD_NODE, REC_E_BAD_NODE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    write_back(good);
    std::vector<uint8_t> bytes = c.bytes;
    long offset = c.offset;
    if (std::string(c.why) == "child points back at the root") bytes = le32(root);
    if (std::string(c.why) == "child kind") offset = child(0) + N - 1;
    patch_file(path("c.d03"), offset, bytes);
    ASSERT_EQ(open_index(), 0);
    EXPECT_EQ(find(0), c.find_small);
    EXPECT_EQ(rec_read_first_key(file, 0, 0, rec, &deleted, session), c.first);
    EXPECT_EQ(insert(-5), c.insert_small);
    std::vector<uint8_t> body = int_record(0);
    int removed = rec_remove_key(file, 0, 0, body.data(), 24, session);
    EXPECT_EQ(removed, c.insert_small == REC_E_MISSING_CHILD ? REC_E_MISSING_CHILD : c.insert_small);
    // The rest of the tree still answers.
    EXPECT_EQ(find(290), 0);
    ASSERT_EQ(rec_close_index_file(file, 0, session), 0);
  }
}

TEST_F(CorruptTest, WalkMeetsADamagedParent) {
  write_back(good);
  // The damage is made behind the open index file's back, as only another writer could: with
  // locking off the node cache would rightly go on with the nodes it holds.
  setenv("OBJDB_NODE_CACHE_KB", "0", 1);
  ASSERT_EQ(open_index(), 0);
  ASSERT_EQ(rec_read_first_key(file, 0, 0, rec, &deleted, session), 0);
  // The parent of the first leaf is turned into a leaf on disk; stepping past the leaf climbs
  // into it.
  int32_t parent = rec_sessions[session].path_buffer[0];
  if (parent == root) {
    // The root is in memory; damage the parent through the saved path instead.
    key_of(0, 0)->path_area[0] = 7;
  } else {
    patch_file(path("c.d03"), parent + N - 1, {'l'});
  }
  int rc = 0;
  for (int i = 0; i < 5 && rc == 0; ++i) rc = rec_read_next_key(file, 0, 0, rec, &deleted, session);
  EXPECT_TRUE(rc == REC_E_BAD_NODE || rc == REC_E_BAD_ADDRESS) << rc;
  EXPECT_EQ(key_of(0, 0)->current_entry, -1) << "the key must be positioned again";
  EXPECT_EQ(rec_read_next_key(file, 0, 0, rec, &deleted, session), REC_E_NO_POSITION);
}

TEST_F(CorruptTest, RandomDamageStaysInsideTheBuffers) {
  const std::set<int> index_codes = {
      REC_E_BAD_KEY_COUNT, REC_E_BAD_KEY_HEADER, REC_E_BAD_ROOT, REC_E_BAD_NODE,
      REC_E_BAD_ADDRESS, REC_E_TREE_TOO_DEEP, REC_E_MISSING_CHILD, REC_E_EMPTY_LEAF,
      REC_E_LAST_IN_LEAF, REC_E_KEY_NOT_FOUND, REC_E_NO_NEXT_KEY, REC_E_NO_PREV_KEY,
      REC_E_NO_POSITION, REC_E_END_POINTER, REC_E_NEXT_LAST_FAILED, REC_E_PREV_FIRST_FAILED,
      REC_E_RECORD_TOO_SHORT};
  std::mt19937 rng(4242);
  int opened = 0;
  for (int round = 0; round < 400; ++round) {
    std::vector<uint8_t> bytes = good;
    int flips = 1 + int(rng() % 6);
    for (int i = 0; i < flips; ++i) {
      // Mostly the node area, sometimes the key count and header.
      size_t at = rng() % 5 == 0 ? 4 + rng() % 40 : 1062 + rng() % (bytes.size() - 1062);
      bytes[at] = uint8_t(rng());
    }
    write_back(bytes);
    int rc = open_index();
    if (rc < 0) {
      // Refused files leave a data file without index files.
      EXPECT_EQ(slot().index_count, 0);
      continue;
    }
    ++opened;
    // Leaf pointers may be damaged too, so records are read with the capacity forms.
    std::vector<int> results;
    const int32_t cap = sizeof rec;
    for (int32_t v : {0, 50, 150, 290, 1000}) {
      std::vector<uint8_t> packed = le32(v);
      results.push_back(rec_read_key_n(file, 0, 0, packed.data(), rec, cap, &deleted, session));
    }
    results.push_back(rec_read_first_key_n(file, 0, 0, rec, cap, &deleted, session));
    for (int i = 0; i < 60; ++i) {
      results.push_back(rec_read_next_key_n(file, 0, 0, rec, cap, &deleted, session));
    }
    results.push_back(rec_read_last_key_n(file, 0, 0, rec, cap, &deleted, session));
    for (int i = 0; i < 60; ++i) {
      results.push_back(rec_read_prev_key_n(file, 0, 0, rec, cap, &deleted, session));
    }
    // Part offsets come from the file too, so the record length goes with the record.
    for (int32_t v : {-7, 55, 305}) {
      std::vector<uint8_t> body = int_record(v);
      results.push_back(rec_insert_key_n(file, 0, 0, body.data(), 8, 24, session));
    }
    for (int32_t v : {10, 200}) {
      std::vector<uint8_t> body = int_record(v);
      results.push_back(
          rec_remove_key_n(file, 0, 0, body.data(), 8, 24 + v / 10 * 11, session));
    }
    for (int r : results) {
      // Record reads at damaged leaf pointers fail in the data side with its own codes.
      if (r >= 0 || index_codes.count(r) != 0 || (r <= -1000 && r >= -1100) ||
          r == REC_E_BAD_RECORD_ADDRESS || r == REC_E_RECORD_TOO_LONG ||
          r == REC_E_RECORD_LENGTH_MISMATCH) {
        continue;
      }
      ADD_FAILURE() << "unexpected result " << r << " in round " << round;
    }
    ASSERT_EQ(rec_close_index_file(file, 0, session), 0);
  }
  EXPECT_GT(opened, 100) << "damage in the node area is met at the step, not at open";
}

}  // namespace
