// Failed writes during insertions that split leaves, branches and the root: whichever write
// fails (out of space or cut short), every key inserted before the failing call is still found,
// in the same session, after further inserts, and after the index file is closed and opened
// again.
#include "index_fixture.h"

#include "objdb/rec_maintenance.h"

#include <algorithm>
#include <set>

namespace {

// Inserting these (capacity 4) splits leaves, branches and the root several times over.
std::vector<int32_t> insert_stream() {
  std::vector<int32_t> values;
  for (int i = 0; i < 60; ++i) values.push_back((i * 37) % 61 * 10);
  return values;
}

struct fault_case {
  const char* name;
  int mode;      // REC_IO_FAULT_FAIL or REC_IO_FAULT_SHORT
  int scramble;  // the data file's scrambling flag
  bool locking;  // with locking on the rest of a stopped split is not written later, so the
                 // stream ends at the failure
};

const fault_case kCases[] = {
    {"failed write", REC_IO_FAULT_FAIL, 0, false},
    {"short write", REC_IO_FAULT_SHORT, 0, false},
    {"failed write, scrambled", REC_IO_FAULT_FAIL, 1, false},
    {"short write, scrambled", REC_IO_FAULT_SHORT, 1, false},
    {"failed write, locking on", REC_IO_FAULT_FAIL, 0, true},
    {"short write, scrambled, locking on", REC_IO_FAULT_SHORT, 1, true},
};

struct SplitFaultTest : IndexTest {
  std::vector<int32_t> values = insert_stream();
  std::vector<std::vector<uint8_t>> bodies;
  std::vector<int32_t> addresses;

  // The records the keys point at, written before any fault is armed.
  void append_records() {
    bodies.clear();
    addresses.clear();
    for (size_t i = 0; i < values.size(); ++i) {
      bodies.push_back(int_record(values[i], int32_t(i)));
      addresses.push_back(append(bodies.back()));
    }
    // Readers with locking on take the record count from the file.
    ASSERT_EQ(rec_write_header(file, session), 0);
  }

  bool found(int index, int32_t value, int32_t address) {
    std::vector<uint8_t> key = le32(value);
    int32_t at = 0;
    return rec_find_key(file, index, 0, key.data(), &at, session) == 0 && at == address;
  }

  // The values a forward walk meets, each once.
  std::set<int32_t> walked(int index) {
    std::set<int32_t> seen;
    uint8_t rec[8];
    int deleted = 0;
    int rc = rec_read_first_key(file, index, 0, rec, &deleted, session);
    if (rc == REC_E_NO_POSITION) return seen;  // an empty key
    while (rc == 0) {
      seen.insert(rec_get_i32(rec));
      rc = rec_read_next_key(file, index, 0, rec, &deleted, session);
    }
    EXPECT_EQ(rc, REC_E_NO_NEXT_KEY);
    return seen;
  }

