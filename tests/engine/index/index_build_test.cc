// Index build over a data file that already holds records: every record's entry in every key,
// deleted records included; refusals and failures leave no index file behind and the data file
// as it was.
#include <algorithm>
#include <string>
#include <vector>

#include "engine/index/index_fixture.h"
#include "engine/index/rec_index_buffers.h"
#include "engine/index/rec_index_build.h"

namespace {

// A record of an 8-byte text (zero padded) at offset 0 and an int32 serial at offset 8.
std::vector<uint8_t> text_record(const std::string& text, int32_t serial) {
  std::vector<uint8_t> body(12, 0);
  std::copy(text.begin(), text.end(), body.begin());
  std::vector<uint8_t> s = le32(serial);
  std::copy(s.begin(), s.end(), body.begin() + 8);
  return body;
}

struct IndexBuildTest : IndexTest {
  std::vector<uint8_t> buffer = std::vector<uint8_t>(64);

  int build(const char* name, descriptors& d) {
    return rec_build_index_file(file, path(name).c_str(), d.count(), d.bytes.data(),
                                buffer.data(), session);
  }

  // The serials of key (index, key) walked first-then-next, with the deleted ones marked by a
  // minus sign.
  std::vector<int32_t> walk_serials(int index, int key) {
    std::vector<int32_t> serials;
    std::vector<uint8_t> rec(64);
    int deleted = 0;
    int rc = rec_read_first_key(file, index, key, rec.data(), &deleted, session);
    while (rc == 0) {
      int32_t serial = rec_get_i32(&rec[8]);
      serials.push_back(deleted ? -serial : serial);
      rc = rec_read_next_key(file, index, key, rec.data(), &deleted, session);
    }
    EXPECT_EQ(rc, REC_E_NO_NEXT_KEY);
    return serials;
  }
};

TEST_F(IndexBuildTest, BuildOverBACGivesAnOpenIndexInKeyOrder) {
  append(text_record("b", 1));
  append(text_record("a", 2));
  append(text_record("c", 3));
  descriptors d;
  d.key({{'s', 8, 0}}).key({{'i', 0, 8}}, 0, 'Y');
  ASSERT_EQ(build("t.ix", d), 0);
  EXPECT_EQ(rec_get_u16(d.at(1) + REC_KD_WIDTHS), 4);  // written back as by the create
  EXPECT_EQ(walk_serials(0, 0), (std::vector<int32_t>{2, 1, 3}));
  EXPECT_EQ(walk_serials(0, 1), (std::vector<int32_t>{1, 2, 3}));
  // The data file's current record is its last; the build did not change the data file.
  EXPECT_EQ(slot().current_number, 3);
  EXPECT_EQ(slot().header.record_count, 3);
  // The index file persists: closed and opened again, it gives the same order.
  ASSERT_EQ(rec_close_index_file(file, 0, session), 0);
  char flags[] = "yy";
  ASSERT_EQ(rec_open_index_file(file, path("t.ix").c_str(), flags, session), 0);
  EXPECT_EQ(walk_serials(0, 0), (std::vector<int32_t>{2, 1, 3}));
}

TEST_F(IndexBuildTest, BuildUnderLockingReleasesEveryRegion) {
  ASSERT_EQ(rec_set_locking('y', session), 0);
  for (int32_t i = 0; i < 30; ++i) append(int_record((i * 11) % 30, i));
  ASSERT_EQ(rec_write_header(file, session), 0);
  descriptors d;
  d.key({{'l', 0, 0}}, 2);
  ASSERT_EQ(build("t.ix", d), 0);
  const rec_lock_table* t = rec_sessions[session].lock_table;
  EXPECT_EQ(t->entries[file][0][0].offset, -1);
  EXPECT_EQ(t->entries[file][REC_LOCK_CLASS_DATA][0].offset, -1);
  std::vector<uint8_t> rec(64);
  int deleted = 0;
  int rc = rec_read_first_key(file, 0, 0, rec.data(), &deleted, session);
  for (int32_t v = 0; v < 30; ++v) {
    ASSERT_EQ(rc, 0) << v;
    EXPECT_EQ(rec_get_i32(&rec[0]), v);
    rc = rec_read_next_key(file, 0, 0, rec.data(), &deleted, session);
  }
  EXPECT_EQ(rc, REC_E_NO_NEXT_KEY);
}

TEST_F(IndexBuildTest, EachKeyIsLeftOnTheEntryInsertedLast) {
  append(text_record("b", 1));
  append(text_record("c", 2));
  append(text_record("a", 3));
  descriptors d;
  d.key({{'s', 8, 0}});
  ASSERT_EQ(build("t.ix", d), 0);
  std::vector<uint8_t> rec(64);
  int deleted = 1;
  ASSERT_EQ(rec_read_next_key(file, 0, 0, rec.data(), &deleted, session), 0);
  EXPECT_EQ(rec_get_i32(&rec[8]), 1);  // after a (inserted last) comes b
}

TEST_F(IndexBuildTest, ManyRecordsThroughSplitsMatchTheSortedOrder) {
  std::vector<std::pair<int32_t, int32_t>> expected;  // (value, serial)
  for (int32_t i = 0; i < 300; ++i) {
    int32_t value = (i * 7919) % 211;  // repeats: equal values ordered by descending address
    append(int_record(value, i));
    expected.push_back({value, -i});
  }
  std::sort(expected.begin(), expected.end());
  descriptors d;
  d.key({{'l', 0, 0}}, 2);  // C = 4: many levels
  ASSERT_EQ(build("t.ix", d), 0);
  ASSERT_EQ(rec_close_index_file(file, 0, session), 0);
  char flags[] = "y";
  ASSERT_EQ(rec_open_index_file(file, path("t.ix").c_str(), flags, session), 0);
  std::vector<int32_t> serials;
  for (auto [value, serial] : expected) serials.push_back(-serial);
  std::vector<int32_t> walked;
  std::vector<uint8_t> rec(64);
  int deleted = 0;
  int rc = rec_read_first_key(file, 0, 0, rec.data(), &deleted, session);
  while (rc == 0) {
    walked.push_back(rec_get_i32(&rec[4]));
    rc = rec_read_next_key(file, 0, 0, rec.data(), &deleted, session);
  }
  EXPECT_EQ(rc, REC_E_NO_NEXT_KEY);
  EXPECT_EQ(walked, serials);
}

// Entries reach their leaves by several paths in a build (the last leaf, the leaf's cached image,
// held back and merged into their leaf together); whichever they take, the file must hold the
// bytes that inserting the records one by one in physical order gives, which is what a build
// without a node cache does. Each order runs with the default cache and memory for held entries,
// with a cache smaller than the tree and with little memory for held entries (placed every few
// entries), at a small capacity (a deep tree) and at the default one; a second key on the serial always
// arrives in order.
TEST_F(IndexBuildTest, EveryPathGivesTheBytesOfInsertionOneByOne) {
  struct order {
    const char* what;
    int32_t (*value)(int32_t i);  // of the i-th of 3000 records
  };
  const order orders[] = {
      {"ascending, then values again over the whole range",
       [](int32_t i) { return i < 2400 ? i : (i * 7919) % 2400; }},
      // Four of each odd value between the even ones (entries that share a place in a leaf) and
      // even values equal to earlier ones.
      {"even values ascending, then odd ones four times and even ones again",
       [](int32_t i) {
         return i < 2000 ? 2 * i : i % 2 != 0 ? 2 * ((i * 7919) % 250) + 1 : 2 * ((i * 31) % 2000);
       }},
      {"descending", [](int32_t i) { return 3000 - i; }},
      {"scattered with repeats", [](int32_t i) { return (i * 7919) % 1009; }},
  };
  struct setting {
    const char* cache_kb;
    const char* held_kb;
  };
  const setting settings[] = {{nullptr, nullptr}, {"16", nullptr}, {nullptr, "1"}};
  int case_number = 0;
  for (const order& o : orders) {
    for (uint32_t capacity : {4u, 0u}) {
      SCOPED_TRACE(std::string(o.what) + (capacity == 0 ? ", default capacity" : ", C = 8"));
      const std::string data = "data-" + std::to_string(case_number++) + ".d01";
      file = rec_create_data_file(path(data.c_str()).c_str(), -1, 0, nullptr, session);
      ASSERT_GE(file, 0);
      for (int32_t i = 0; i < 3000; ++i) append(int_record(o.value(i), i));
      ASSERT_EQ(rec_write_header(file, session), 0);
      auto build_with = [&](const char* name, const char* cache_kb, const char* held_kb) {
        // The create writes what it chose back into the descriptors: new ones for each build.
        descriptors d;
        d.key({{'l', 0, 0}}, capacity).key({{'L', 0, 4}}, capacity);
        if (cache_kb != nullptr) setenv("OBJDB_NODE_CACHE_KB", cache_kb, 1);
        if (held_kb != nullptr) setenv(REC_INDEX_BUILD_VARIABLE, held_kb, 1);
        const int index = build(name, d);
        unsetenv("OBJDB_NODE_CACHE_KB");
        unsetenv(REC_INDEX_BUILD_VARIABLE);
        ASSERT_GE(index, 0);
        ASSERT_EQ(rec_close_index_file(file, index, session), 0);
      };
      ASSERT_NO_FATAL_FAILURE(build_with("one-by-one.ix", "0", nullptr));
      const std::vector<uint8_t> expected = file_bytes(path("one-by-one.ix"));
      ASSERT_GT(expected.size(), size_t(REC_IX_FIRST_NODE));
      for (const setting& s : settings) {
        SCOPED_TRACE(std::string("cache ") + (s.cache_kb ? s.cache_kb : "default") +
                     ", held " + (s.held_kb ? s.held_kb : "default"));
        ASSERT_NO_FATAL_FAILURE(build_with("built.ix", s.cache_kb, s.held_kb));
        EXPECT_EQ(file_bytes(path("built.ix")), expected);
        ASSERT_EQ(::unlink(path("built.ix").c_str()), 0);
      }
      ASSERT_EQ(::unlink(path("one-by-one.ix").c_str()), 0);
      ASSERT_EQ(rec_close_file(file, session), 0);
    }
  }
}

TEST_F(IndexBuildTest, DeletedRecordsAreIndexedWithTheirFlag) {
  descriptors first;
  first.key({{'s', 8, 0}});
  ASSERT_EQ(create_index("a.ix", first), 0);
  for (auto [text, serial] : std::vector<std::pair<std::string, int32_t>>{
           {"d", 1}, {"b", 2}, {"c", 3}, {"a", 4}}) {
    std::vector<uint8_t> r = text_record(text, serial);
    ASSERT_EQ(rec_write_record(file, r.data(), int32_t(r.size()), 'y', session), 0);
  }
  for (const char* text : {"b", "d"}) {
    int32_t address = 0;
    ASSERT_EQ(rec_find_key(file, 0, 0, text_record(text, 0).data(), &address, session), 0);
    ASSERT_EQ(rec_delete_record(file, 0, 0, session), 0);
  }
  ASSERT_EQ(rec_close_index_file(file, 0, session), 0);
  descriptors d;
  d.key({{'s', 8, 0}});
  ASSERT_EQ(build("b.ix", d), 0);
  EXPECT_EQ(walk_serials(0, 0), (std::vector<int32_t>{4, -2, 3, -1}));
}

TEST_F(IndexBuildTest, EmptyDataFileGivesNoRecordsAndNoFile) {
  descriptors d;
  d.key({{'s', 8, 0}});
  EXPECT_EQ(build("t.ix", d), REC_E_NO_RECORDS);
  EXPECT_NE(::access(path("t.ix").c_str(), F_OK), 0);
  EXPECT_EQ(slot().index_count, 0);
  EXPECT_EQ(control(0), nullptr);
  // The index number is free again.
  append(text_record("a", 1));
  EXPECT_EQ(build("t.ix", d), 0);
}

TEST_F(IndexBuildTest, ExistingPathIsLeftAsItWas) {
  append(text_record("a", 1));
  const std::vector<uint8_t> other = {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'x'};
  {
    int fd = ::open(path("t.ix").c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, other.data(), other.size()), ssize_t(other.size()));
    ::close(fd);
  }
  descriptors d;
  d.key({{'s', 8, 0}});
  EXPECT_EQ(build("t.ix", d), REC_E_INDEX_EXISTS);
  EXPECT_EQ(file_bytes(path("t.ix")), other);
  EXPECT_EQ(control(0), nullptr);
}

