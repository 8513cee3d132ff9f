// Held writes of the file layer: a handle whose writes are held must read, size and finally
// hold the same bytes as a handle written straight out, through runs that fill, writes outside
// the run, rewrites inside it and gaps past the file's end; a run that fails to reach the file
// fails its release and every later write; runs go out in the order their holds began.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/data/rec_file_io.h"
#include "support/file_handle_io.h"
#include "support/scratch_test.h"
#include "support/test_files.h"

namespace {

struct WriteBehind : ScratchTest {
  WriteBehind() : ScratchTest("write-behind") {}
  void TearDown() override { rec_io_clear_faults(); }
  int open_new(const char* name) const {
    return rec_io_open(path(name).c_str(), REC_IO_READ_WRITE | REC_IO_CREATE, REC_IO_DENY_NONE);
  }
};

struct step {
  int64_t at;
  int32_t count;  // bytes written there, each (at + i + salt) & 0xff
};

int32_t put(int handle, const step& s, int salt) {
  std::vector<uint8_t> b(static_cast<size_t>(s.count));
  for (int32_t i = 0; i < s.count; ++i) b[size_t(i)] = uint8_t(s.at + i + salt);
  return io_write_at(handle, s.at, b);
}

TEST_F(WriteBehind, HeldWritesReadAndEndAsWritesStraightOut) {
  struct sequence {
    const char* what;
    std::vector<step> steps;
  };
  const std::vector<sequence> cases = {
      {"appends that fill the run", {{0, 20}, {20, 30}, {50, 25}, {75, 40}, {115, 10}}},
      {"a rewrite inside the run", {{0, 24}, {24, 30}, {10, 5}, {54, 8}, {30, 30}}},
      {"a write before the run", {{0, 40}, {40, 10}, {4, 6}, {50, 10}}},
      {"a gap past the end", {{0, 10}, {30, 10}, {90, 5}, {12, 3}}},
      {"a write larger than the run", {{0, 10}, {10, 200}, {210, 4}}},
  };
  for (const sequence& c : cases) {
    SCOPED_TRACE(c.what);
    const int plain = open_new("plain");
    const int held = open_new("held");
    ASSERT_GE(plain, 0);
    ASSERT_GE(held, 0);
    ASSERT_EQ(rec_io_hold_writes(held, 64), 0);
    for (const step& s : c.steps) {
      ASSERT_EQ(put(plain, s, 7), s.count);
      ASSERT_EQ(put(held, s, 7), s.count);
      ASSERT_EQ(rec_io_size(held), rec_io_size(plain));
      ASSERT_EQ(rec_io_seek(held, 0, REC_IO_SEEK_END), rec_io_size(plain));
      // Windows across the run's edges, the gap and the file's end.
      for (int64_t at : {int64_t{0}, s.at - 3, s.at + 2, s.at + s.count - 4}) {
        if (at < 0) continue;
        for (int32_t count : {5, 37, 300}) {
          ASSERT_EQ(io_read_at(held, at, count), io_read_at(plain, at, count))
              << at << " " << count;
          ASSERT_EQ(rec_io_tell(held), rec_io_tell(plain));
        }
      }
    }
    ASSERT_EQ(rec_io_release_writes(held), 0);
    EXPECT_FALSE(rec_io_write_failed(held));
    ASSERT_EQ(rec_io_close(plain), 0);
    ASSERT_EQ(rec_io_close(held), 0);
    EXPECT_EQ(read_file(path("held")), read_file(path("plain")));
    ::unlink(path("plain").c_str());
    ::unlink(path("held").c_str());
  }
}

TEST_F(WriteBehind, CloseWritesWhatIsHeld) {
  const int held = open_new("held");
  ASSERT_EQ(rec_io_hold_writes(held, 1024), 0);
  ASSERT_EQ(put(held, {0, 100}, 1), 100);
  EXPECT_EQ(read_file(path("held")).size(), 0u);  // still held
  ASSERT_EQ(rec_io_close(held), 0);
  EXPECT_EQ(read_file(path("held")).size(), 100u);
}

TEST_F(WriteBehind, AFailedRunFailsTheCallThatSentItAndEveryLaterWrite) {
  struct fault_case {
    const char* what;
    int mode;
    bool by_release;  // the run goes out at the release, else by a write outside the run
  };
  for (const fault_case& c : {fault_case{"failing, at release", REC_IO_FAULT_FAIL, true},
                              fault_case{"short, at release", REC_IO_FAULT_SHORT, true},
                              fault_case{"failing, by a write", REC_IO_FAULT_FAIL, false},
                              fault_case{"short, by a write", REC_IO_FAULT_SHORT, false}}) {
    SCOPED_TRACE(c.what);
    ::unlink(path("held").c_str());
    const int held = open_new("held");
    ASSERT_EQ(rec_io_hold_writes(held, 1024), 0);
    ASSERT_EQ(put(held, {0, 100}, 1), 100);
    ASSERT_EQ(put(held, {100, 50}, 1), 50);
    // The write call counts before the run it sends out: the fault then meets the run.
    rec_io_fail_nth(REC_IO_OP_WRITE, c.by_release ? 1 : 2, c.mode);
    if (c.by_release) {
      EXPECT_EQ(rec_io_release_writes(held), -1);
    } else {
      EXPECT_EQ(put(held, {500, 10}, 1), -1);  // outside the run: the run goes first and fails
      EXPECT_EQ(put(held, {510, 10}, 1), -1);  // the handle stays failed
      EXPECT_EQ(rec_io_release_writes(held), -1);
    }
    EXPECT_TRUE(rec_io_write_failed(held));
    EXPECT_NE(rec_io_last_cause(), 0);
    rec_io_clear_cause();
    ASSERT_EQ(rec_io_close(held), 0);
    EXPECT_LT(read_file(path("held")).size(), 150u);
  }
}

// A run broken by a failed write and never released fails the close that ends it: the bytes
// the handle's user wrote after the failure never reached the file.
TEST_F(WriteBehind, CloseOfABrokenRunFailsLikeItsRelease) {
  const int held = open_new("held");
  ASSERT_EQ(rec_io_hold_writes(held, 1024), 0);
  ASSERT_EQ(put(held, {0, 100}, 1), 100);
  rec_io_fail_nth(REC_IO_OP_WRITE, 2, REC_IO_FAULT_FAIL);
  EXPECT_EQ(put(held, {500, 10}, 1), -1);  // sends the run out, which fails: the run breaks
  rec_io_clear_cause();
  EXPECT_EQ(rec_io_close(held), -1);
  EXPECT_EQ(rec_io_last_cause(), EIO);
  EXPECT_EQ(rec_io_size(held), -1);  // the handle is free all the same
  const int again = open_new("held");
  ASSERT_GE(again, 0);
  EXPECT_EQ(rec_io_close(again), 0);
}

TEST_F(WriteBehind, RunsGoOutInTheOrderTheirHoldsBeganAndStopAtAFailure) {
  const int first = open_new("first");
  const int second = open_new("second");
  ASSERT_EQ(rec_io_hold_writes(first, 1024), 0);
  ASSERT_EQ(rec_io_hold_writes(second, 1024), 0);
  ASSERT_EQ(put(second, {0, 30}, 2), 30);
  ASSERT_EQ(put(first, {0, 20}, 1), 20);
  // Sending the second run out sends the first before it; the first fails, so the second is
  // never written: the files never hold the second's bytes without the first's.
  rec_io_fail_nth(REC_IO_OP_WRITE, 1, REC_IO_FAULT_FAIL);
  EXPECT_EQ(rec_io_flush_writes(second), -1);
  EXPECT_EQ(read_file(path("second")).size(), 0u);
  EXPECT_TRUE(rec_io_write_failed(first));
  EXPECT_TRUE(rec_io_write_failed(second));
  EXPECT_EQ(rec_io_release_writes(first), -1);
  EXPECT_EQ(rec_io_release_writes(second), -1);
  ASSERT_EQ(rec_io_close(first), 0);
  ASSERT_EQ(rec_io_close(second), 0);
}

// A run taken again after another was given back goes out after the runs whose holds began
// before it, whichever place it took.
TEST_F(WriteBehind, ARunTakenAgainGoesOutAfterTheOlderHolds) {
  const int first = open_new("first");
  const int second = open_new("second");
  const int third = open_new("third");
  ASSERT_EQ(rec_io_hold_writes(first, 1024), 0);
  ASSERT_EQ(rec_io_hold_writes(second, 1024), 0);
  ASSERT_EQ(rec_io_release_writes(first), 0);
  ASSERT_EQ(rec_io_hold_writes(third, 1024), 0);  // takes the run the first gave back
  ASSERT_EQ(put(third, {0, 20}, 3), 20);
  ASSERT_EQ(put(second, {0, 30}, 2), 30);
  // The second write (the third's run, begun last) fails: the second's run is already out.
  rec_io_fail_nth(REC_IO_OP_WRITE, 2, REC_IO_FAULT_FAIL);
  EXPECT_EQ(rec_io_flush_writes(third), -1);
  EXPECT_EQ(read_file(path("second")).size(), 30u);
  EXPECT_EQ(read_file(path("third")).size(), 0u);
  EXPECT_FALSE(rec_io_write_failed(second));
  EXPECT_TRUE(rec_io_write_failed(third));
  EXPECT_EQ(rec_io_release_writes(second), 0);
  EXPECT_EQ(rec_io_release_writes(third), -1);
  for (int h : {first, second, third}) ASSERT_EQ(rec_io_close(h), 0);
}

}  // namespace
