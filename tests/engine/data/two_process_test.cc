// Shared use of a data file by two real processes: the share modes of opens with locking off,
// region locks that keep another process out with locking on, concurrent appends under the
// header lock that lose no record, and the call hold: its whole-file locks keep the other
// process out of every region, it never waits while holding, and keyed writes under holds
// beside a writer that locks region by region lose no record and no key.
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <thread>

#include "engine/data/rec_call_hold.h"
#include "engine/index/index_file_format.h"
#include "engine/index/rec_index_codes.h"
#include "engine/index/rec_index_state.h"
#include "engine_fixture.h"
#include "objdb/rec_index.h"
#include "support/child_process.h"

namespace {

// Runs writer(1) and writer(2) at the same time, each in its own forked process, both let go
// together once both exist, and expects each to give 0.
void run_two_writers(const std::function<int(int)>& writer) {
  int start[2];
  ASSERT_EQ(pipe(start), 0);
  child_run writers[2];
  for (int id = 0; id < 2; ++id) {
    writers[id] = start_in_child([&, id] {
      char byte = 0;
      return ::read(start[0], &byte, 1) == 1 ? writer(id + 1) : -9997;
    });
  }
  EXPECT_EQ(::write(start[1], "gg", 2), 2);
  ::close(start[0]);
  ::close(start[1]);
  for (int id = 0; id < 2; ++id) EXPECT_EQ(finish_child(writers[id]), 0) << "writer " << id + 1;
}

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
  run_two_writers([&](int id) { return writer(id)(); });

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

// ---- The call hold ----------------------------------------------------------------------------

// A key descriptor of one 'l' part at offset 0 with the given capacity request.
std::vector<uint8_t> int_key(uint32_t request) {
  std::vector<uint8_t> d(REC_KEY_DESCRIPTOR_BYTES, 0);
  rec_put_u32(&d[REC_KD_CAPACITY], request);
  d[REC_KD_TYPES] = 'l';
  rec_put_u16(&d[REC_KD_WIDTHS], 4);
  rec_put_u16(&d[REC_KD_OFFSETS], 0);
  rec_put_i16(&d[REC_KD_PART_COUNT], 1);
  d[REC_KD_POSITIONED] = 'y';
  return d;
}

// An 8-byte record: the key value, then the writer's id.
std::vector<uint8_t> keyed(int32_t value, int32_t writer) {
  std::vector<uint8_t> r(8);
  rec_put_i32(r.data(), value);
  rec_put_i32(r.data() + 4, writer);
  return r;
}

struct CallHoldTest : EngineTest {
  std::string data, index;

  // A fixed-length data file with one index file over an int key (capacity request 2 unless
  // told: nodes split all the time), closed again.
  void make_files(uint32_t capacity_request = 2) {
    data = path("data.d");
    index = path("a.ix");
    int f = rec_create_data_file(data.c_str(), 8, 0, nullptr, session);
    ASSERT_EQ(f, 0);
    std::vector<uint8_t> d = int_key(capacity_request);
    ASSERT_EQ(rec_create_index_file(f, index.c_str(), 1, d.data(), session), 0);
    ASSERT_EQ(rec_close_file(f, session), 0);
  }

  // Opens both files in session s with locking on; the file number or a code.
  static int open_shared(const std::string& data, const std::string& index, int s) {
    if (rec_set_locking('y', s) < 0) return -9999;
    int f = rec_open_data_file(data.c_str(), s);
    if (f < 0) return f;
    char flags[] = "y";
    int rc = rec_open_index_file(f, index.c_str(), flags, s);
    return rc < 0 ? rc : f;
  }

