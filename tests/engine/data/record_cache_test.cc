// The read cache of data files: within a call, records read again come from memory with locking
// off, and every change the engine makes to a file is seen by the next read (rewrites in place,
// deletion marks, appends to a block held short at the file's end, records across blocks); a new
// call, a read outside a call and any read with locking on go to the file; the size setting and
// its bound.
#include <cstdlib>
#include <string>

#include "engine/data/rec_data_cache.h"
#include "engine/data/rec_record_change.h"
#include "engine_fixture.h"
#include "objdb/rec_record_ops.h"

namespace {

struct RecordCacheTest : EngineTest {
  void SetUp() override {
    EngineTest::SetUp();
    rec_data_cache_begin_call();
  }
  void TearDown() override {
    rec_data_cache_end_call();
    EngineTest::TearDown();
    unsetenv(REC_DATA_CACHE_VARIABLE);
    rec_data_cache_free();
  }

  // The record at address, read through the engine.
  std::vector<uint8_t> read_at(int f, int32_t address, int* deleted) {
    std::vector<uint8_t> buffer(70000);
    int32_t at = address;
    int rc = rec_read_record_at_n(f, buffer.data(), static_cast<int32_t>(buffer.size()), &at,
                                  deleted, session);
    EXPECT_EQ(rc, 0) << "record at " << address;
    int32_t length = 0;
    int mark = 0;
    at = address;
    EXPECT_EQ(rec_read_record_header(f, &at, &length, &mark, session), 0);
    buffer.resize(static_cast<size_t>(length));
    return buffer;
  }

  // Appends body and gives its address.
  int32_t append_at(int f, const std::vector<uint8_t>& body) {
    int32_t address = slot(f).header.end_offset;
    EXPECT_EQ(append(f, body), 0);
    return address;
  }

