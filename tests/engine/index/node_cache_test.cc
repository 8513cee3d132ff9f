// The node cache: its size setting, its bound, trees much larger than it, nothing stale served
// once locking is on, and index builds that write each node about once.
#include "index_fixture.h"

#include "engine/data/rec_call_hold.h"
#include "engine/index/rec_index_access.h"
#include "engine/index/rec_node_cache.h"

namespace {

// Sets the cache size setting the next index file create or open takes; null unsets it.
void use_cache_setting(const char* kb) {
  if (kb == nullptr) {
    unsetenv(REC_NODE_CACHE_VARIABLE);
  } else {
    setenv(REC_NODE_CACHE_VARIABLE, kb, 1);
  }
}

struct NodeCacheTest : IndexTest {
  int32_t node_size = 51;  // one 4-byte part, capacity 4

  int create_small(const char* name) {
    descriptors d;
    d.key({{'l', 0, 0}}, 2);
    return create_index(name, d);
  }
  // Where the file's leaf entry holding value keeps it, or -1.
  long leaf_value_offset(const char* name, int32_t value) {
    std::vector<uint8_t> bytes = file_bytes(path(name));
    for (size_t i = 1062; i + 8 <= bytes.size(); i += size_t(node_size)) {
      if (bytes[i + size_t(node_size) - 1] != 'l') continue;
      for (int slot = 0; slot < 4; ++slot) {
        size_t entry = i + size_t(slot) * 12;
        if (rec_get_i32(&bytes[entry + 4]) == value) return long(entry + 4);
      }
    }
    return -1;
  }
  int32_t find(int index, int32_t value) {
    std::vector<uint8_t> key = le32(value);
    int32_t address = -1;
    int rc = rec_find_key(file, index, 0, key.data(), &address, session);
    return rc == 0 ? address : rc;
  }
};

// The number is read by the one size-setting reader (its cases are in size_setting_test.cc):
// here that this setting reaches it with its own default and limit, and that a cache opened
// with it stays within it.
TEST_F(NodeCacheTest, SettingGivesTheBoundInKib) {
  struct setting_case {
    const char* text;  // null: unset
    int32_t kb;
  };
  const setting_case cases[] = {
      {nullptr, 16384}, {"0", 0}, {"16", 16}, {"4096", 4096}, {"6000", 6000},
      {"4194304", 4194304}, {"4194305", 16384},  // the limit, and past it: the default
  };
  for (const setting_case& c : cases) {
    SCOPED_TRACE(c.text == nullptr ? "unset" : c.text);
    use_cache_setting(c.text);
    EXPECT_EQ(rec_node_cache_setting_kb(), c.kb);
    if (c.kb > 16384) continue;  // the bound is shown on sizes a test can take
    rec_node_cache cache;
    rec_node_cache_open(&cache, 4083);
    int64_t bytes = int64_t(cache.sets) * REC_NODE_CACHE_WAYS * cache.slot_bytes;
    EXPECT_LE(bytes, int64_t(c.kb) * 1024) << "never more than the setting";
    EXPECT_GT(bytes, int64_t(c.kb) * 1024 - REC_NODE_CACHE_WAYS * 4083)
        << "the whole setting but less than one set";
    EXPECT_EQ(rec_node_cache_on(&cache), c.kb * 1024 >= 4 * 4083);
    rec_node_cache_free(&cache);
  }
  use_cache_setting(nullptr);
}

// A tree of some hundred nodes through caches of a few nodes: every key is found and walked,
// and the file is byte for byte the one written without a cache.
TEST_F(NodeCacheTest, TreesLargerThanTheCacheGiveTheSameFile) {
  std::vector<int32_t> values, addresses;
  for (int i = 0; i < 1200; ++i) values.push_back((i * 7919) % 1200);
  for (int32_t v : values) addresses.push_back(append(int_record(v)));
  const char* settings[] = {"0", "1", "3", nullptr};
  std::vector<uint8_t> uncached;
  for (const char* kb : settings) {
    SCOPED_TRACE(kb == nullptr ? "default" : kb);
    use_cache_setting(kb);
    ASSERT_EQ(create_small("t.d03"), 0);
    for (size_t i = 0; i < values.size(); ++i) {
      std::vector<uint8_t> body = int_record(values[i]);
      ASSERT_EQ(rec_insert_key(file, 0, 0, body.data(), addresses[i], session), 0);
      if (i % 97 == 0) {
        std::vector<uint8_t> gone = int_record(values[i / 2]);
        ASSERT_EQ(rec_remove_key(file, 0, 0, gone.data(), addresses[i / 2], session), 0);
        ASSERT_EQ(rec_insert_key(file, 0, 0, gone.data(), addresses[i / 2], session), 0);
      }
    }
    for (size_t i = 0; i < values.size(); ++i) EXPECT_EQ(find(0, values[i]), addresses[i]);
    uint8_t rec[8];
    int deleted = 0;
    int32_t expected = 0;
    int rc = rec_read_first_key(file, 0, 0, rec, &deleted, session);
    while (rc == 0) {
      EXPECT_EQ(rec_get_i32(rec), expected++);
      rc = rec_read_next_key(file, 0, 0, rec, &deleted, session);
    }
    EXPECT_EQ(expected, 1200);
    ASSERT_EQ(rec_close_index_file(file, 0, session), 0);
    std::vector<uint8_t> bytes = file_bytes(path("t.d03"));
    if (uncached.empty()) {
      uncached = bytes;
    } else {
      EXPECT_TRUE(bytes == uncached);
    }
    ASSERT_EQ(rec_io_unlink(path("t.d03").c_str()), 0);
  }
}

// With locking off the writer owns its files and the cache answers; once locking is on, other
// processes may have changed the file, and every node is read from it again.
TEST_F(NodeCacheTest, LockingOnReadsTheFileNotTheCache) {
  ASSERT_EQ(create_small("t.d03"), 0);
  std::vector<int32_t> addresses;
  for (int32_t v = 0; v < 40; ++v) addresses.push_back(add(0, 0, v * 10));
  ASSERT_EQ(rec_flush_node_cache(file, 0, session), 0);  // the held nodes go to the file
  ASSERT_EQ(find(0, 390), addresses[39]);
  // Another writer's change, made behind the index file's back: the leaf holding 390 now says
  // 395 in the file.
  const long at = leaf_value_offset("t.d03", 390);
  ASSERT_GT(at, 0);
  patch_file(path("t.d03"), at, le32(395));
  EXPECT_EQ(find(0, 390), addresses[39]) << "locking off: the cached leaf";
  ASSERT_EQ(rec_set_locking('y', session), 0);
  int64_t reads = rec_io_call_count(REC_IO_OP_READ);
  EXPECT_EQ(find(0, 390), REC_E_KEY_NOT_FOUND) << "locking on: the leaf as the file holds it";
  EXPECT_EQ(find(0, 395), addresses[39]);
  EXPECT_GT(rec_io_call_count(REC_IO_OP_READ), reads);
  ASSERT_EQ(rec_set_locking('n', session), 0);
}

// Nodes changed with locking off and written out at the first read under a call hold leave the
// cache with the hold: a later hold reads what another process has written since.
TEST_F(NodeCacheTest, NodesWrittenOutUnderAHoldAreNotServedToTheNextHold) {
  ASSERT_EQ(create_small("w.d03"), 0);
  std::vector<int32_t> addresses;
  for (int32_t v = 0; v < 40; ++v) addresses.push_back(add(0, 0, v * 10));
  ASSERT_EQ(rec_set_locking('y', session), 0);
  const int files[] = {file};
  ASSERT_EQ(rec_hold_files(files, 1, session), 1);
  EXPECT_EQ(find(0, 390), addresses[39]);  // the held nodes go to the file first
  ASSERT_EQ(rec_release_hold(session), 0);
  const long at = leaf_value_offset("w.d03", 390);
  ASSERT_GT(at, 0);
  patch_file(path("w.d03"), at, le32(395));  // another writer's change between the holds
  ASSERT_EQ(rec_hold_files(files, 1, session), 1);
  EXPECT_EQ(find(0, 390), REC_E_KEY_NOT_FOUND);
  EXPECT_EQ(find(0, 395), addresses[39]);
  ASSERT_EQ(rec_release_hold(session), 0);
  ASSERT_EQ(rec_set_locking('n', session), 0);
}

// With locking off the nodes that insertions change wait in the cache: the file lacks them
// until the index file closes, or until locking is switched on, when they go out before any
// node is read from the file.
TEST_F(NodeCacheTest, InsertionsHoldTheirNodesUntilCloseOrLockingOn) {
  for (int locking_on = 0; locking_on <= 1; ++locking_on) {
    SCOPED_TRACE(locking_on ? "locking switched on" : "closed");
    ASSERT_EQ(create_small("h.d03"), 0);
    const std::vector<uint8_t> created = file_bytes(path("h.d03"));
    std::vector<int32_t> addresses;
    for (int32_t v = 0; v < 40; ++v) addresses.push_back(add(0, 0, v * 10));
    EXPECT_EQ(file_bytes(path("h.d03")).size(), created.size()) << "no node written yet";
    for (int32_t v = 0; v < 40; ++v) EXPECT_EQ(find(0, v * 10), addresses[size_t(v)]);
    if (locking_on) {
      ASSERT_EQ(rec_set_locking('y', session), 0);
      for (int32_t v = 0; v < 40; ++v) EXPECT_EQ(find(0, v * 10), addresses[size_t(v)]);
      EXPECT_GT(file_bytes(path("h.d03")).size(), created.size());
      ASSERT_EQ(rec_set_locking('n', session), 0);
    }
    ASSERT_EQ(rec_close_index_file(file, 0, session), 0);
    char flags[] = "y";
    ASSERT_EQ(rec_open_index_file(file, path("h.d03").c_str(), flags, session), 0);
    for (int32_t v = 0; v < 40; ++v) EXPECT_EQ(find(0, v * 10), addresses[size_t(v)]);
    ASSERT_EQ(rec_close_index_file(file, 0, session), 0);
    ASSERT_EQ(rec_io_unlink(path("h.d03").c_str()), 0);
  }
}

// A build holds its changed nodes in the cache and writes each about once; the file is the one
// a build without a cache writes, insert by insert.
TEST_F(NodeCacheTest, BuildWritesEachNodeAboutOnce) {
  for (int i = 0; i < 3000; ++i) append(int_record((i * 7919) % 3000, i));
  ASSERT_EQ(rec_write_header(file, session), 0);
  std::vector<uint8_t> buffer(64);
  struct build_case {
    const char* kb;
    bool once;
  };
  const build_case cases[] = {{"0", false}, {nullptr, true}, {"8", false}};
  std::vector<uint8_t> uncached;
  for (const build_case& c : cases) {
    SCOPED_TRACE(c.kb == nullptr ? "default" : c.kb);
    use_cache_setting(c.kb);
    descriptors d;
    d.key({{'l', 0, 0}}, 2);
    int64_t writes = rec_io_call_count(REC_IO_OP_WRITE);
    ASSERT_EQ(rec_build_index_file(file, path("b.d03").c_str(), 1, d.bytes.data(), buffer.data(),
                                   session),
              0);
    writes = rec_io_call_count(REC_IO_OP_WRITE) - writes;
    std::vector<uint8_t> bytes = file_bytes(path("b.d03"));
    int64_t nodes = int64_t(bytes.size() - 1062) / node_size;
    // Besides the nodes: prefix, key count and the key header table at each new root.
    if (c.once) {
      EXPECT_LE(writes, nodes + 40);
    } else {
      EXPECT_GT(writes, 2 * nodes);
    }
    if (uncached.empty()) {
      uncached = bytes;
    } else {
      EXPECT_TRUE(bytes == uncached) << "the file as the uncached build writes it";
    }
    ASSERT_EQ(rec_close_index_file(file, 0, session), 0);
    EXPECT_TRUE(file_bytes(path("b.d03")) == uncached);
    ASSERT_EQ(rec_io_unlink(path("b.d03").c_str()), 0);
  }
}

}  // namespace