  int entries(int file_number, int lock_class) {
    const rec_lock_entry* list = rec_sessions[session].lock_table->entries[file_number][lock_class];
    int n = 0;
    while (n < REC_LOCK_ENTRY_COUNT && list[n].offset != -1) ++n;
    return n;
  }
};

// A child process that opens both files with locking on and then, each time it is asked, makes
// one attempt at each region another process might lock in them - the header fields, a record
// header and the whole data file, a node and the whole index file - and answers how many were
// refused (or a code).
struct region_prober {
  pid_t pid = -1;
  int ask[2] = {-1, -1}, answer[2] = {-1, -1};

  void start(const std::string& data, const std::string& index) {
    ASSERT_EQ(pipe(ask), 0);
    ASSERT_EQ(pipe(answer), 0);
    pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::close(ask[1]);
      ::close(answer[0]);
      int s = rec_open_session();
      int f = s < 0 ? s : CallHoldTest::open_shared(data, index, s);
      char byte = 0;
      while (::read(ask[0], &byte, 1) == 1) {
        int result = f < 0 ? f : refused_regions(f, s);
        if (::write(answer[1], &result, sizeof result) != sizeof result) _exit(1);
      }
      _exit(0);
    }
    ::close(ask[0]);
    ::close(answer[1]);
    ask[0] = answer[1] = -1;
  }

  static int refused_regions(int f, int s) {
    const int data_handle = rec_sessions[s].slots[f].handle;
    const int index_handle = rec_sessions[s].slots[f].index_links[0]->handle;
    struct region { int handle, lock_class; int32_t offset, length; } regions[] = {
        {data_handle, REC_LOCK_CLASS_DATA, REC_HEADER_OFFSET, REC_HEADER_BYTES},
        {data_handle, REC_LOCK_CLASS_DATA, 4000, REC_RECORD_HEADER_BYTES},
        {data_handle, REC_LOCK_CLASS_DATA, REC_WHOLE_FILE_OFFSET, REC_WHOLE_FILE_LENGTH},
        {index_handle, 0, REC_IX_FIRST_NODE, 64},
        {index_handle, 0, REC_WHOLE_FILE_OFFSET, REC_WHOLE_FILE_LENGTH},
    };
    int refused = 0;
    for (const region& r : regions) {
      int rc = rec_try_lock_region(r.handle, f, r.lock_class, r.offset, r.length, s);
      if (rc == REC_E_LOCK_DENIED) {
        ++refused;
      } else if (rc == 1) {
        rec_lock_region(r.handle, 0, f, r.lock_class, r.offset, r.length, s);
      } else {
        return -10000 + rc;
      }
    }
    return refused;
  }

  int refused() {
    char byte = 'p';
    int result = INT32_MIN;
    if (::write(ask[1], &byte, 1) != 1) return INT32_MIN;
    if (::read(answer[0], &result, sizeof result) != sizeof result) return INT32_MIN;
    return result;
  }

  ~region_prober() {
    for (int fd : {ask[1], ask[0], answer[0], answer[1]})
      if (fd >= 0) ::close(fd);
    if (pid > 0) waitpid(pid, nullptr, 0);
  }
};

TEST_F(CallHoldTest, KeepsTheOtherProcessOutOfEveryRegionUntilReleased) {
  make_files();
  int f = open_shared(data, index, session);
  ASSERT_EQ(f, 0);
  ASSERT_EQ(rec_write_record(f, keyed(7, 0).data(), 8, 'y', session), 0);
  region_prober other;
  other.start(data, index);
  EXPECT_EQ(other.refused(), 0);

  const int files[] = {f};
  ASSERT_EQ(rec_hold_files(files, 1, session), 1);
  EXPECT_EQ(entries(f, REC_LOCK_CLASS_DATA), 1);
  EXPECT_EQ(entries(f, 0), 1);
  EXPECT_EQ(other.refused(), 5);
  // A second hold inside the first adds nothing; work under the hold records nothing more.
  EXPECT_EQ(rec_hold_files(files, 1, session), 0);
  ASSERT_EQ(rec_write_record(f, keyed(8, 0).data(), 8, 'y', session), 0);
  int deleted = 1;
  std::vector<uint8_t> buf(8);
  ASSERT_EQ(rec_read_key(f, 0, 0, keyed(7, 0).data(), buf.data(), &deleted, session), 0);
  EXPECT_EQ(entries(f, REC_LOCK_CLASS_DATA), 1);
  EXPECT_EQ(entries(f, 0), 1);
  ASSERT_EQ(rec_release_hold(session), 0);

  EXPECT_EQ(entries(f, REC_LOCK_CLASS_DATA), 0);
  EXPECT_EQ(entries(f, 0), 0);
  EXPECT_EQ(other.refused(), 0);
}