  void expect_all_found(int index, size_t upto, size_t skipped, const char* when) {
    std::set<int32_t> seen = walked(index);
    for (size_t i = 0; i < upto; ++i) {
      if (i == skipped) continue;
      EXPECT_TRUE(found(index, values[i], addresses[i])) << when << ": value " << values[i];
      EXPECT_TRUE(seen.count(values[i]) == 1) << when << ": walk misses " << values[i];
    }
  }
};

TEST_F(SplitFaultTest, EveryWriteOfASplittingStreamMayFailWithoutLosingStoredKeys) {
  for (const fault_case& fc : kCases) {
    SCOPED_TRACE(fc.name);
    rec_set_scrambling(file, fc.scramble);
    append_records();
    ASSERT_EQ(rec_set_locking(fc.locking ? 'y' : 'n', session), 0);
    bool fault_met = true;
    for (int nth = 1; fault_met; ++nth) {
      SCOPED_TRACE(nth);
      std::string name = std::string("f") + std::to_string(fc.scramble) + "-" +
                         std::to_string(fc.mode) + "-" + std::to_string(fc.locking) + "-" +
                         std::to_string(nth) + ".d03";
      descriptors d;
      d.key({{'l', 0, 0}}, 2);
      int index = create_index(name.c_str(), d);
      ASSERT_GE(index, 0);
      int64_t before = rec_io_call_count(REC_IO_OP_WRITE);
      rec_io_fail_nth(REC_IO_OP_WRITE, nth, fc.mode);
      size_t failed_at = values.size();
      for (size_t i = 0; i < values.size(); ++i) {
        int rc = rec_insert_key(file, index, 0, bodies[i].data(), addresses[i], session);
        if (rc < 0) {
          EXPECT_TRUE(rc == REC_E_NODE_WRITE || rc == REC_E_HEADERS_WRITE) << rc;
          failed_at = i;
          break;
        }
      }
      fault_met = rec_io_call_count(REC_IO_OP_WRITE) - before >= nth;
      rec_io_clear_faults();
      if (!fault_met) {
        EXPECT_EQ(failed_at, values.size()) << "no write failed, no call may fail";
      } else {
        ASSERT_LT(failed_at, values.size()) << "the failed write must fail its call";
      }
      expect_all_found(index, failed_at, values.size(), "right after the failure");
      if (fc.locking) {
        ASSERT_EQ(rec_close_index_file(file, index, session), 0);
        char flags[] = "y";
        index = rec_open_index_file(file, path(name.c_str()).c_str(), flags, session);
        ASSERT_GE(index, 0);
        expect_all_found(index, failed_at, values.size(), "after close and open");
        ASSERT_EQ(rec_close_index_file(file, index, session), 0);
        continue;
      }
      // The tree stays usable: the remaining keys go in, and the failed one again.
      for (size_t i = failed_at; i < values.size(); ++i) {
        if (i == failed_at && fault_met && found(index, values[i], addresses[i])) continue;
        ASSERT_EQ(rec_insert_key(file, index, 0, bodies[i].data(), addresses[i], session), 0)
            << values[i];
      }
      expect_all_found(index, values.size(), values.size(), "after the remaining inserts");
      ASSERT_EQ(rec_close_index_file(file, index, session), 0);
      char flags[] = "y";
      index = rec_open_index_file(file, path(name.c_str()).c_str(), flags, session);
      ASSERT_GE(index, 0);
      expect_all_found(index, values.size(), values.size(), "after close and open");
      ASSERT_EQ(rec_close_index_file(file, index, session), 0);
    }
    ASSERT_EQ(rec_set_locking('n', session), 0);
  }
}

// A split whose first write (the new right leaf) fails links nothing: the new node's space is
// taken again, so the retried insert leaves the file as one that never failed would.
TEST_F(SplitFaultTest, FailedWriteBeforeTheFirstLinkGivesTheNewNodesSpaceBack) {
  // Each node of a split goes to the file as it is written: no node cache to hold them.
  setenv("OBJDB_NODE_CACHE_KB", "0", 1);
  append_records();
  descriptors d;
  d.key({{'l', 0, 0}}, 2);
  ASSERT_EQ(create_index("a.d03", d), 0);
  for (size_t i = 0; i < 4; ++i) {
    ASSERT_EQ(rec_insert_key(file, 0, 0, bodies[i].data(), addresses[i], session), 0);
  }
  int32_t end = control(0)->end_address;
  // The fifth insert splits the root leaf: the first write is the new right leaf.
  rec_io_fail_nth(REC_IO_OP_WRITE, 1, REC_IO_FAULT_FAIL);
  EXPECT_EQ(rec_insert_key(file, 0, 0, bodies[4].data(), addresses[4], session), REC_E_NODE_WRITE);
  EXPECT_EQ(control(0)->end_address, end) << "the unlinked node's space is taken again";
  EXPECT_EQ(file_bytes(path("a.d03")).size(), size_t(end));
  ASSERT_EQ(rec_insert_key(file, 0, 0, bodies[4].data(), addresses[4], session), 0);
  EXPECT_EQ(file_bytes(path("a.d03")).size(), size_t(end) + 2 * 51) << "right leaf and root";
  expect_all_found(0, 5, 5, "after the retried insert");
}

// A compaction after a split stopped part way starts every key again from an empty root: the
// nodes the split left unwritten belong to the old tree and must not be written over the new
// one.
TEST_F(SplitFaultTest, CompactionAfterAStoppedSplitBuildsAWholeTree) {
  // Each node of a split goes to the file as it is written: no node cache to hold them.
  setenv("OBJDB_NODE_CACHE_KB", "0", 1);
  append_records();
  ASSERT_EQ(rec_write_header(file, session), 0);
  descriptors d;
  d.key({{'l', 0, 0}}, 2);
  ASSERT_EQ(create_index("a.d03", d), 0);
  size_t i = 0;
  for (; i < 30; ++i) {
    ASSERT_EQ(rec_insert_key(file, 0, 0, bodies[i].data(), addresses[i], session), 0);
  }
  // Fail the last write of the next split: the changed leaf, after its parent linked the new
  // right leaf.
  int rc = 0;
  for (; i < values.size() && control(0)->unfinished.key < 0; ++i) {
    int64_t writes = rec_io_call_count(REC_IO_OP_WRITE);
    rec_io_fail_nth(REC_IO_OP_WRITE, 3, REC_IO_FAULT_FAIL);
    rc = rec_insert_key(file, 0, 0, bodies[i].data(), addresses[i], session);
    rec_io_clear_faults();
    if (rc == 0) {
      ASSERT_LT(rec_io_call_count(REC_IO_OP_WRITE) - writes, 3) << "no fault, no split";
    }
  }
  ASSERT_EQ(rc, REC_E_NODE_WRITE);
  ASSERT_GE(control(0)->unfinished.key, 0) << "a split stopped part way";
  // One record deleted, so that there is something to compact away.
  std::vector<uint8_t> gone = le32(values[0]);
  int32_t at = 0;
  ASSERT_EQ(rec_find_key(file, 0, 0, gone.data(), &at, session), 0);
  ASSERT_EQ(rec_delete_record(file, 0, 0, session), 0);
  std::vector<uint8_t> buffer(64);
  int32_t removed = 0;
  ASSERT_EQ(rec_compact_data_file(file, buffer.data(), &removed, session), 0);
  EXPECT_EQ(removed, 1);
  // Every record's key is in the rebuilt tree once; the record addresses moved with it.
  uint8_t rec[8];
  int deleted = 0;
  std::vector<int32_t> seen;
  rc = rec_read_first_key(file, 0, 0, rec, &deleted, session);
  while (rc == 0) {
    seen.push_back(rec_get_i32(rec));
    rc = rec_read_next_key(file, 0, 0, rec, &deleted, session);
  }
  EXPECT_EQ(rc, REC_E_NO_NEXT_KEY);
  std::vector<int32_t> expected(values.begin() + 1, values.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(seen, expected);
  ASSERT_EQ(rec_close_index_file(file, 0, session), 0);
  char flags[] = "y";
  ASSERT_EQ(rec_open_index_file(file, path("a.d03").c_str(), flags, session), 0);
  for (size_t k = 1; k < values.size(); ++k) {
    std::vector<uint8_t> key = le32(values[k]);
    EXPECT_EQ(rec_find_key(file, 0, 0, key.data(), &at, session), 0) << values[k];
  }
}

}  // namespace
