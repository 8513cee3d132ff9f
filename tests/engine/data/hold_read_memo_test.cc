// The read memo of the file layer (rec_io_keep_reads), which a call hold keeps for each data file
// it covers: reads give the file's bytes as the handle's own writes left them, whatever the
// blocks held, and the memo is forgotten when the hold ends, so that the next hold reads what
// another process wrote in between.
#include <sys/wait.h>
#include <unistd.h>

#include "engine/data/rec_call_hold.h"
#include "engine_fixture.h"
#include "objdb/rec_record_ops.h"
#include "support/child_process.h"

namespace {

using HoldReadMemoTest = EngineTest;

constexpr int32_t kBlock = REC_IO_MEMO_BLOCK_BYTES;

// The bytes a fresh file of the test starts with: two whole blocks and part of a third.
std::vector<uint8_t> start_bytes() { return pattern_body(2 * kBlock + 1000, 11); }

int open_file(const std::string& p) {
  return rec_io_open(p.c_str(), REC_IO_READ_WRITE | REC_IO_CREATE, REC_IO_DENY_NONE);
}

// Reads count bytes at offset through the handle; the bytes, empty when the read failed, cut to
// what it gave when short.
std::vector<uint8_t> read_at(int h, int64_t offset, int32_t count) {
  std::vector<uint8_t> bytes(static_cast<size_t>(count));
  if (rec_io_seek(h, offset, REC_IO_SEEK_SET) != offset) return {};
  int32_t got = rec_io_read(h, bytes.data(), count);
  if (got < 0) return {};
  bytes.resize(static_cast<size_t>(got));
  return bytes;
}

bool write_at(int h, int64_t offset, const std::vector<uint8_t>& bytes) {
  return rec_io_seek(h, offset, REC_IO_SEEK_SET) == offset &&
         rec_io_write(h, bytes.data(), int32_t(bytes.size())) == int32_t(bytes.size());
}

// Every read of the table, after the same writes, gives through a memo what it gives without
// one (the file's bytes as the writes left them), also where the memo's blocks are short of
// the bytes wanted or the writes leave a gap.
TEST_F(HoldReadMemoTest, ReadsGiveTheFilesBytesAfterTheHandlesOwnWrites) {
  struct Step {
    const char* what;
    int64_t write_at;  // -1: no write before the read
    int32_t write_length;
    int64_t read_at;
    int32_t read_length;
  };
  const Step steps[] = {
      {"inside one block", -1, 0, 100, 300},
      {"across two blocks", -1, 0, kBlock - 50, 100},
      {"longer than two blocks", -1, 0, 10, 3 * kBlock},
      {"a write into a held block", 120, 40, 100, 300},
      {"a write across a held block's end", kBlock - 10, 30, kBlock - 50, 100},
      {"past the file's end", -1, 0, 2 * kBlock + 900, 300},
      {"an append to the short last block", 2 * kBlock + 1000, 200, 2 * kBlock + 900, 400},
      {"a write leaving a gap in a short block", 2 * kBlock + 1500, 10, 2 * kBlock + 1100, 500},
      {"a write into a block not held", 5 * kBlock, 20, 5 * kBlock - 10, 40},
  };
  const std::vector<uint8_t> initial = start_bytes();
  for (const bool memo : {false, true}) {
    const int h = open_file(path(memo ? "memo" : "plain"));
    ASSERT_GE(h, 0);
    ASSERT_TRUE(write_at(h, 0, initial));
    if (memo) {
      ASSERT_EQ(rec_io_keep_reads(h), 0);
      ASSERT_TRUE(rec_io_keeps_reads(h));
    }
    // Every read first, so that the memo holds the blocks the writes then change.
    for (const Step& s : steps) (void)read_at(h, s.read_at, s.read_length);
    std::vector<uint8_t> expected = initial;
    for (const Step& s : steps) {
      if (s.write_at >= 0) {
        const std::vector<uint8_t> bytes = pattern_body(size_t(s.write_length), 200);
        ASSERT_TRUE(write_at(h, s.write_at, bytes)) << s.what;
        const size_t end = size_t(s.write_at) + bytes.size();
        if (expected.size() < end) expected.resize(end, 0);
        std::copy(bytes.begin(), bytes.end(), expected.begin() + s.write_at);
      }
      const size_t from = std::min(size_t(s.read_at), expected.size());
      const size_t to = std::min(size_t(s.read_at + s.read_length), expected.size());
      EXPECT_EQ(read_at(h, s.read_at, s.read_length),
                std::vector<uint8_t>(expected.begin() + from, expected.begin() + to))
          << s.what << (memo ? " (memo)" : "");
      EXPECT_EQ(rec_io_tell(h), s.read_at + int64_t(to - from)) << s.what;
    }
    EXPECT_EQ(rec_io_close(h), 0);
  }
}

// While the memo lasts it does not ask the file again, so a change another handle makes is not
// seen (which is why only a file under a whole-file lock may keep one); once forgotten, or after
// a size change, reads go to the file.
TEST_F(HoldReadMemoTest, ServesFromMemoryUntilForgottenOrCut) {
  const int h = open_file(path("f"));
  ASSERT_GE(h, 0);
  ASSERT_TRUE(write_at(h, 0, start_bytes()));
  const int other = open_file(path("f"));
  ASSERT_GE(other, 0);
  const std::vector<uint8_t> changed(16, 0xEE);

  ASSERT_EQ(rec_io_keep_reads(h), 0);
  const std::vector<uint8_t> before = read_at(h, 64, 16);
  ASSERT_TRUE(write_at(other, 64, changed));
  EXPECT_EQ(read_at(h, 64, 16), before);
  rec_io_forget_reads(h);
  EXPECT_FALSE(rec_io_keeps_reads(h));
  EXPECT_EQ(read_at(h, 64, 16), changed);

  ASSERT_EQ(rec_io_keep_reads(h), 0);
  ASSERT_EQ(read_at(h, 64, 16), changed);
  ASSERT_EQ(rec_io_chsize(h, 70), 0);
  EXPECT_FALSE(rec_io_keeps_reads(h));
  EXPECT_EQ(read_at(h, 64, 16).size(), 6u);
  EXPECT_EQ(rec_io_close(h), 0);
  EXPECT_EQ(rec_io_close(other), 0);
}

// A read fault still fails the read it is set for, and a failed write ends the memo; past
// REC_IO_MEMO_COUNT handles reads go to the file; a closed handle gives its memo back.
TEST_F(HoldReadMemoTest, FaultsPoolAndClose) {
  const std::vector<uint8_t> initial = start_bytes();
  int handles[REC_IO_MEMO_COUNT + 1];
  for (int i = 0; i <= REC_IO_MEMO_COUNT; ++i) {
    handles[i] = open_file(path("f" + std::to_string(i)));
    ASSERT_GE(handles[i], 0);
    ASSERT_TRUE(write_at(handles[i], 0, initial));
    ASSERT_EQ(rec_io_keep_reads(handles[i]), 0);
    EXPECT_EQ(rec_io_keeps_reads(handles[i]), i < REC_IO_MEMO_COUNT) << i;
    EXPECT_EQ(read_at(handles[i], 10, 20),
              std::vector<uint8_t>(initial.begin() + 10, initial.begin() + 30));
  }
  const int h = handles[0];
  rec_io_fail_nth(REC_IO_OP_READ, 1, REC_IO_FAULT_FAIL);
  EXPECT_TRUE(read_at(h, 10, 20).empty());
  rec_io_fail_nth(REC_IO_OP_READ, 1, REC_IO_FAULT_SHORT);
  EXPECT_EQ(read_at(h, 10, 20).size(), 19u);
  rec_io_fail_nth(REC_IO_OP_WRITE, 1, REC_IO_FAULT_SHORT);
  EXPECT_FALSE(write_at(h, 10, std::vector<uint8_t>(20, 0x55)));
  EXPECT_FALSE(rec_io_keeps_reads(h));
  std::vector<uint8_t> expected(initial.begin() + 10, initial.begin() + 30);
  std::fill(expected.begin(), expected.begin() + 19, 0x55);
  EXPECT_EQ(read_at(h, 10, 20), expected);

  EXPECT_EQ(rec_io_close(handles[1]), 0);
  ASSERT_EQ(rec_io_keep_reads(handles[REC_IO_MEMO_COUNT]), 0);
  EXPECT_TRUE(rec_io_keeps_reads(handles[REC_IO_MEMO_COUNT]));
  for (int i = 0; i <= REC_IO_MEMO_COUNT; ++i) {
    if (i == 1) continue;  // closed above
    EXPECT_EQ(rec_io_close(handles[i]), 0);
  }
}

// With locking on, a hold keeps its data file's reads in a memo and its end forgets them: a
// record another process rewrites between two holds is read anew under the second.
TEST_F(HoldReadMemoTest, HoldForgetsItsReadsSoTheNextHoldSeesAnotherProcesssChange) {
  const std::string data = path("data.d");
  ASSERT_EQ(rec_create_data_file(data.c_str(), 8, 0, nullptr, session), 0);
  ASSERT_EQ(rec_close_file(0, session), 0);
  ASSERT_EQ(rec_set_locking('y', session), 0);
  const int f = rec_open_data_file(data.c_str(), session);
  ASSERT_EQ(f, 0);
  std::vector<uint8_t> first = pattern_body(8, 1);
  const std::vector<uint8_t> second = pattern_body(8, 90);
  ASSERT_EQ(rec_write_record(f, first.data(), 8, 'y', session), 0);
  const int files[] = {f};
  std::vector<uint8_t> buf(8);
  int deleted = 1;

  ASSERT_EQ(rec_hold_files(files, 1, session), 1);
  EXPECT_TRUE(rec_io_keeps_reads(slot(f).handle));
  ASSERT_EQ(rec_read_by_number(f, 1, buf.data(), &deleted, session), 0);
  EXPECT_EQ(buf, first);
  ASSERT_EQ(rec_release_hold(session), 0);
  EXPECT_FALSE(rec_io_keeps_reads(slot(f).handle));

  EXPECT_EQ(run_in_child([&] {
              int s = rec_open_session();
              if (s < 0 || rec_set_locking('y', s) < 0) return -9999;
              int g = rec_open_data_file(data.c_str(), s);
              if (g < 0) return g;
              std::vector<uint8_t> old(8), bytes = second;
              int rc = rec_rewrite_by_number(g, 1, bytes.data(), 8, old.data(), 0, s);
              int close_rc = rec_close_file(g, s);
              return rc < 0 ? rc : close_rc;
            }),
            0);

  ASSERT_EQ(rec_hold_files(files, 1, session), 1);
  ASSERT_EQ(rec_read_by_number(f, 1, buf.data(), &deleted, session), 0);
  EXPECT_EQ(buf, second);
  EXPECT_EQ(deleted, 0);
  ASSERT_EQ(rec_release_hold(session), 0);
}

}  // namespace