  static int64_t reads() { return rec_io_call_count(REC_IO_OP_READ); }
};

TEST_F(RecordCacheTest, ARecordReadAgainInTheSameCallComesFromMemory) {
  int f = create_variable("c");
  ASSERT_EQ(f, 0);
  int32_t first = append_at(f, pattern_body(40, 1));
  int32_t second = append_at(f, pattern_body(60, 2));
  int deleted = -1;
  EXPECT_EQ(read_at(f, first, &deleted), pattern_body(40, 1));
  const int64_t before = reads();
  EXPECT_EQ(read_at(f, second, &deleted), pattern_body(60, 2));
  EXPECT_EQ(read_at(f, first, &deleted), pattern_body(40, 1));
  EXPECT_EQ(reads(), before) << "both records lie in the block read first";
}

// A record read from the cache takes only the blocks its header and body lie in, wherever it
// sits in its block: short records near a block's end do not pull in the next block.
TEST_F(RecordCacheTest, ARecordReadFillsOnlyTheBlocksItLiesIn) {
  int f = create_variable("c");
  ASSERT_EQ(f, 0);
  std::vector<int32_t> addresses;
  for (int i = 0; i < 60; ++i) addresses.push_back(append_at(f, pattern_body(97, uint8_t(i))));
  for (int i = 0; i < 60; ++i) {
    SCOPED_TRACE(i);
    rec_data_cache_forget(slot(f).handle);
    const int64_t first_block = addresses[i] / REC_DATA_CACHE_BLOCK_BYTES;
    const int64_t last_block = (addresses[i] + 3 + 97 - 1) / REC_DATA_CACHE_BLOCK_BYTES;
    const int64_t before = reads();
    int deleted = -1;
    EXPECT_EQ(read_at(f, addresses[i], &deleted), pattern_body(97, uint8_t(i)));
    EXPECT_EQ(reads() - before, last_block - first_block + 1);
  }
}

TEST_F(RecordCacheTest, BlocksStayHeldAcrossCallsAndWritesOutsideACallReachThem) {
  int f = create_variable("c");
  ASSERT_EQ(f, 0);
  int32_t first = append_at(f, pattern_body(40, 1));
  int deleted = -1;
  EXPECT_EQ(read_at(f, first, &deleted), pattern_body(40, 1));
  rec_data_cache_end_call();
  // Outside a call every read goes to the file, and a write still reaches the held block.
  int64_t before = reads();
  EXPECT_EQ(read_at(f, first, &deleted), pattern_body(40, 1));
  EXPECT_GT(reads(), before);
  const std::vector<uint8_t> changed = pattern_body(40, 5);
  ASSERT_EQ(rec_write_record_at(f, const_cast<uint8_t*>(changed.data()), 40, first, session), 0);
  rec_data_cache_begin_call();
  before = reads();
  EXPECT_EQ(read_at(f, first, &deleted), changed);
  EXPECT_EQ(reads(), before) << "the block read in the earlier call is still held";
}

TEST_F(RecordCacheTest, WithLockingOnOrWithoutCacheMemoryEveryReadGoesToTheFile) {
  const struct {
    const char* what;
    char locking;
    const char* kb;
  } cases[] = {{"locking on", 'y', "1024"}, {"a cache of 0 KiB", 'n', "0"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    reset_engine_state();
    session = rec_open_session();
    ASSERT_GE(session, 0);
    setenv(REC_DATA_CACHE_VARIABLE, c.kb, 1);
    rec_data_cache_free();
    rec_data_cache_begin_call();
    ASSERT_EQ(rec_set_locking(c.locking, session), 0);
    int f = create_variable(c.what);
    ASSERT_EQ(f, 0);
    int32_t first = append_at(f, pattern_body(40, 1));
    int deleted = -1;
    EXPECT_EQ(read_at(f, first, &deleted), pattern_body(40, 1));
    const int64_t before = reads();
    EXPECT_EQ(read_at(f, first, &deleted), pattern_body(40, 1));
    EXPECT_GT(reads(), before);
  }
}

TEST_F(RecordCacheTest, AFailedBlockReadFailsTheRecordRead) {
  int f = create_variable("c");
  ASSERT_EQ(f, 0);
  int32_t first = append_at(f, pattern_body(40, 1));
  int32_t big = append_at(f, pattern_body(9000, 2));
  std::vector<uint8_t> buffer(9000);
  int deleted = -1;
  const struct {
    const char* what;
    int32_t address;
    int nth, mode, expected;
  } cases[] = {
      {"the header's block fails", first, 1, REC_IO_FAULT_FAIL, REC_E_RECORD_HEADER_READ},
      {"the header's block short of the file", first, 1, REC_IO_FAULT_SHORT,
       REC_E_RECORD_HEADER_READ},
      {"a later block of the body fails", big, 2, REC_IO_FAULT_FAIL, REC_E_READ_REST},
      {"a middle block of the body short", big, 2, REC_IO_FAULT_SHORT, REC_E_READ_REST},
  };
  for (const auto& c : cases) {
    rec_data_cache_forget(slot(f).handle);  // nothing held
    int32_t address = c.address;
    rec_io_fail_nth(REC_IO_OP_READ, c.nth, c.mode);
    EXPECT_EQ(rec_read_record_at_n(f, buffer.data(), 9000, &address, &deleted, session),
              c.expected)
        << c.what;
    rec_io_clear_faults();
    // Nothing of the failed read is held: the record reads whole afterwards.
    address = c.address;
    EXPECT_EQ(rec_read_record_at_n(f, buffer.data(), 9000, &address, &deleted, session), 0);
  }
}

// Each case changes a file whose blocks the cache holds, through the engine, and reads back.
struct change_case {
  const char* what;
  size_t body_bytes;  // of the record changed
  int change;         // 0 rewrite in place, 1 deletion mark, 2 append after it
};

TEST_F(RecordCacheTest, EveryChangeThroughTheEngineIsSeenByTheNextRead) {
  const change_case cases[] = {
      {"a short record rewritten in place", 50, 0},
      {"a record across two blocks rewritten in place", 5000, 0},
      {"a record over many blocks rewritten in place", 40000, 0},
      {"a record marked deleted", 50, 1},
      {"an append into the block held short at the file's end", 50, 2},
      {"an append running past the block held short", 6000, 2},
  };
  for (const change_case& c : cases) {
    SCOPED_TRACE(c.what);
    for (int scrambled = 0; scrambled <= 1; ++scrambled) {
      reset_engine_state();
      session = rec_open_session();
      ASSERT_GE(session, 0);
      rec_data_cache_begin_call();
      rec_set_scrambling(0, scrambled);
      std::string name = std::string("c") + std::to_string(&c - cases) + "-" +
                         std::to_string(scrambled);
      int f = create_variable(name.c_str());
      ASSERT_EQ(f, 0);
      int32_t before = append_at(f, pattern_body(30, 9));
      int32_t address = append_at(f, pattern_body(c.body_bytes, 1));
      int deleted = -1;
      // Every block of both records is held now.
      EXPECT_EQ(read_at(f, address, &deleted), pattern_body(c.body_bytes, 1));
      EXPECT_EQ(read_at(f, before, &deleted), pattern_body(30, 9));
      int32_t check = address;
      std::vector<uint8_t> expected = pattern_body(c.body_bytes, 2);
      if (c.change == 0) {
        ASSERT_EQ(rec_write_record_at(f, expected.data(), static_cast<int32_t>(expected.size()),
                                      address, session),
                  0);
      } else if (c.change == 1) {
        ASSERT_EQ(rec_set_record_mark(f, address, true, REC_E_DELETE_SEEK, session), 0);
        expected = pattern_body(c.body_bytes, 1);
      } else {
        check = append_at(f, expected);
      }
      EXPECT_EQ(read_at(f, check, &deleted), expected);
      EXPECT_EQ(deleted, c.change == 1 ? 1 : 0);
      EXPECT_EQ(read_at(f, before, &deleted), pattern_body(30, 9));
      // And what the file holds is what a fresh open reads.
      ASSERT_EQ(rec_close_file(f, session), 0);
      f = rec_open_data_file(path(name.c_str()).c_str(), session);
      ASSERT_EQ(f, 0);
      rec_set_scrambling(f, scrambled);
      EXPECT_EQ(read_at(f, check, &deleted), expected);
      EXPECT_EQ(deleted, c.change == 1 ? 1 : 0);
    }
  }
}

// The number is read by the one size-setting reader (its cases are in size_setting_test.cc):
// here that this setting reaches it with its own default and limit.
TEST_F(RecordCacheTest, SettingGivesTheSize) {
  const struct {
    const char* text;  // null: unset
    int32_t kb;
  } settings[] = {
      {nullptr, 32768}, {"0", 0}, {"64", 64},
      {"1048576", 1048576}, {"1048577", 32768},  // the limit, and past it: the default
  };
  for (const auto& s : settings) {
    if (s.text == nullptr)
      unsetenv(REC_DATA_CACHE_VARIABLE);
    else
      setenv(REC_DATA_CACHE_VARIABLE, s.text, 1);
    EXPECT_EQ(rec_data_cache_setting_kb(), s.kb) << (s.text ? s.text : "unset");
  }
}

// The cache starts again with exactly one set, serving this call.
void use_one_set() {
  const std::string kb = std::to_string(REC_DATA_CACHE_BLOCK_BYTES * REC_DATA_CACHE_WAYS / 1024);
  setenv(REC_DATA_CACHE_VARIABLE, kb.c_str(), 1);
  rec_data_cache_free();
  rec_data_cache_begin_call();
}

TEST_F(RecordCacheTest, ASmallCacheGivesWayAndStillReadsEveryRecordRight) {
  use_one_set();
  int f = create_variable("c");
  ASSERT_EQ(f, 0);
  std::vector<int32_t> addresses;
  for (int i = 0; i < 40; ++i) addresses.push_back(append_at(f, pattern_body(1500, uint8_t(i))));
  int deleted = -1;
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < 40; ++i)
      EXPECT_EQ(read_at(f, addresses[i], &deleted), pattern_body(1500, uint8_t(i))) << i;
  }
  // The first record's block has long given way to later ones.
  const int64_t before = reads();
  EXPECT_EQ(read_at(f, addresses[0], &deleted), pattern_body(1500, 0));
  EXPECT_GT(reads(), before);
}