TEST_F(CallHoldTest, NeverWaitsHoldingALockAndRunsWithoutOneWhenRefused) {
  make_files();
  int f = open_shared(data, index, session);
  ASSERT_EQ(f, 0);
  // The child holds one node region of the index file until told to let go.
  int ready[2], go[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(go), 0);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    int s = rec_open_session();
    int g = s < 0 ? s : open_shared(data, index, s);
    int rc = g < 0 ? g
                   : rec_lock_region(rec_sessions[s].slots[g].index_links[0]->handle, 1, g, 0,
                                     REC_IX_FIRST_NODE, 64, s);
    char byte = rc == 1 ? 'y' : 'n';
    if (::write(ready[1], &byte, 1) != 1 || ::read(go[0], &byte, 1) != 1) _exit(2);
    _exit(0);
  }
  char byte = 0;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  ASSERT_EQ(byte, 'y');

  const int files[] = {f};
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(rec_hold_files(files, 1, session), 0);
  EXPECT_GE(std::chrono::steady_clock::now() - start,
            std::chrono::milliseconds(REC_HOLD_WAIT_MS - 10));
  // The data file's lock was given back with each refusal: another process may take it.
  EXPECT_EQ(entries(f, REC_LOCK_CLASS_DATA), 0);
  EXPECT_EQ(entries(f, 0), 0);
  EXPECT_EQ(run_in_child([&] {
              int s = rec_open_session();
              if (s < 0 || rec_set_locking('y', s) < 0) return -9999;
              int g = rec_open_data_file(data.c_str(), s);
              return g < 0 ? g
                           : rec_try_lock_region(rec_sessions[s].slots[g].handle, g,
                                                 REC_LOCK_CLASS_DATA, REC_WHOLE_FILE_OFFSET,
                                                 REC_WHOLE_FILE_LENGTH, s);
            }),
            1);
  // Without a hold the engine still works, region by region, where the child's lock allows.
  EXPECT_EQ(rec_write_record(f, keyed(1, 0).data(), 8, 'y', session), REC_E_LOCK_DENIED);
  EXPECT_EQ(rec_release_hold(session), 0);

  ASSERT_EQ(::write(go[1], &byte, 1), 1);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  for (int fd : {ready[0], ready[1], go[0], go[1]}) ::close(fd);
  EXPECT_EQ(rec_hold_files(files, 1, session), 1);
  EXPECT_EQ(rec_release_hold(session), 0);
}

