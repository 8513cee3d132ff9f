// Where an index build leaves its keys: on the entry inserted last, whether that entry was placed
// into a leaf with room (in the node cache, where it lies) or split its leaf. Builds with several
// node capacities over one data file meet both; every key must then step to the entries on
// either side of the last one, and the index file must walk in key order after a close.
#include <algorithm>
#include <string>
#include <vector>

#include "engine/index/index_fixture.h"

namespace {

using IndexBuildPosition = IndexTest;

constexpr int RECORDS = 120;

// Value of record i (serial i): even values in a scattered order, and an odd one last, so that
// the last entry lands inside the tree.
int32_t value_of(int i) { return i == RECORDS - 1 ? 101 : ((i * 37) % (RECORDS - 1)) * 2; }

TEST_F(IndexBuildPosition, EveryKeyStepsFromTheEntryInsertedLast) {
  for (int i = 0; i < RECORDS; ++i) append(int_record(value_of(i), i));
  std::vector<int32_t> values;
  for (int i = 0; i < RECORDS; ++i) values.push_back(value_of(i));
  std::sort(values.begin(), values.end());
  const auto last = std::find(values.begin(), values.end(), 101);
  const int32_t below = *(last - 1), above = *(last + 1);
  std::vector<uint8_t> buffer(64), rec(64);
  int n = 0;
  for (uint32_t capacity : {4u, 5u, 6u, 9u, 16u, 0u}) {
    SCOPED_TRACE("capacity " + std::to_string(capacity));
    descriptors d;
    d.key({{'l', 0, 0}}, capacity).key({{'l', 4, 4}}, capacity);  // value, then serial
    const std::string name = "t" + std::to_string(n++) + ".ix";
    const int index = rec_build_index_file(file, path(name).c_str(), d.count(), d.bytes.data(),
                                           buffer.data(), session);
    ASSERT_GE(index, 0);
    int deleted = 0;
    ASSERT_EQ(rec_read_next_key(file, index, 0, rec.data(), &deleted, session), 0);
    EXPECT_EQ(rec_get_i32(&rec[0]), above);
    ASSERT_EQ(rec_read_prev_key(file, index, 0, rec.data(), &deleted, session), 0);
    EXPECT_EQ(rec_get_i32(&rec[0]), 101);
    ASSERT_EQ(rec_read_prev_key(file, index, 0, rec.data(), &deleted, session), 0);
    EXPECT_EQ(rec_get_i32(&rec[0]), below);
    // The serial key holds the last record's entry at its end.
    EXPECT_EQ(rec_read_next_key(file, index, 1, rec.data(), &deleted, session), REC_E_NO_NEXT_KEY);
    ASSERT_EQ(rec_read_prev_key(file, index, 1, rec.data(), &deleted, session), 0);
    EXPECT_EQ(rec_get_i32(&rec[4]), RECORDS - 2);
    ASSERT_EQ(rec_close_index_file(file, index, session), 0);
    char flags[] = "yy";
    ASSERT_EQ(rec_open_index_file(file, path(name).c_str(), flags, session), index);
    std::vector<int32_t> walked;
    int rc = rec_read_first_key(file, index, 0, rec.data(), &deleted, session);
    while (rc == 0) {
      walked.push_back(rec_get_i32(&rec[0]));
      rc = rec_read_next_key(file, index, 0, rec.data(), &deleted, session);
    }
    EXPECT_EQ(rc, REC_E_NO_NEXT_KEY);
    EXPECT_EQ(walked, values);
    ASSERT_EQ(rec_close_index_file(file, index, session), 0);
  }
}

}  // namespace