// With one set, a block read when every way is taken replaces the block whose last use is the
// oldest: a block used again just before stays, the one left alone goes.
TEST_F(RecordCacheTest, AFullSetGivesUpItsLeastRecentlyUsedBlock) {
  use_one_set();
  int f = create_variable("c");
  ASSERT_EQ(f, 0);
  // One short record lying wholly in each of several blocks.
  constexpr int BLOCKS = REC_DATA_CACHE_WAYS + 1;
  std::vector<int32_t> in_block;
  std::vector<uint8_t> seed;
  for (int i = 0; static_cast<int>(in_block.size()) < BLOCKS; ++i) {
    ASSERT_LT(i, 1000);
    const int32_t at = append_at(f, pattern_body(60, uint8_t(i)));
    const int64_t first = at / REC_DATA_CACHE_BLOCK_BYTES;
    const int64_t last = (at + 3 + 60 - 1) / REC_DATA_CACHE_BLOCK_BYTES;
    const int64_t previous =
        in_block.empty() ? -1 : in_block.back() / REC_DATA_CACHE_BLOCK_BYTES;
    if (first == last && first > previous) {
      in_block.push_back(at);
      seed.push_back(uint8_t(i));
    }
  }
  rec_data_cache_forget(slot(f).handle);
  // Reads block k of the list; true when it came from memory.
  auto from_memory = [&](int k) {
    const int64_t before = reads();
    int deleted = -1;
    EXPECT_EQ(read_at(f, in_block[size_t(k)], &deleted), pattern_body(60, seed[size_t(k)]))
        << "block " << k;
    return reads() == before;
  };
  for (int k = 0; k < REC_DATA_CACHE_WAYS; ++k) EXPECT_FALSE(from_memory(k)) << k;
  EXPECT_TRUE(from_memory(0));  // block 0 is now the most recently used, block 1 the least
  EXPECT_FALSE(from_memory(BLOCKS - 1));  // takes block 1's way
  EXPECT_TRUE(from_memory(0));
  for (int k = 2; k < REC_DATA_CACHE_WAYS; ++k) EXPECT_TRUE(from_memory(k)) << k;
  EXPECT_FALSE(from_memory(1));
}

}  // namespace