// One writer makes two keyed writes, each read back, under each hold; the other writes region by
// region without holds, both at once into the same leaves: the held writer's cached nodes and
// headers must be dropped at each hold's end, or it would build on a tree the other has split.
TEST_F(CallHoldTest, HeldAndUnheldWritersAtOnceLoseNoRecordAndNoKey) {
  constexpr int kPerWriter = 400;
  make_files();
  auto writer = [&](int id) {
    int s = rec_open_session();
    if (s < 0) return s;
    int f = open_shared(data, index, s);
    if (f < 0) return f;
    int rc = 0;
    int holds = 0;
    const int files[] = {f};
    for (int n = 0; n < kPerWriter && rc >= 0; n += 2) {
      const bool held = id == 1 && rec_hold_files(files, 1, s) == 1;
      holds += held ? 1 : 0;
      for (int k = n; k < n + 2 && rc >= 0; ++k) {
        rc = rec_write_record(f, keyed(2 * k + id - 1, id).data(), 8, 'y', s);
        std::vector<uint8_t> buf(8);
        int deleted = 1;
        // Only a read under a hold is sure to see the tree whole: the other writer's split
        // may be halfway done for a read between region locks.
        if (held && rc >= 0)
          rc = rec_read_key(f, 0, 0, keyed(2 * k + id - 1, id).data(), buf.data(), &deleted, s);
        if (held && rc >= 0 && rec_get_i32(buf.data() + 4) != id) rc = -20000;
      }
      if (held) rec_release_hold(s);
      // A moment between holds, so that the other writer's region locks get in between.
      if (id == 1) ::usleep(300);
    }
    int close_rc = rec_close_file(f, s);
    // The held writer must have written under holds at all, or the test proves nothing of them.
    if (rc >= 0 && id == 1 && holds == 0) rc = -30000;
    return rc < 0 ? rc : close_rc;
  };
  run_two_writers(writer);
  int f = open_shared(data, index, session);
  ASSERT_EQ(f, 0);
  EXPECT_EQ(slot(f).header.record_count, 2 * kPerWriter);
  std::vector<uint8_t> buf(8);
  int deleted = 0;
  int rc = rec_read_first_key(f, 0, 0, buf.data(), &deleted, session);
  for (int32_t v = 0; v < 2 * kPerWriter; ++v) {
    ASSERT_EQ(rc, 0) << "key " << v;
    ASSERT_EQ(rec_get_i32(buf.data()), v);
    ASSERT_EQ(rec_get_i32(buf.data() + 4), v % 2 + 1);
    rc = rec_read_next_key(f, 0, 0, buf.data(), &deleted, session);
  }
  EXPECT_EQ(rc, REC_E_NO_NEXT_KEY);
}

// Under a hold the index file's end is asked of the file only when needed. Another process's
// splits between two holds add nodes at the end while leaving the root where it was: a split of
// this process under the next hold must place its new nodes after them, not over them, and a
// read under a hold must find a key in a leaf past the end this process knew.
TEST_F(CallHoldTest, HoldFindsAndBuildsPastNodesAnotherProcessAdded) {
  make_files(8);
  int f = open_shared(data, index, session);
  ASSERT_EQ(f, 0);
  const int files[] = {f};
  auto write_held = [&](int32_t from, int32_t to) {
    if (rec_hold_files(files, 1, session) != 1) return -9998;
    int rc = 0;
    for (int32_t v = from; v < to && rc >= 0; ++v)
      rc = rec_write_record(f, keyed(v, 1).data(), 8, 'y', session);
    int release_rc = rec_release_hold(session);
    return rc < 0 ? rc : release_rc;
  };
  // The other process fills the right side, region by region: new leaves at the end, the root
  // stays where this process last saw it.
  auto other_writes = [&](int32_t from, int32_t to) {
    const index_control* mine = rec_sessions[session].slots[f].index_links[0];
    const int32_t root = mine->keys[0]->header.root;
    const int32_t end = mine->end_address;
    return run_in_child([&] {
      int s = rec_open_session();
      int g = s < 0 ? s : open_shared(data, index, s);
      int rc = g;
      for (int32_t v = from; v < to && rc >= 0; ++v)
        rc = rec_write_record(g, keyed(v, 2).data(), 8, 'y', s);
      if (rc < 0) return rc;
      const index_control* ix = rec_sessions[s].slots[g].index_links[0];
      if (ix->keys[0]->header.root != root) return -9997;  // the case needs the root kept
      if (ix->end_address <= end) return -9996;
      return rec_close_file(g, s);
    });
  };
  ASSERT_EQ(write_held(500, 540), 0);
  ASSERT_EQ(other_writes(1000, 1030), 0);
  ASSERT_EQ(write_held(0, 30), 0);  // splits on the left side
  ASSERT_EQ(other_writes(1030, 1060), 0);
  ASSERT_EQ(rec_hold_files(files, 1, session), 1);
  std::vector<uint8_t> buf(8);
  int deleted = 1;
  EXPECT_EQ(rec_read_key(f, 0, 0, keyed(1055, 0).data(), buf.data(), &deleted, session), 0);
  EXPECT_EQ(rec_get_i32(buf.data() + 4), 2);
  ASSERT_EQ(rec_release_hold(session), 0);

  ASSERT_EQ(rec_close_file(f, session), 0);
  ASSERT_EQ(rec_set_locking('n', session), 0);
  f = open_shared(data, index, session);
  ASSERT_EQ(f, 0);
  std::vector<int32_t> expected;
  for (int32_t v = 0; v < 30; ++v) expected.push_back(v);
  for (int32_t v = 500; v < 540; ++v) expected.push_back(v);
  for (int32_t v = 1000; v < 1060; ++v) expected.push_back(v);
  int rc = rec_read_first_key(f, 0, 0, buf.data(), &deleted, session);
  for (int32_t v : expected) {
    ASSERT_EQ(rc, 0) << "key " << v;
    ASSERT_EQ(rec_get_i32(buf.data()), v);
    ASSERT_EQ(rec_get_i32(buf.data() + 4), v < 1000 ? 1 : 2);
    rc = rec_read_next_key(f, 0, 0, buf.data(), &deleted, session);
  }
  EXPECT_EQ(rc, REC_E_NO_NEXT_KEY);
}

