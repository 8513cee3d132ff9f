// Whole-file identity: fixed streams of calls (creates, sets, deletes, node splits down to
// deep trees, closes with rebuild with and without deleted objects, index builds) must leave files whose every byte is the one
// the file formats fixed when these tables were taken. Each file is pinned by its size and a
// 64-bit FNV-1a checksum; the streams run with locking off and on and with node caches of
// several sizes, and every run must give the same files.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "engine/index/rec_index_build.h"
#include "objdb/objdb.h"
#include "objdb/objdb_calls.h"
#include "objdb/rec_data.h"
#include "objdb/rec_index.h"
#include "support/file_prints.h"
#include "support/scratch_test.h"

namespace {

struct FileIdentityTest : ScratchTest {
  FileIdentityTest() : ScratchTest("ident") {}
  void TearDown() override {
    unsetenv("OBJDB_NODE_CACHE_KB");
    unsetenv(REC_INDEX_BUILD_VARIABLE);
  }
};

// Node cache sizes the streams run with: none, smaller than the trees, and the default.
const char* const kCacheSettings[] = {"0", "16", nullptr};

void set_cache(const char* kb) {
  if (kb == nullptr) {
    unsetenv("OBJDB_NODE_CACHE_KB");
  } else {
    setenv("OBJDB_NODE_CACHE_KB", kb, 1);
  }
}

// The object-file stream: 3000 objects of five attributes, sets over them, every seventh object
// deleted, a close with compaction and rebuild, more objects, a plain close.
void run_object_stream(const std::string& base, bool locking) {
  ASSERT_EQ(locking ? objdb_start_shared() : objdb_start(), 1);
  const char* of = base.c_str();
  ASSERT_EQ(objdb_create_file(of), 1);
  char name[64], text[64];
  for (int i = 0; i < 3000; ++i) {
    int k = (i * 7919) % 3000;
    std::snprintf(name, sizeof name, "object-%05d", k);
    std::snprintf(text, sizeof text, "kind-%d", k % 9);
    ASSERT_EQ(objdb_create_object(of, name, text), 1) << name;
    ASSERT_EQ(objdb_set_number(of, name, "size", double(k % 1000)), 1);
    ASSERT_EQ(objdb_set_number(of, name, "weight", k * 0.25), 1);
    std::snprintf(text, sizeof text, "%s", k % 3 == 0 ? "red" : k % 3 == 1 ? "green" : "blue");
    ASSERT_EQ(objdb_set_text(of, name, "colour", text), 1);
    std::snprintf(text, sizeof text, "label of %d, a longer text", k);
    ASSERT_EQ(objdb_set_text(of, name, "label", text), 1);
    ASSERT_EQ(objdb_set_list(of, name, "tags", "red\ntag"), 1);
  }
  for (int i = 0; i < 3000; i += 3) {
    std::snprintf(name, sizeof name, "object-%05d", i);
    ASSERT_EQ(objdb_set_number(of, name, "size", double(i + 1)), 1);
    std::snprintf(text, sizeof text, "label %d changed", i);
    ASSERT_EQ(objdb_set_text(of, name, "label", text), 1);
  }
  for (int i = 0; i < 3000; i += 7) {
    std::snprintf(name, sizeof name, "object-%05d", i);
    ASSERT_EQ(objdb_delete_object(of, name), 1);
  }
  ASSERT_EQ(objdb_close_file_compacting(of), 1);
  for (int i = 3000; i < 3400; ++i) {
    std::snprintf(name, sizeof name, "object-%05d", i);
    ASSERT_EQ(objdb_create_object(of, name, "kind-late"), 1);
    ASSERT_EQ(objdb_set_number(of, name, "size", double(i)), 1);
  }
  ASSERT_EQ(objdb_close_file(of), 1);
  ASSERT_EQ(objdb_end(), 1);
}

const std::vector<file_print> kObjectFiles = {
    {"obj.d01", 429048, 0xd25761864bb6b086ull},
    {"obj.d02", 501278, 0xd1445b256d6acb24ull},
    {"obj.d03", 658425, 0x1717686511c108d8ull},
    {"obj.d04", 270540, 0x2c9628aecec2f135ull},
    {"obj.d05", 1752, 0x8cfd199fac7486a8ull},
};

TEST_F(FileIdentityTest, ObjectFileStreamWritesTheFixedFiles) {
  for (bool locking : {false, true}) {
    for (const char* cache : kCacheSettings) {
      SCOPED_TRACE(std::string(locking ? "locking on, cache " : "locking off, cache ") +
                   (cache == nullptr ? "default" : cache));
      set_cache(cache);
      run_object_stream(dir + "/obj", locking);
      expect_files(dir, kObjectFiles);
    }
  }
}

// The set stream: 2500 objects of three attributes, a plain close; then sets of attributes only
// and a close with rebuild, which leaves the objects' data file without deleted records (it
// keeps its bytes and only its index file is built anew); then new objects, more sets and a
// second close with rebuild.
void run_set_stream(const std::string& base, bool locking) {
  ASSERT_EQ(locking ? objdb_start_shared() : objdb_start(), 1);
  const char* of = base.c_str();
  ASSERT_EQ(objdb_create_file(of), 1);
  char name[64], text[64];
  for (int i = 0; i < 2500; ++i) {
    int k = (i * 7919) % 2500;
    std::snprintf(name, sizeof name, "object-%05d", k);
    std::snprintf(text, sizeof text, "kind-%d", k % 9);
    ASSERT_EQ(objdb_create_object(of, name, text), 1) << name;
    ASSERT_EQ(objdb_set_number(of, name, "size", double(k % 1000)), 1);
    std::snprintf(text, sizeof text, "label of %d", k);
    ASSERT_EQ(objdb_set_text(of, name, "label", text), 1);
    ASSERT_EQ(objdb_set_text(of, name, "colour", k % 2 ? "red" : "blue"), 1);
  }
  ASSERT_EQ(objdb_close_file(of), 1);
  ASSERT_EQ(objdb_open_file(of), 1);
  for (int i = 0; i < 2500; ++i) {
    int k = (i * 3677) % 2500;
    std::snprintf(name, sizeof name, "object-%05d", k);
    ASSERT_EQ(objdb_set_number(of, name, "size", double(k) + 0.5), 1);
    if (k % 3 == 0) {
      std::snprintf(text, sizeof text, "label %d set again", k);
      ASSERT_EQ(objdb_set_text(of, name, "label", text), 1);
    }
  }
  ASSERT_EQ(objdb_close_file_compacting(of), 1);
  ASSERT_EQ(objdb_open_file(of), 1);
  for (int i = 2500; i < 2800; ++i) {
    std::snprintf(name, sizeof name, "object-%05d", i);
    ASSERT_EQ(objdb_create_object(of, name, "kind-late"), 1);
    ASSERT_EQ(objdb_set_number(of, name, "size", double(i)), 1);
  }
  for (int i = 0; i < 2800; i += 5) {
    std::snprintf(name, sizeof name, "object-%05d", i);
    ASSERT_EQ(objdb_set_text(of, name, "colour", "green"), 1);
  }
  ASSERT_EQ(objdb_close_file_compacting(of), 1);
  ASSERT_EQ(objdb_end(), 1);
}

TEST_F(FileIdentityTest, SetStreamWritesTheFixedFiles) {
  const std::vector<file_print> expected = {
      {"set.d01", 404124, 0x6d1077845b881a2aull},
      {"set.d02", 290472, 0xdcfb507c6679f13dull},
      {"set.d03", 507354, 0x810be3dd33916797ull},
      {"set.d04", 184797, 0x5bb29e3b7e561e73ull},
      {"set.d05", 36, 0x9c2ed482830727eeull},
  };
  for (bool locking : {false, true}) {
    for (const char* cache : kCacheSettings) {
      SCOPED_TRACE(std::string(locking ? "locking on, cache " : "locking off, cache ") +
                   (cache == nullptr ? "default" : cache));
      set_cache(cache);
      std::string cmd = "rm -f '" + dir + "'/set*";
      ASSERT_EQ(std::system(cmd.c_str()), 0);
      run_set_stream(dir + "/set", locking);
      expect_files(dir, expected);
    }
  }
}

// Opens a session with locking on or off and creates the stream's data file of variable-length
// records at path, scrambled or not.
void create_stream_file(const std::string& path, int scramble, bool locking, int* session,
                        int* file) {
  *session = rec_open_session();
  ASSERT_GE(*session, 0);
  ASSERT_EQ(rec_set_locking(locking ? 'y' : 'n', *session), 0);
  *file = rec_create_data_file(path.c_str(), -1, 0, nullptr, *session);
  ASSERT_GE(*file, 0);
  ASSERT_EQ(rec_set_scrambling(*file, scramble), 0);
}

// Describes key k of d: one positioned part of type, width and offset, capacity asked for request
// (0 for the default).
void describe_key(std::vector<uint8_t>& d, int k, uint32_t request, char type, uint16_t width,
                  uint16_t offset) {
  uint8_t* p = d.data() + k * REC_KEY_DESCRIPTOR_BYTES;
  std::memset(p, 0, REC_KEY_DESCRIPTOR_BYTES);
  std::memcpy(p + REC_KD_CAPACITY, &request, 4);
  p[REC_KD_TYPES] = uint8_t(type);
  p[REC_KD_WIDTHS] = uint8_t(width);
  p[REC_KD_OFFSETS] = uint8_t(offset);
  p[REC_KD_PART_COUNT] = 1;
  p[REC_KD_POSITIONED] = 'y';
}

// The engine stream: a data file of variable-length records (scrambled or not) with an index
// file of two keys - a number key of capacity 4, whose tree grows many levels deep, and a text
// key of the default capacity - written record by record, some keys taken out again, then a
// second index file built over the data file.
void run_engine_stream(const std::string& dir, int scramble, bool locking) {
  std::string data = dir + "/eng.d01", a = dir + "/eng-a.d03", b = dir + "/eng-b.d03";
  int session = -1, file = -1;
  ASSERT_NO_FATAL_FAILURE(create_stream_file(data, scramble, locking, &session, &file));
  std::vector<uint8_t> d(2 * REC_KEY_DESCRIPTOR_BYTES, 0);
  describe_key(d, 0, 2, 'l', 4, 0);
  describe_key(d, 1, 0, 's', 12, 4);
  std::vector<uint8_t> keys = d;
  ASSERT_EQ(rec_create_index_file(file, a.c_str(), 2, d.data(), session), 0);
  uint8_t record[32];
  std::vector<int32_t> addresses;
  for (int i = 0; i < 1500; ++i) {
    int32_t v = (i * 7777) % 1500;
    std::memset(record, 0, sizeof record);
    std::memcpy(record, &v, 4);
    std::snprintf(reinterpret_cast<char*>(record + 4), 12, "t%07d", (v * 31) % 1500);
    ASSERT_EQ(rec_write_record(file, record, 16 + i % 16, 'y', session), 0) << i;
  }
  // Every fifth record's entries come out of both keys. Records lie back to back from the
  // record area's start, each behind its 3-byte header.
  int32_t address = 0;
  ASSERT_EQ(rec_record_position(file, 1, &address, session), 0);
  int deleted = 0;
  int rc = rec_read_first(file, record, &deleted, session);
  for (int i = 0; rc == 0; ++i) {
    int32_t at = address, length = 0;
    ASSERT_EQ(rec_read_record_header(file, &at, &length, &deleted, session), 0);
    if (i % 5 == 0) {
      ASSERT_EQ(rec_remove_key(file, 0, 0, record, address, session), 0) << i;
      ASSERT_EQ(rec_remove_key(file, 0, 1, record, address, session), 0) << i;
    }
    address += 3 + length;
    rc = rec_read_next(file, record, &deleted, session);
  }
  ASSERT_EQ(rc, -4);  // past the last record
  ASSERT_EQ(rec_close_index_file(file, 0, session), 0);
  ASSERT_EQ(rec_build_index_file(file, b.c_str(), 2, keys.data(), record, session), 0);
  ASSERT_EQ(rec_close_file(file, session), 0);
  ASSERT_EQ(rec_close_session(session), 0);
}

TEST_F(FileIdentityTest, EngineStreamWritesTheFixedFiles) {
  const std::vector<file_print> expected[2] = {
      {{"eng.d01", 39750, 0xbddf6dbb092728baull},
       {"eng-a.d03", 105639, 0x5514fef734d53a50ull},
       {"eng-b.d03", 105639, 0xe20a731a79f5026aull}},
      {{"eng.d01", 39750, 0x563e33f24087c76cull},
       {"eng-a.d03", 105639, 0x7e00aacfcb0e931aull},
       {"eng-b.d03", 105639, 0xb858405ac92906cfull}},
  };
  for (int scramble : {0, 1}) {
    for (bool locking : {false, true}) {
      for (const char* cache : kCacheSettings) {
        SCOPED_TRACE(std::string("scramble ") + std::to_string(scramble) +
                     (locking ? ", locking on, cache " : ", locking off, cache ") +
                     (cache == nullptr ? "default" : cache));
        set_cache(cache);
        std::string cmd = "rm -f '" + dir + "'/eng*";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        run_engine_stream(dir, scramble, locking);
        expect_files(dir, expected[scramble]);
      }
    }
  }
}

// The ordered-build stream: index builds over records whose keys arrive mostly in key order, as
// a compaction leaves an object file's records - runs of equal values at rising addresses (each
// entry goes before the ones inserted just before it), a run of ascending values, values out of
// order in between and a second ascending run above all of them. One index file has a number key
// of capacity 4 (a deep tree, splits at every level) and a text key of capacity 5; the second
// has the same keys at the default capacities.
void run_ordered_build_stream(const std::string& dir, bool locking) {
  std::string data = dir + "/ord.d01", small = dir + "/ord-s.d03", wide = dir + "/ord-w.d03";
  int session = -1, file = -1;
  ASSERT_NO_FATAL_FAILURE(create_stream_file(data, 1, locking, &session, &file));
  uint8_t record[32];
  for (int i = 0; i < 2600; ++i) {
    int32_t v = i < 1200   ? i / 4                   // runs of four equal values
                : i < 1700 ? 300 + (i - 1200)        // ascending
                : i < 2000 ? ((i * 7919) % 900) + 50  // out of order, inside the range so far
                           : 1000 + i;               // ascending above everything
    std::memset(record, 0, sizeof record);
    std::memcpy(record, &v, 4);
    std::snprintf(reinterpret_cast<char*>(record + 4), 12, "n%07d", i < 2000 ? v : 9000 - i);
    ASSERT_EQ(rec_write_record(file, record, 16 + i % 16, 'y', session), 0) << i;
  }
  std::vector<uint8_t> d(2 * REC_KEY_DESCRIPTOR_BYTES, 0);
  for (uint32_t capacity : {4u, 0u}) {
    describe_key(d, 0, capacity, 'l', 4, 0);
    describe_key(d, 1, capacity == 0 ? 0 : capacity + 1, 's', 12, 4);
    const std::string& path = capacity == 0 ? wide : small;
    const int index = rec_build_index_file(file, path.c_str(), 2, d.data(), record, session);
    ASSERT_GE(index, 0);
    ASSERT_EQ(rec_close_index_file(file, index, session), 0);
  }
  ASSERT_EQ(rec_close_file(file, session), 0);
  ASSERT_EQ(rec_close_session(session), 0);
}

TEST_F(FileIdentityTest, BuildOverOrderedRecordsWritesTheFixedFiles) {
  const std::vector<file_print> expected = {
      {"ord.d01", 68892, 0xa0d068e02ded1ac9ull},
      {"ord-s.d03", 168200, 0xfa584a57a8ff3164ull},
      {"ord-w.d03", 160299, 0xdfc6a7df003eaff0ull},
  };
  // Builds that hold back no entries, that place what they hold every few entries, and the
  // default.
  for (const char* held : {"0", "2", static_cast<const char*>(nullptr)}) {
    for (bool locking : {false, true}) {
      for (const char* cache : kCacheSettings) {
        SCOPED_TRACE(std::string(locking ? "locking on, cache " : "locking off, cache ") +
                     (cache == nullptr ? "default" : cache) + ", held " +
                     (held == nullptr ? "default" : held));
        set_cache(cache);
        if (held != nullptr) setenv(REC_INDEX_BUILD_VARIABLE, held, 1);
        std::string cmd = "rm -f '" + dir + "'/ord*";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        run_ordered_build_stream(dir, locking);
        unsetenv(REC_INDEX_BUILD_VARIABLE);
        expect_files(dir, expected);
      }
    }
  }
}

}  // namespace
