// Memory blocks: refused sizes and handles, unique handles, a freed handle staying refused, and
// the table limit.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <set>
#include <vector>

#include "util32.h"

namespace {

TEST(Memory, RefusedSizesGiveNullAndHandleZero) {
  // Both ends of the allowed range are covered: 0 and below, and one byte above the maximum.
  const int32_t sizes[] = {0, -1, INT32_MIN, UTIL32_MAX_BLOCK_SIZE + 1, INT32_MAX};
  for (int32_t size : sizes) {
    int32_t handle = 77;
    EXPECT_EQ(qe_falloc(size, &handle), nullptr) << "size " << size;
    EXPECT_EQ(handle, 0) << "size " << size;
  }
  // Without a place for the handle the block could never be freed, so none is given out even for a
  // good size.
  EXPECT_EQ(qe_falloc(16, nullptr), nullptr);
}

TEST(Memory, BlocksOfTheUsedSizesAreWritableAndZeroed) {
  const int32_t sizes[] = {1, 6144, 6166, 6278, 1 << 20};
  std::vector<int32_t> handles;
  for (int32_t size : sizes) {
    int32_t handle = 0;
    unsigned char* block = static_cast<unsigned char*>(qe_falloc(size, &handle));
    ASSERT_NE(block, nullptr) << "size " << size;
    EXPECT_GT(handle, 0);
    // Checks only the first and the last byte for zero; for size 1 they are the same byte. The
    // memset then writes the full size.
    EXPECT_EQ(block[0], 0);
    EXPECT_EQ(block[size - 1], 0);
    std::memset(block, 0xAB, static_cast<size_t>(size));
    handles.push_back(handle);
  }
  // The five blocks are all live at this point, so equal handles would make two of them
  // indistinguishable. The set drops duplicates and would then be smaller than the vector.
  EXPECT_EQ(std::set<int32_t>(handles.begin(), handles.end()).size(), handles.size());
  for (int32_t handle : handles) EXPECT_EQ(qe_ffree(handle), UTIL32_OK);
}

TEST(Memory, UnknownAndFreedHandlesAreRefused) {
  int32_t handle = 0;
  ASSERT_NE(qe_falloc(64, &handle), nullptr);
  EXPECT_EQ(qe_ffree(handle + 1), UTIL32_E_UNKNOWN_HANDLE);  // never handed out
  EXPECT_EQ(qe_ffree(handle), UTIL32_OK);
  EXPECT_EQ(qe_ffree(handle), UTIL32_E_UNKNOWN_HANDLE);  // twice
  const int32_t bad[] = {0, -1, INT32_MIN, INT32_MAX};
  for (int32_t h : bad) EXPECT_EQ(qe_ffree(h), UTIL32_E_UNKNOWN_HANDLE) << h;
}

// A stale handle must not free the block that later took its table slot.
TEST(Memory, FreedHandleStaysRefusedWhenItsSlotIsReused) {
  int32_t stale = 0;
  ASSERT_NE(qe_falloc(8, &stale), nullptr);
  ASSERT_EQ(qe_ffree(stale), UTIL32_OK);
  std::vector<int32_t> live;
  for (int i = 0; i < UTIL32_MAX_BLOCKS; ++i) {  // fills every slot, the stale one's too
    int32_t handle = 0;
    // Stops early if the table is full before the count is reached, which happens when other
    // blocks are live.
    if (qe_falloc(8, &handle) == nullptr) break;
    EXPECT_NE(handle, stale);
    live.push_back(handle);
  }
  // At this point the old slot is in use again, so a lookup by slot alone would free a block that
  // belongs to someone else.
  EXPECT_EQ(qe_ffree(stale), UTIL32_E_UNKNOWN_HANDLE);
  for (int32_t handle : live) EXPECT_EQ(qe_ffree(handle), UTIL32_OK);
}

TEST(Memory, HandlesStayUniqueOverManyAllocations) {
  std::set<int32_t> seen;
  // Each block is freed before the next request, and there are three times as many requests as
  // slots, so slots must be reused. The handles still may not repeat.
  for (int i = 0; i < 3 * UTIL32_MAX_BLOCKS; ++i) {
    int32_t handle = 0;
    ASSERT_NE(qe_falloc(4, &handle), nullptr);
    EXPECT_TRUE(seen.insert(handle).second) << "handle " << handle << " given twice";
    ASSERT_EQ(qe_ffree(handle), UTIL32_OK);
  }
}

TEST(Memory, FullTableRefusesCleanly) {
  std::vector<int32_t> live;
  for (;;) {
    int32_t handle = 0;
    if (qe_falloc(1, &handle) == nullptr) {
      EXPECT_EQ(handle, 0);
      break;
    }
    live.push_back(handle);
    // Ends the otherwise endless loop if the table never refuses.
    ASSERT_LE(live.size(), static_cast<size_t>(UTIL32_MAX_BLOCKS));
  }
  // Exact equality needs an empty table at the start, so a block leaked by an earlier test in the
  // same process fails here.
  EXPECT_EQ(live.size(), static_cast<size_t>(UTIL32_MAX_BLOCKS));
  ASSERT_EQ(qe_ffree(live.back()), UTIL32_OK);
  int32_t again = 0;
  EXPECT_NE(qe_falloc(1, &again), nullptr);  // a freed slot serves again
  // Puts the new handle in place of the freed one, so the last loop frees each live handle once.
  live.back() = again;
  for (int32_t handle : live) EXPECT_EQ(qe_ffree(handle), UTIL32_OK);
}

TEST(Memory, CountsLiveBlocks) {
  // Measured against a starting count, so blocks that are live elsewhere do not matter.
  int32_t before = qe_fblocks_in_use();
  int32_t a = 0, b = 0;
  ASSERT_NE(qe_falloc(10, &a), nullptr);
  ASSERT_NE(qe_falloc(10, &b), nullptr);
  EXPECT_EQ(qe_fblocks_in_use(), before + 2);
  qe_ffree(a);
  qe_ffree(a);  // refused: does not count again
  EXPECT_EQ(qe_fblocks_in_use(), before + 1);
  qe_ffree(b);
  EXPECT_EQ(qe_fblocks_in_use(), before);
}

TEST(Memory, ChosenAllocationFails) {
  // Lets two more allocations succeed and fails every later one until the setting is turned off:
  // requests 0 and 1 work, 2 and 3 do not.
  ASSERT_EQ(qe_falloc_fail_after(2), UTIL32_OK);
  int32_t handles[4] = {0, 0, 0, 0};
  bool got[4];
  for (int i = 0; i < 4; ++i) got[i] = qe_falloc(8, &handles[i]) != nullptr;
  // Switched off before the results are checked, because the setting outlives the calls and would
  // fail the allocations of later tests.
  qe_falloc_fail_after(-1);
  EXPECT_TRUE(got[0] && got[1]);
  EXPECT_FALSE(got[2] || got[3]);
  EXPECT_EQ(handles[2], 0);
  int32_t after = 0;
  EXPECT_NE(qe_falloc(8, &after), nullptr);  // turned off again
  for (int32_t h : {handles[0], handles[1], after}) EXPECT_EQ(qe_ffree(h), UTIL32_OK);
}

}  // namespace
