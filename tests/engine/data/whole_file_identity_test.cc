// Whole-file identity: a fixed stream of calls must write files whose every byte stays as the
// library has always written them, so that any program following the formats keeps reading
// them and files written before a change stay the files a new build writes. Each stream's
// output files are compared whole, by size and a 64-bit FNV-1a checksum, against a table taken
// from a build whose I/O predates the speed work on records, scans and the open-file table.
//
// A mismatch names the file and prints the size and checksum found, so that a deliberate format
// change (which the formats forbid) could never pass unnoticed.
#include <cinttypes>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/data/rec_bulk_buffer.h"
#include "engine/data/rec_file_io.h"
#include "engine/data/record_ops_fixture.h"
#include "objdb/objdb.h"
#include "objdb/objdb_calls.h"
#include "objdb/rec_maintenance.h"
#include "support/file_prints.h"

namespace {

// ---- the engine's own stream: records of every transfer shape, rewrites, deletions, reuse,
// compaction, with and without scrambling --------------------------------------------------

struct EngineStream : RecordOpsTest {
  int64_t compaction_reads = 0;  // transfers of the file layer the stream's compaction read with

  // Writes a keyed record of length bytes with value and serial.
  void put_sized(int32_t value, int32_t serial, size_t length) {
    std::vector<uint8_t> r = keyed_record(value, serial, length);
    ASSERT_EQ(rec_write_record(file, r.data(), int32_t(r.size()), 'y', session), 0);
  }

  void run_stream(bool scrambled) {
    open_keyed(REC_VARIABLE_LENGTH);
    rec_set_scrambling(file, scrambled ? 1 : 0);
    // Bodies around the 8-byte scrambling block and the 32500-byte transfer piece.
    const size_t lengths[] = {8,    9,     15,    16,    100,   1021, 1022,
                              4096, 32499, 32500, 32501, 40000, 65000};
    int32_t value = 1;
    for (size_t length : lengths) {
      put_sized(value, value + 1, length);
      ++value;
    }
    for (int i = 0; i < 150; ++i) {
      put_sized(value, value + 1, size_t(12 + (i * 37) % 300));
      ++value;
    }
    // Rewrites in place (same key), with the key changed, and deletions.
    std::vector<uint8_t> old(70000);
    // A rewrite keeps the body length; records from value 14 on are 12 + (i * 37) % 300 long.
    for (int32_t v = 20; v < 60; v += 3) {
      std::vector<uint8_t> r = keyed_record(v, 1000 + v, size_t(12 + ((v - 14) * 37) % 300));
      ASSERT_GE(rec_rewrite_by_key_value(file, 0, 0, packed(v).data(), r.data(), int32_t(r.size()),
                                         old.data(), 0, session),
                0);
    }
    for (int32_t v = 61; v < 90; v += 4) {
      std::vector<uint8_t> r = keyed_record(v + 1000, 2000 + v, size_t(12 + ((v - 14) * 37) % 300));
      ASSERT_GE(rec_rewrite_by_key_value(file, 0, 0, packed(v).data(), r.data(), int32_t(r.size()),
                                         old.data(), 1, session),
                0);
    }
    for (int32_t v = 2; v < 140; v += 7) {
      const bool rewritten_with_new_key = v >= 61 && v < 90 && (v - 61) % 4 == 0;
      if (rewritten_with_new_key) continue;
      ASSERT_EQ(rec_delete_by_key_value(file, 0, 0, packed(v).data(), session), 0);
    }
    ASSERT_EQ(rec_close_file(file, session), 0);
    // Reopened, read in physical order to the end, a few more records, then compacted.
    file = rec_open_data_file(path("data.d").c_str(), session);
    ASSERT_GE(file, 0);
    rec_set_scrambling(file, scrambled ? 1 : 0);
    std::vector<uint8_t> buffer(70000);
    int deleted = 0;
    int rc = rec_read_first_n(file, buffer.data(), int32_t(buffer.size()), &deleted, session);
    int32_t read = 0;
    while (rc == 0) {
      ++read;
      rc = rec_read_next_n(file, buffer.data(), int32_t(buffer.size()), &deleted, session);
    }
    EXPECT_EQ(rc, REC_E_NO_NEXT_RECORD);
    EXPECT_EQ(read, 171);  // 163 written, 8 more by the rewrites that changed a key
    char positioned[] = "y";
    ASSERT_EQ(rec_open_index_file(file, path("a.ix").c_str(), positioned, session), 0);
    for (int i = 0; i < 5; ++i) put_sized(5000 + i, 5000 + i, size_t(20 + i));
    ASSERT_EQ(rec_close_file(file, session), 0);
    file = rec_open_data_file(path("data.d").c_str(), session);
    ASSERT_GE(file, 0);
    rec_set_scrambling(file, scrambled ? 1 : 0);
    int32_t removed = 0;
    const int64_t reads_before = rec_io_call_count(REC_IO_OP_READ);
    ASSERT_EQ(
        rec_compact_data_file_n(file, buffer.data(), int32_t(buffer.size()), &removed, session), 0);
    compaction_reads = rec_io_call_count(REC_IO_OP_READ) - reads_before;
    EXPECT_EQ(removed, 27);  // 19 deletions and the 8 records those rewrites replaced
    ASSERT_EQ(rec_close_file(file, session), 0);
  }
};

TEST_F(EngineStream, ScrambledDataFileIsByteIdentical) {
  run_stream(true);
  expect_files(dir,
               {{"data.d", 197959, 0x2e93c7e04732ddb3ull}, {"a.ix", 5145, 0xdf292ae1efd69a08ull}});
}

// The smallest bulk buffers (72 KiB) make the compaction refill its read window and write its
// moved records in several runs over this 190 KiB file: the bytes stay the same.
TEST_F(EngineStream, CompactionThroughSmallBuffersIsByteIdentical) {
  setenv(REC_BULK_BUFFER_VARIABLE, "1", 1);
  run_stream(true);
  unsetenv(REC_BULK_BUFFER_VARIABLE);
  expect_files(dir,
               {{"data.d", 197959, 0x2e93c7e04732ddb3ull}, {"a.ix", 5145, 0xdf292ae1efd69a08ull}});
  // The small buffers were used: a 72 KiB window needs at least three reads of this file (the
  // default buffer takes it in one).
  EXPECT_GE(compaction_reads, 3);
}

TEST_F(EngineStream, PlainDataFileIsByteIdentical) {
  run_stream(false);
  expect_files(dir,
               {{"data.d", 197959, 0x521a83496851bd60ull}, {"a.ix", 5145, 0x3221fb4a35ed98beull}});
}

// ---- object files through the public calls ------------------------------------------------

struct ObjectFileStream : EngineTest {
  std::string objfile, imported, text;