// Locking turned off while a hold is in force ends the hold on every file it covers: the index
// files forget their key header tables and nodes as the data files forget their headers, and
// the whole-file locks go. With locking on again, another process's key must be found by a
// read without a hold (which would otherwise trust the nodes cached under the old hold) and by
// one under a new hold.
TEST_F(CallHoldTest, LockingTurnedOffUnderAHoldEndsItOnTheIndexFilesToo) {
  make_files(8);
  int f = open_shared(data, index, session);
  ASSERT_EQ(f, 0);
  for (int32_t v = 0; v < 10; ++v)
    ASSERT_EQ(rec_write_record(f, keyed(v, 1).data(), 8, 'y', session), 0);
  const int files[] = {f};
  ASSERT_EQ(rec_hold_files(files, 1, session), 1);
  std::vector<uint8_t> buf(8);
  int deleted = 1;
  ASSERT_EQ(rec_read_key(f, 0, 0, keyed(9, 0).data(), buf.data(), &deleted, session), 0);
  ASSERT_EQ(rec_set_locking('n', session), 0);
  const index_control* ix = rec_sessions[session].slots[f].index_links[0];
  EXPECT_EQ(slot(f).held, 0);
  EXPECT_EQ(ix->held, 0);
  EXPECT_EQ(ix->held_fresh, 0);
  EXPECT_EQ(rec_sessions[session].hold_count, 0);

  ASSERT_EQ(rec_set_locking('y', session), 0);
  EXPECT_EQ(run_in_child([&] {
              int s = rec_open_session();
              int g = s < 0 ? s : open_shared(data, index, s);
              int rc = g < 0 ? g : rec_write_record(g, keyed(20, 2).data(), 8, 'y', s);
              return rc < 0 ? rc : rec_close_file(g, s);
            }),
            0);
  ASSERT_EQ(rec_read_key(f, 0, 0, keyed(20, 0).data(), buf.data(), &deleted, session), 0);
  EXPECT_EQ(rec_get_i32(buf.data() + 4), 2);
  ASSERT_EQ(rec_hold_files(files, 1, session), 1);
  ASSERT_EQ(rec_read_key(f, 0, 0, keyed(20, 0).data(), buf.data(), &deleted, session), 0);
  EXPECT_EQ(rec_get_i32(buf.data() + 4), 2);
  EXPECT_EQ(rec_release_hold(session), 0);
}

}  // namespace