TEST_F(IndexBuildTest, FailuresRemoveTheIndexFileAndLeaveTheDataFile) {
  for (int32_t i = 0; i < 40; ++i) append(int_record(i, i));
  ASSERT_EQ(rec_write_header(file, session), 0);
  const std::vector<uint8_t> data_before = file_bytes(path("data.d01"));
  struct {
    const char* what;
    const char* cache_kb;  // node cache setting
    int kind;
    int nth;
    int mode;
    int expected;
  } cases[] = {
      // The create writes prefix, key count, key headers and the root: the fifth write is the
      // first node an insertion writes when nodes are not cached...
      {"node write", "0", REC_IO_OP_WRITE, 5, REC_IO_FAULT_FAIL, REC_E_NODE_WRITE},
      {"split write", "0", REC_IO_OP_WRITE, 12, REC_IO_FAULT_SHORT, REC_E_NODE_WRITE},
      // ...while the build's cache holds its nodes until the end, and the first write after
      // the create is the key header table of a new root. After the three new roots the
      // nodes held go out together, in one write that comes back short here.
      {"new root", nullptr, REC_IO_OP_WRITE, 5, REC_IO_FAULT_FAIL, REC_E_HEADERS_WRITE},
      {"nodes written at the end", nullptr, REC_IO_OP_WRITE, 8, REC_IO_FAULT_SHORT,
       REC_E_NODE_WRITE},
      // In a cache of 1 KiB the fourth write is a changed node pushed out by another; the
      // ninth writes the changed nodes together, the cache being nearly all changed nodes.
      {"node leaving a small cache", "1", REC_IO_OP_WRITE, 4, REC_IO_FAULT_FAIL,
       REC_E_NODE_WRITE},
      {"nodes written together from a crowded cache", "1", REC_IO_OP_WRITE, 9,
       REC_IO_FAULT_SHORT, REC_E_NODE_WRITE},
      // The build reads the records in physical order, many in one transfer.
      {"record read", nullptr, REC_IO_OP_READ, 1, REC_IO_FAULT_SHORT, 0},
  };
  for (const auto& c : cases) {
    if (c.cache_kb != nullptr) {
      setenv("OBJDB_NODE_CACHE_KB", c.cache_kb, 1);
    } else {
      unsetenv("OBJDB_NODE_CACHE_KB");
    }
    descriptors d;
    d.key({{'l', 0, 0}}, 2);
    rec_io_fail_nth(c.kind, c.nth, c.mode);
    int rc = build("t.ix", d);
    rec_io_clear_faults();
    if (c.expected != 0) {
      EXPECT_EQ(rc, c.expected) << c.what;
    } else {
      EXPECT_LT(rc, 0) << c.what;
    }
    EXPECT_NE(::access(path("t.ix").c_str(), F_OK), 0) << c.what;
    EXPECT_EQ(control(0), nullptr) << c.what;
    EXPECT_EQ(slot().index_count, 0) << c.what;
  }
  EXPECT_EQ(file_bytes(path("data.d01")), data_before);
}

