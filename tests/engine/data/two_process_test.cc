// Shared use of a data file by two real processes: the share modes of opens with locking off,
// region locks that keep another process out with locking on, and concurrent appends under the
// header lock that lose no record.
#include <sys/wait.h>

#include <functional>
#include <thread>

#include "engine_fixture.h"
#include "support/child_process.h"

namespace {

// In a child: opens path in a new session with the given write mode and locking option and
// gives the open's result (a file number or a code).
int child_open(const std::string& path, int write_mode, char locking) {
  int s = rec_open_session();
  if (s < 0) return s;
  if (rec_set_locking(locking, s) < 0) return -9999;
  rec_set_write_opens(write_mode);
  return rec_open_data_file(path.c_str(), s);
}

using TwoProcessTest = EngineTest;

TEST_F(TwoProcessTest, ShareModesWithLockingOff) {
  ASSERT_EQ(create_variable("shared"), 0);
  ASSERT_EQ(rec_close_file(0, session), 0);
  const std::string p = path("shared");
  struct Case {
    int parent_mode;  // -1: the parent has the file closed
    int child_mode;
    bool child_opens;
  };
  const Case cases[] = {
      {1, 1, false},   // a writer denies other writers
      {1, 0, false},   // ... and readers
      {0, 0, true},    // readers share
      {0, 1, false},   // a reader denies writers
      {-1, 1, true},
      {-1, 0, true},
  };
  for (const Case& c : cases) {
    int f = -1;
    if (c.parent_mode >= 0) {
      rec_set_write_opens(c.parent_mode);
      f = rec_open_data_file(p.c_str(), session);
      ASSERT_EQ(f, 0);
    }
    int child = run_in_child([&] { return child_open(p, c.child_mode, 'n'); });
    if (c.child_opens) {
      EXPECT_GE(child, 0) << c.parent_mode << "/" << c.child_mode;
    } else {
      EXPECT_EQ(child, REC_E_OPEN_FAILED) << c.parent_mode << "/" << c.child_mode;
    }
    if (f >= 0) {
      ASSERT_EQ(rec_close_file(f, session), 0);
    }
  }
  // A newly created file is not shared while its creator has it open.
  rec_set_write_opens(1);
  ASSERT_EQ(create_variable("fresh"), 0);
  EXPECT_EQ(run_in_child([&] { return child_open(path("fresh"), 0, 'n'); }), REC_E_OPEN_FAILED);
}

TEST_F(TwoProcessTest, RegionLocksKeepTheOtherProcessOut) {
  ASSERT_EQ(rec_set_locking('y', session), 0);
  int f = create_variable("locked");
  ASSERT_EQ(f, 0);
  ASSERT_EQ(append(f, pattern_body(5, 1)), 0);
  ASSERT_EQ(append(f, pattern_body(5, 2)), 0);
  ASSERT_EQ(rec_write_header(f, session), 0);
  const std::string p = path("locked");

  // The whole data file held here: the other process cannot even open it.
  ASSERT_EQ(rec_lock_data_file(f, session), 1);
  EXPECT_EQ(run_in_child([&] { return child_open(p, 1, 'y'); }), REC_E_OPEN_LOCK);
  ASSERT_EQ(rec_unlock_data_file(f, session), 0);

  // The other process opens the file while nothing is held, then, once record 1 is held
  // here, can lock record 2 but not record 1.
  int ready[2], go[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(go), 0);
  int child = -1;
  std::thread parent_side([&] {
    char byte = 0;
    if (::read(ready[0], &byte, 1) != 1) return;
    ASSERT_EQ(rec_lock_record(f, 1, session), 1);
    ASSERT_EQ(::write(go[1], &byte, 1), 1);
  });
  child = run_in_child([&] {
    int s = rec_open_session();
    rec_set_locking('y', s);
    int g = rec_open_data_file(p.c_str(), s);
    char byte = 1;
    if (::write(ready[1], &byte, 1) != 1 || ::read(go[0], &byte, 1) != 1) return -9998;
    if (g < 0) return g;
    int second = rec_lock_record(g, 2, s);
    if (second != 1) return 1000 + second;
    return rec_lock_record(g, 1, s);
  });
  parent_side.join();
  for (int fd : {ready[0], ready[1], go[0], go[1]}) ::close(fd);
  EXPECT_EQ(child, REC_E_LOCK_DENIED);
  ASSERT_EQ(rec_unlock_record(f, 1, session), 0);
  EXPECT_EQ(run_in_child([&] {
              int s = rec_open_session();
              rec_set_locking('y', s);
              int g = rec_open_data_file(p.c_str(), s);
              return g < 0 ? g : rec_lock_record(g, 1, s);
            }),
            1);
}

// Appends one record the way a keyed write does: under the header lock, reading the counts,
// writing at end_offset and writing the counts back.
int locked_append(int f, int s, std::vector<uint8_t>& body) {
  rec_file_slot& slot = rec_sessions[s].slots[f];
  int locked = rec_lock_region(slot.handle, 1, f, REC_LOCK_CLASS_DATA, REC_HEADER_OFFSET,
                               REC_HEADER_BYTES, s);
  if (locked < 0) return locked;
  int rc = rec_read_header(f, s);
  if (rc == 0) {
    rc = rec_write_record_at(f, body.data(), static_cast<int32_t>(body.size()),
                             slot.header.end_offset, s);
  }
  if (rc == 0) {
    slot.header.record_count += 1;
    slot.header.end_offset += static_cast<int32_t>(body.size()) + REC_RECORD_HEADER_BYTES;
    rc = rec_write_header(f, s);
  }
  int unlocked = rec_lock_region(slot.handle, 0, f, REC_LOCK_CLASS_DATA, REC_HEADER_OFFSET,
                                 REC_HEADER_BYTES, s);
  return rc < 0 ? rc : unlocked;
}

std::vector<uint8_t> tagged_body(int writer, int n) {
  std::vector<uint8_t> body = pattern_body(static_cast<size_t>(5 + n % 40), static_cast<uint8_t>(n));
  body[0] = static_cast<uint8_t>(writer);
  body[1] = static_cast<uint8_t>(n);
  body[2] = static_cast<uint8_t>(n >> 8);
  return body;
}

TEST_F(TwoProcessTest, ConcurrentAppendsWithLockingOnLoseNoRecord) {
  constexpr int kPerWriter = 300;
  ASSERT_EQ(create_variable("appends"), 0);
  ASSERT_EQ(rec_close_file(0, session), 0);
  const std::string p = path("appends");
  auto writer = [&](int id) {
    return [&, id] {
      int s = rec_open_session();
      if (rec_set_locking('y', s) < 0) return -9999;
      int f = rec_open_data_file(p.c_str(), s);
      if (f < 0) return f;
      rec_set_scrambling(f, 1);
      for (int n = 0; n < kPerWriter; ++n) {
        std::vector<uint8_t> body = tagged_body(id, n);
        int rc = locked_append(f, s, body);
        if (rc < 0) return rc;
      }
      return rec_close_file(f, s);
    };
  };
  // Both writers run at the same time, each in its own process.
  child_run writers[2];
  for (int id = 0; id < 2; ++id) writers[id] = start_in_child(writer(id + 1));
  for (int id = 0; id < 2; ++id) EXPECT_EQ(finish_child(writers[id]), 0) << "writer " << id + 1;

  int f = rec_open_data_file(p.c_str(), session);
  ASSERT_EQ(f, 0);
  rec_set_scrambling(f, 1);
  ASSERT_EQ(slot(f).header.record_count, 2 * kPerWriter);
  std::vector<int> next(3, 0);  // each writer's records appear in its own order
  std::vector<uint8_t> buffer(64);
  int deleted = 0;
  int rc = rec_read_first_n(f, buffer.data(), 64, &deleted, session);
  for (int i = 0; i < 2 * kPerWriter; ++i) {
    ASSERT_EQ(rc, 0) << "record " << i + 1;
    int id = buffer[0];
    ASSERT_TRUE(id == 1 || id == 2);
    int n = buffer[1] | buffer[2] << 8;
    ASSERT_EQ(n, next[id]) << "writer " << id;
    std::vector<uint8_t> expected = tagged_body(id, n);
    ASSERT_TRUE(std::equal(expected.begin(), expected.end(), buffer.begin()));
    ++next[id];
    rc = rec_read_next_n(f, buffer.data(), 64, &deleted, session);
  }
  EXPECT_EQ(rc, REC_E_NO_NEXT_RECORD);
  EXPECT_EQ(next[1], kPerWriter);
  EXPECT_EQ(next[2], kPerWriter);
}

}  // namespace