  void SetUp() override {
    EngineTest::SetUp();
    objfile = path("objects");
    imported = path("imported");
    text = path("objects.txt");
  }
  void TearDown() override {
    objdb_end();
    EngineTest::TearDown();
  }

  static std::string name_of(int i) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "object-%05d", i);
    return buffer;
  }

  void run_stream(bool locking) {
    ASSERT_EQ(locking ? objdb_start_shared() : objdb_start(), 1);
    const char* f = objfile.c_str();
    ASSERT_EQ(objdb_create_file(f), 1);
    const std::string long_text(5000, 'q');
    for (int i = 0; i < 400; ++i) {
      const std::string name = name_of(i);
      const char* o = name.c_str();
      ASSERT_EQ(objdb_create_object(f, o, i % 5 == 0 ? "kind-a\nkind-b" : "kind-c"), 1);
      ASSERT_EQ(objdb_set_text(f, o, "colour", i % 3 == 0 ? "red" : "blue"), 1);
      ASSERT_EQ(objdb_set_number(f, o, "size", i * 1.25), 1);
      ASSERT_EQ(objdb_set_list(f, o, "tags", "one\ntwo\nthree"), 1);
      ASSERT_EQ(objdb_set_text(f, o, "label", ("item " + std::to_string(i)).c_str()), 1);
      if (i % 50 == 0) {
        ASSERT_EQ(objdb_set_text(f, o, "notes", long_text.c_str()), 1);
      }
    }
    // Sets that replace values, a list grown, attribute and object deletions.
    for (int i = 0; i < 400; i += 3) {
      const std::string name = name_of(i);
      ASSERT_EQ(objdb_set_number(f, name.c_str(), "size", i * 2.5), 1);
      ASSERT_EQ(objdb_set_text(f, name.c_str(), "colour", "green"), 1);
    }
    for (int i = 1; i < 400; i += 11)
      ASSERT_EQ(objdb_append_list(f, name_of(i).c_str(), "tags", "four"), 1);
    for (int i = 2; i < 400; i += 13) ASSERT_EQ(objdb_delete_attribute(f, name_of(i).c_str(), "label"), 1);
    for (int i = 4; i < 400; i += 10) ASSERT_EQ(objdb_delete_object(f, name_of(i).c_str()), 1);
    ASSERT_EQ(objdb_close_file_compacting(f), 1);  // close with compaction and rebuild
    for (int i = 5; i < 400; i += 18)
      ASSERT_EQ(objdb_set_text(f, name_of(i).c_str(), "colour", "red"), 1);
    ASSERT_EQ(objdb_close_file(f), 1);  // close without compaction
    ASSERT_EQ(objdb_export(f, text.c_str(), ""), 1);
    ASSERT_EQ(objdb_import_new(imported.c_str(), text.c_str()), 1);
    ASSERT_EQ(objdb_end(), 1);
  }
};

// Region locking changes how the files are read and written, never what they hold.
TEST_F(ObjectFileStream, EveryFileOfTheStreamIsByteIdenticalWithLockingOffAndOn) {
  for (bool locking : {false, true}) {
    SCOPED_TRACE(locking ? "locking on" : "locking off");
    run_stream(locking);
    expect_files(dir, {{"objects.d01", 52424, 0x5913789b6b96a0a5ull},
                       {"objects.d02", 93425, 0x77d8b85548d612eull},
                       {"objects.d03", 94971, 0x1ccc5aeaba2b1478ull},
                       {"objects.d04", 33726, 0x7ce13bd7070ff3ffull},
                       {"objects.d05", 196, 0x9e41fee5262ca5e3ull},
                       {"objects.txt", 112655, 0x95e64d66f29191d9ull},
                       {"imported.d01", 52424, 0x1c0e08fb77be4e61ull},
                       {"imported.d02", 92633, 0x46ff085c7065a8a4ull},
                       {"imported.d03", 94971, 0x1ccc5aeaba2b1478ull},
                       {"imported.d04", 37809, 0x7a11423728eb385aull},
                       {"imported.d05", 36, 0x112eaa0420a8c1d3ull}});
    for (const std::string& base : {objfile, imported})
      for (int part = 1; part <= 5; ++part)
        std::remove((base + ".d0" + std::to_string(part)).c_str());
    std::remove(text.c_str());
  }
}

}  // namespace