TEST_F(IndexBuildTest, SizedFormRefusesARecordLongerThanTheBuffer) {
  append(text_record("a", 1));
  append(std::vector<uint8_t>(40, 'x'));
  descriptors d;
  d.key({{'s', 8, 0}});
  EXPECT_EQ(rec_build_index_file_n(file, path("t.ix").c_str(), d.count(), d.bytes.data(),
                                   buffer.data(), 12, session),
            REC_E_RECORD_TOO_LONG);
  EXPECT_NE(::access(path("t.ix").c_str(), F_OK), 0);
  EXPECT_EQ(rec_build_index_file_n(file, path("t.ix").c_str(), d.count(), d.bytes.data(),
                                   buffer.data(), 40, session),
            0);
}

TEST_F(IndexBuildTest, ARecordTooShortForTheKeyIsRefused) {
  append(text_record("a", 1));
  append(std::vector<uint8_t>{'b', 0, 0});  // ends before the serial at offset 8
  descriptors d;
  d.key({{'s', 8, 0}}).key({{'l', 0, 8}});
  std::fill(buffer.begin(), buffer.end(), 0x5A);
  EXPECT_EQ(build("t.ix", d), REC_E_RECORD_TOO_SHORT);
  EXPECT_NE(::access(path("t.ix").c_str(), F_OK), 0);
}

TEST_F(IndexBuildTest, RefusedDescriptorsAndFilesGiveTheCreateCodes) {
  append(text_record("a", 1));
  descriptors bad;
  bad.key({{'q', 0, 0}});
  EXPECT_EQ(build("t.ix", bad), REC_E_PART_TYPE);
  EXPECT_NE(::access(path("t.ix").c_str(), F_OK), 0);
  descriptors d;
  d.key({{'s', 8, 0}});
  EXPECT_EQ(rec_build_index_file(14, path("t.ix").c_str(), 1, d.bytes.data(), buffer.data(),
                                 session),
            REC_E_FILE_NOT_OPEN);
  EXPECT_EQ(rec_build_index_file(file, path("t.ix").c_str(), 1, d.bytes.data(), nullptr,
                                 session),
            REC_E_NULL_ARGUMENT);
  EXPECT_NE(::access(path("t.ix").c_str(), F_OK), 0);
}

}  // namespace
