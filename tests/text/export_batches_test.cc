// The export of all objects in batches read from the data files in storage order: the text is
// the same as the key walk writes, so what shows that the batches ran is how the files are read.
// With the data read cache off, the key walk reads every object and attribute record on its
// own (and the index nodes besides); the batches take the records in long runs, one pair of
// walks per batch, so a large export cache reads far less than one read per object, and a small
// one, whose many batches walk the files again each time, reads more the smaller it is.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/data/rec_file_io.h"
#include "objdb/objdb_calls.h"
#include "text/text_fixture.h"

namespace {

constexpr int OBJECTS = 2000;

struct ExportBatches : TextFixture {
  void SetUp() override {
    TextFixture::SetUp();
    // The data read cache would serve the key walk's reads too: off, read at the next start.
    ::setenv("OBJDB_DATA_CACHE_KB", "0", 1);
    objdb_end();
    ASSERT_EQ(objdb_start(), 1);
  }
  void TearDown() override {
    ::unsetenv("OBJDB_EXPORT_CACHE_KB");
    ::unsetenv("OBJDB_DATA_CACHE_KB");
    TextFixture::TearDown();
  }

  struct exported {
    std::string text;
    int64_t reads;
  };
  // Exports every object with the export cache setting given (null: unset).
  exported export_with(const char* cache_kb) {
    if (cache_kb == nullptr)
      ::unsetenv("OBJDB_EXPORT_CACHE_KB");
    else
      ::setenv("OBJDB_EXPORT_CACHE_KB", cache_kb, 1);
    const std::string out = path("out.txt");
    const int64_t before = rec_io_call_count(REC_IO_OP_READ);
    EXPECT_EQ(objdb_export(objfile.c_str(), out.c_str(), ""), 1) << objdb_result();
    return {read_file(out), rec_io_call_count(REC_IO_OP_READ) - before};
  }
};

TEST_F(ExportBatches, TheBatchesReadTheDataFilesInRunsNotRecordByRecord) {
  std::string text;
  for (int i = 0; i < OBJECTS; ++i) {
    text += "Object: o" + std::to_string((i * 7919) % OBJECTS) + "\n  colour : red\n  size : " +
            std::to_string(i) + "\n";
  }
  ASSERT_EQ(import_new(text), 1) << objdb_result();
  ASSERT_EQ(objdb_close_file(objfile.c_str()), 1);

  const exported by_keys = export_with("0");
  const exported one_batch = export_with(nullptr);  // the default holds every object
  const exported few_batches = export_with("64");
  const exported many_batches = export_with("8");
  ASSERT_FALSE(by_keys.text.empty());
  EXPECT_TRUE(one_batch.text == by_keys.text);
  EXPECT_TRUE(few_batches.text == by_keys.text);
  EXPECT_TRUE(many_batches.text == by_keys.text);

  // The key walk: at least one read per object and per attribute record.
  EXPECT_GE(by_keys.reads, 3 * OBJECTS);
  // One batch: a walk over each data file in long runs.
  EXPECT_LT(one_batch.reads * 50, by_keys.reads)
      << one_batch.reads << " reads in one batch, " << by_keys.reads << " by the keys";
  // Smaller caches: more batches, each walking the files again.
  EXPECT_GT(few_batches.reads * 2, one_batch.reads * 3) << few_batches.reads;
  EXPECT_GT(many_batches.reads, few_batches.reads * 3) << many_batches.reads;
  RecordProperty("reads_by_keys", static_cast<int>(by_keys.reads));
  RecordProperty("reads_one_batch", static_cast<int>(one_batch.reads));
  RecordProperty("reads_64_kib", static_cast<int>(few_batches.reads));
  RecordProperty("reads_8_kib", static_cast<int>(many_batches.reads));
}

// An object whose attribute records alone pass the batch's memory goes through the key walk;
// the walk over ".d02" that found it so ends there instead of reading the rest of the file for
// a batch that gathers nothing more. Here each of two objects passes an 8 KiB cache, and the
// records of the second make ".d02" far longer than one read of the walk: the export in batches
// reads about what the key walk reads for the same objects, not two more walks over ".d02".
TEST_F(ExportBatches, AnObjectOverTheCacheEndsTheWalkThatFoundIt) {
  std::string text = "Object: a\n";
  for (int i = 0; i < 400; ++i) text += "  n" + std::to_string(i) + " : " + std::to_string(i) + "\n";
  text += "Object: z-tail\n";
  for (int i = 0; i < 6000; ++i)
    text += "  t" + std::to_string(i) + " : " + std::string(200, char('a' + i % 26)) + "\n";
  ASSERT_EQ(import_new(text), 1) << objdb_result();
  ASSERT_EQ(objdb_close_file(objfile.c_str()), 1);
  // Twenty and more reads of the walk's window.
  ASSERT_GT(file_size(objfile + ".d02"), 20 * 64 * 1024);

  const exported by_keys = export_with("0");
  const exported batches = export_with("8");
  ASSERT_FALSE(by_keys.text.empty());
  EXPECT_TRUE(batches.text == by_keys.text);
  EXPECT_LT(batches.reads, by_keys.reads + 10)
      << batches.reads << " reads in batches, " << by_keys.reads << " by the keys";
}

}  // namespace
