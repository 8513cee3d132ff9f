// The session's lock table: covered regions, the five entries per file and class, unlock by
// exact region, the handle's position, release of a class, flush, and the explicit lock
// operations.
#include "engine_fixture.h"
#include "engine/index/rec_index_codes.h"

namespace {

constexpr int32_t kWhole = REC_WHOLE_FILE_LENGTH;

struct LockTableTest : EngineTest {
  int file = -1;
  int handle = -1;

  void SetUp() override {
    EngineTest::SetUp();
    ASSERT_EQ(rec_set_locking('y', session), 0);
    file = create_variable("locks");
    ASSERT_EQ(file, 0);
    handle = slot(file).handle;
  }

  int lock(int32_t offset, int32_t length, int lock_class = REC_LOCK_CLASS_DATA) {
    return rec_lock_region(handle, 1, file, lock_class, offset, length, session);
  }
  int unlock(int32_t offset, int32_t length, int lock_class = REC_LOCK_CLASS_DATA) {
    return rec_lock_region(handle, 0, file, lock_class, offset, length, session);
  }
  // The recorded regions of the data file's class, up to the first empty entry.
  std::vector<std::pair<int32_t, int32_t>> entries(int lock_class = REC_LOCK_CLASS_DATA) {
    std::vector<std::pair<int32_t, int32_t>> out;
    for (const rec_lock_entry& e : rec_sessions[session].lock_table->entries[file][lock_class]) {
      if (e.offset == -1) break;
      out.emplace_back(e.offset, e.length);
    }
    return out;
  }
};

using Regions = std::vector<std::pair<int32_t, int32_t>>;

TEST_F(LockTableTest, RegionInsideAHeldRegionIsNotRecorded) {
  EXPECT_EQ(lock(0, kWhole), 1);
  EXPECT_EQ(lock(4, 20), 0);
  EXPECT_EQ(entries(), (Regions{{0, kWhole}}));
  EXPECT_EQ(unlock(4, 20), REC_E_UNLOCK_EMPTY);  // the caller skips this unlock
  EXPECT_EQ(unlock(0, kWhole), 0);
  EXPECT_EQ(entries(), Regions{});
}

TEST_F(LockTableTest, FiveEntriesPerFileAndClassAndUnlockKeepsTheOrder) {
  for (int32_t i = 0; i < 5; ++i) EXPECT_EQ(lock(100 * i, 10), 1);
  EXPECT_EQ(lock(900, 10), REC_E_LOCK_TABLE_FULL);
  EXPECT_EQ(lock(205, 5), 0);  // covered by (200, 10)
  EXPECT_EQ(unlock(901, 10), REC_E_UNLOCK_NOT_FOUND);
  // Another class of the same file has its own five entries.
  EXPECT_EQ(lock(900, 10, 0), 1);
  EXPECT_EQ(entries(0), (Regions{{900, 10}}));
  EXPECT_EQ(unlock(100, 10), 0);
  EXPECT_EQ(entries(), (Regions{{0, 10}, {200, 10}, {300, 10}, {400, 10}}));
  EXPECT_EQ(unlock(0, 10), 0);
  EXPECT_EQ(entries(), (Regions{{200, 10}, {300, 10}, {400, 10}}));
}

TEST_F(LockTableTest, UnlockOfARegionThatIsNotRecorded) {
  EXPECT_EQ(lock(8, 4), 1);
  EXPECT_EQ(unlock(8, 3), REC_E_UNLOCK_EMPTY);
  EXPECT_EQ(entries(), (Regions{{8, 4}}));
}

TEST_F(LockTableTest, HandlePositionIsKeptAndOffsetMinus1MeansThePosition) {
  ASSERT_EQ(rec_io_seek(handle, 77, REC_IO_SEEK_SET), 77);
  EXPECT_EQ(lock(-1, 5), 1);
  EXPECT_EQ(rec_io_tell(handle), 77);
  EXPECT_EQ(entries(), (Regions{{77, 5}}));
  EXPECT_EQ(lock(3, 1), 1);
  EXPECT_EQ(unlock(77, 5), 0);
  EXPECT_EQ(rec_io_tell(handle), 77);
}

TEST_F(LockTableTest, FailuresLeaveTheTableUnchanged) {
  EXPECT_EQ(lock(10, 10), 1);
  rec_io_fail_nth(REC_IO_OP_TELL, 1, REC_IO_FAULT_FAIL);
  EXPECT_EQ(lock(30, 10), REC_E_LOCK_POSITION);
  rec_io_fail_nth(REC_IO_OP_LOCK, 1, REC_IO_FAULT_FAIL);
  EXPECT_EQ(lock(30, 10), REC_E_LOCK_FAILED);
  EXPECT_EQ(entries(), (Regions{{10, 10}}));
  EXPECT_EQ(lock(30, -1), REC_E_LOCK_INVALID);
  EXPECT_EQ(lock(30, 1, 6), REC_E_LOCK_INVALID);
  EXPECT_EQ(rec_lock_region(handle, 1, 15, 5, 0, 1, session), REC_E_BAD_FILE_NUMBER);
  // The seek back failing after the change is reported; the change stays.
  rec_io_fail_nth(REC_IO_OP_SEEK, 1, REC_IO_FAULT_SHORT);
  EXPECT_EQ(lock(50, 10), REC_E_LOCK_SEEK_BACK);
  EXPECT_EQ(entries(), (Regions{{10, 10}, {50, 10}}));
}

TEST_F(LockTableTest, ReleaseAllGivesTheNumberReleased) {
  EXPECT_EQ(lock(0, 1), 1);
  EXPECT_EQ(lock(5, 1), 1);
  EXPECT_EQ(lock(9, 1), 1);
  EXPECT_EQ(rec_release_all(handle, file, REC_LOCK_CLASS_DATA, session), 3);
  EXPECT_EQ(entries(), Regions{});
  EXPECT_EQ(rec_release_all(handle, file, REC_LOCK_CLASS_DATA, session), 0);
  EXPECT_EQ(rec_release_all(handle, 3, REC_LOCK_CLASS_DATA, session), REC_E_FILE_NOT_OPEN);
}

TEST_F(LockTableTest, FlushKeepsTheRegionsAndReportsAFailedCommit) {
  EXPECT_EQ(lock(0, kWhole), 1);
  EXPECT_EQ(lock(4, 20, 2), 1);
  EXPECT_EQ(rec_flush_file(handle, file, REC_LOCK_CLASS_DATA, session), 0);
  EXPECT_EQ(entries(), (Regions{{0, kWhole}}));
  rec_io_fail_nth(REC_IO_OP_COMMIT, 1, REC_IO_FAULT_FAIL);
  EXPECT_EQ(rec_flush_file(handle, file, REC_LOCK_CLASS_DATA, session), REC_E_FLUSH_DUP);
  EXPECT_EQ(entries(), (Regions{{0, kWhole}}));
  EXPECT_EQ(entries(2), (Regions{{4, 20}}));
}

TEST_F(LockTableTest, ExplicitLockOperations) {
  EXPECT_EQ(rec_lock_data_file(file, session), 1);
  EXPECT_EQ(rec_lock_data_file(file, session), 0);  // already held
  EXPECT_EQ(rec_unlock_data_file(file, session), 0);
  EXPECT_EQ(entries(), Regions{});
  EXPECT_EQ(rec_lock_data_file(5, session), REC_E_FILE_NOT_OPEN);

  ASSERT_EQ(append(file, pattern_body(6, 0)), 0);
  ASSERT_EQ(append(file, pattern_body(9, 0)), 0);
  ASSERT_EQ(rec_write_header(file, session), 0);  // locking on: counts are read from the file
  EXPECT_EQ(rec_lock_record(file, 0, session), REC_E_LOCK_RECORD_NUMBER);
  EXPECT_EQ(rec_lock_record(file, 3, session), REC_E_LOCK_RECORD_NUMBER);
  EXPECT_EQ(rec_lock_record(file, 2, session), 1);
  EXPECT_EQ(entries(), (Regions{{24 + 9 + 3, 9}}));  // the body of record 2
  EXPECT_EQ(slot(file).current_number, 2);
  EXPECT_EQ(slot(file).current_address, 24 + 9);
  EXPECT_EQ(rec_unlock_record(file, 2, session), 0);
  EXPECT_EQ(entries(), Regions{});
  EXPECT_EQ(rec_lock_index_file(file, 0, session), REC_E_INDEX_NOT_OPEN);

  ASSERT_EQ(rec_set_locking('n', session), 0);
  EXPECT_EQ(rec_lock_data_file(file, session), REC_E_LOCK_FILE_OFF);
  EXPECT_EQ(rec_lock_record(file, 1, session), REC_E_LOCK_RECORD_OFF);
  EXPECT_EQ(rec_lock_index_file(file, 0, session), REC_E_LOCK_INDEX_OFF);
  EXPECT_EQ(rec_release_all(handle, file, REC_LOCK_CLASS_DATA, session), REC_E_RELEASE_OFF);
}

TEST_F(LockTableTest, FixedLengthRecordRegionIsTheRecordBody) {
  int f = rec_create_data_file(path("fx").c_str(), 4, 0, nullptr, session);
  ASSERT_EQ(f, 1);
  ASSERT_EQ(append(f, {1, 2, 3, 4}), 0);
  ASSERT_EQ(append(f, {1, 2, 3, 4}), 0);
  ASSERT_EQ(rec_write_header(f, session), 0);
  EXPECT_EQ(rec_lock_record(f, 2, session), 1);
  const rec_lock_entry& e = rec_sessions[session].lock_table->entries[f][5][0];
  EXPECT_EQ(e.offset, 24 + 7 + 3);
  EXPECT_EQ(e.length, 4);
}

// Under the table lie real byte-range locks: a second open of the file (its own open file
// description, as another process has) sees exactly the recorded regions as taken, also after
// an unlock of a region that overlaps one still recorded.
TEST_F(LockTableTest, PlatformLocksFollowTheRecordedRegions) {
  int probe = rec_io_open(path("locks").c_str(), REC_IO_READ_WRITE, REC_IO_DENY_NONE);
  ASSERT_GE(probe, 0);
  auto taken = [&](int64_t offset, int64_t length) {
    int rc = rec_io_lock_range(probe, offset, length);
    if (rc == 0) rec_io_unlock_range(probe, offset, length);
    return rc == REC_IO_LOCK_BUSY;
  };
  EXPECT_EQ(lock(4, 20), 1);
  EXPECT_EQ(lock(10, 100), 1);  // overlaps (4, 20) without being covered by it
  EXPECT_TRUE(taken(4, 1));
  EXPECT_TRUE(taken(109, 1));
  EXPECT_FALSE(taken(110, 1));
  EXPECT_EQ(unlock(10, 100), 0);
  EXPECT_TRUE(taken(4, 20));    // still recorded
  EXPECT_TRUE(taken(23, 1));
  EXPECT_FALSE(taken(24, 1));   // released
  EXPECT_FALSE(taken(60, 50));
  EXPECT_EQ(unlock(4, 20), 0);
  EXPECT_FALSE(taken(0, 200));
  rec_io_close(probe);
}

// Regions an operation left recorded belong to the closed file, not to the next file that
// gets its number.
TEST_F(LockTableTest, CloseForgetsTheFilesRegions) {
  EXPECT_EQ(lock(0, kWhole), 1);
  EXPECT_EQ(lock(7, 1, 3), 1);
  ASSERT_EQ(rec_close_file(file, session), 0);
  ASSERT_EQ(create_variable("next"), file);
  handle = slot(file).handle;
  EXPECT_EQ(entries(), Regions{});
  EXPECT_EQ(entries(3), Regions{});
  EXPECT_EQ(lock(4, 20), 1);  // recorded and taken, not "covered" by the old file's lock
}

}  // namespace
