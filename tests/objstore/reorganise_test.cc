// Tests of op 28, the reorganisation: only live records left and no stale keys, ".d05" byte for
// byte the same, no work file behind, an object file without deleted records, one with no live
// record left, an object file open in the table closed first, one of the earlier version
// refused, and a failure at any file call leaving a whole object file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/data/rec_file_io.h"
#include "object_calls.h"
#include "objstore/obj_reorganise.h"
#include "objstore/objfile_header_format.h"
#include "old_objfile_writer.h"

namespace {

constexpr const char* WORK_FILES[] = {"b01", "b02", "b03", "b04", "b05", "n01", "n02"};

// One walk over a key: entries met, and how many of them point at deleted records.
struct key_walk {
  int entries;
  int deleted;
};

struct ReorganiseTest : ObjectCalls {
  // Runs op 28 on the object file at through the scratch descriptor: the result code.
  int reorganise(const std::string& at) {
    std::memset(&objfile_scratch, 0, sizeof objfile_scratch);
    std::snprintf(objfile_scratch.name, sizeof objfile_scratch.name, "%s", at.c_str());
    request->objfile = &objfile_scratch;
    request->op = OBJ_OP_REORGANISE;
    obj_dispatch(request);
    return request->result;
  }

  void expect_no_work_files(const std::string& at) {
    for (const char* ext : WORK_FILES) EXPECT_FALSE(path_exists(part(at, ext))) << ext;
  }

  key_walk walk(int file_no, int index_no, int32_t capacity, uint8_t* buffer) {
    key_walk w = {0, 0};
    int deleted = 0;
    int rc = rec_read_first_key_n(file_no, index_no, 0, buffer, capacity, &deleted,
                                  request->session);
    while (rc == 0) {
      ++w.entries;
      w.deleted += deleted ? 1 : 0;
      rc = rec_read_next_key_n(file_no, index_no, 0, buffer, capacity, &deleted,
                               request->session);
    }
    return w;
  }
  key_walk name_keys() {
    return walk(desc()->obj_file_no, desc()->obj_index_no, OBJ_OBJECT_REC_BYTES,
                request->object_rec);
  }
  key_walk owner_keys() {
    return walk(desc()->attr_file_no, desc()->attr_index_no, OBJ_ATTRIBUTE_REC_BYTES,
                request->attribute_rec);
  }

  // Five objects with two attributes each; b and d deleted, an attribute of a deleted, one of c
  // written again: 3 live objects and 5 live attributes among 5 and 10 + 1 records.
  void fill_with_deletions() {
    for (const char* name : {"a", "b", "c", "d", "e"}) {
      ASSERT_EQ(create(name), OBJ_OK);
      ASSERT_EQ(set_value(name, "colour", (std::string(name) + "-red").c_str()), OBJ_OK);
      ASSERT_EQ(set_number(name, "mass", 1.5), OBJ_OK);
    }
    ASSERT_EQ(run(OBJ_OP_DELETE_OBJECT, "b"), OBJ_OK);
    ASSERT_EQ(run(OBJ_OP_DELETE_OBJECT, "d"), OBJ_OK);
    ASSERT_EQ(run(OBJ_OP_DELETE_ATTRIBUTE, "a", "mass"), OBJ_OK);
    ASSERT_EQ(set_value("c", "colour", "c-blue"), OBJ_OK);
  }

  // What fill_with_deletions leaves live, read through the lookups.
  void expect_live_content() {
    EXPECT_EQ(text_of("a", "colour"), "a-red");
    EXPECT_EQ(read("a", "mass"), OBJ_R_NO_ATTRIBUTE);
    EXPECT_EQ(text_of("c", "colour"), "c-blue");
    ASSERT_EQ(read("e", "mass"), OBJ_OK);
    EXPECT_EQ(request->number_value, 1.5);
    EXPECT_EQ(id_of("b"), 0);
    EXPECT_EQ(id_of("d"), 0);
  }
};

TEST_F(ReorganiseTest, LeavesOnlyLiveRecordsWithoutStaleKeysAndD05Unchanged) {
  fill_with_deletions();
  ASSERT_EQ(live(object_records()), 3);
  ASSERT_EQ(object_records().size(), 5u);
  ASSERT_EQ(objfile_close(base.c_str(), OBJ_OP_CLOSE), 1);  // op 24 keeps the deleted records
  const std::vector<uint8_t> header = file_bytes(part("d05"));

  ASSERT_EQ(reorganise(base), OBJ_OK);
  EXPECT_EQ(file_bytes(part("d05")), header);
  expect_no_work_files(base);

  ASSERT_EQ(objfile_open(base.c_str(), OBJ_OP_OPEN_WRITE), 1);
  EXPECT_EQ(object_records().size(), 3u);
  EXPECT_EQ(live(object_records()), 3);
  EXPECT_EQ(attribute_records().size(), 5u);
  EXPECT_EQ(live(attribute_records()), 5);
  const key_walk names = name_keys();
  EXPECT_EQ(names.entries, 3);
  EXPECT_EQ(names.deleted, 0);
  const key_walk owners = owner_keys();
  EXPECT_EQ(owners.entries, 5);
  EXPECT_EQ(owners.deleted, 0);
  // No deleted record holds the names any longer.
  request->objfile = desc();
  EXPECT_EQ(obj_find_object(request, "b"), OBJ_R_NO_OBJECT);
  expect_live_content();
  // The free-id stack came through: the ids of d and b are handed out again.
  EXPECT_EQ(create("f"), OBJ_OK);
  EXPECT_EQ(id_of("f"), 4);
}

TEST_F(ReorganiseTest, WithoutDeletedRecordsKeepsEveryObjectAndAttribute) {
  for (const char* name : {"x", "y"}) {
    ASSERT_EQ(create(name, "x"), OBJ_OK);
    ASSERT_EQ(add_value(name, "parts", "axle\nwheel", OBJ_KIND_LIST), OBJ_OK);
  }
  ASSERT_EQ(objfile_close(base.c_str(), OBJ_OP_CLOSE), 1);
  const std::vector<uint8_t> header = file_bytes(part("d05"));

  ASSERT_EQ(reorganise(base), OBJ_OK);
  EXPECT_EQ(file_bytes(part("d05")), header);
  expect_no_work_files(base);
  EXPECT_EQ(text_of("x", "parts"), "axle\nwheel");
  EXPECT_EQ(text_of("y", "parts"), "axle\nwheel");
  EXPECT_EQ(text_of("y", "type"), "x");
  EXPECT_EQ(live(object_records()), 2);
  EXPECT_EQ(live(attribute_records()), 2);
}

TEST_F(ReorganiseTest, NoLiveRecordLeftGivesEmptyFilesWithEmptyIndexFiles) {
  ASSERT_EQ(create("gone"), OBJ_OK);
  ASSERT_EQ(set_value("gone", "colour", "red"), OBJ_OK);
  ASSERT_EQ(run(OBJ_OP_DELETE_OBJECT, "gone"), OBJ_OK);
  ASSERT_EQ(objfile_close(base.c_str(), OBJ_OP_CLOSE), 1);

  ASSERT_EQ(reorganise(base), OBJ_OK);
  expect_no_work_files(base);
  ASSERT_EQ(objfile_open(base.c_str(), OBJ_OP_OPEN_WRITE), 1);
  EXPECT_TRUE(object_records().empty());
  EXPECT_TRUE(attribute_records().empty());
  EXPECT_EQ(name_keys().entries, 0);
  EXPECT_EQ(create("next"), OBJ_OK);
  EXPECT_EQ(set_value("next", "colour", "blue"), OBJ_OK);
  reopen();
  EXPECT_EQ(text_of("next", "colour"), "blue");
  // An object file that never held a record goes through too.
  ASSERT_EQ(objfile_open((dir + "/empty").c_str(), OBJ_OP_CREATE_FILE), 1);
  ASSERT_EQ(objfile_close((dir + "/empty").c_str(), OBJ_OP_CLOSE), 1);
  EXPECT_EQ(reorganise(dir + "/empty"), OBJ_OK);
  expect_no_work_files(dir + "/empty");
}

TEST_F(ReorganiseTest, AnObjectFileOpenInTheTableIsClosedFirst) {
  fill_with_deletions();
  ASSERT_EQ(create("late"), OBJ_OK);  // its id is only in the descriptor so far
  const int32_t late_id = id_of("late");
  ASSERT_NE(objfile_find(base.c_str()), -1);

  ASSERT_EQ(reorganise(base), OBJ_OK);
  EXPECT_EQ(objfile_find(base.c_str()), -1);
  EXPECT_EQ(request->objfile, &objfile_scratch);
  // The header the descriptor held reached ".d05" before the files were reorganised.
  const std::vector<uint8_t> bytes = file_bytes(part("d05"));
  ASSERT_GE(bytes.size(), static_cast<size_t>(OBJFILE_HEADER_BYTES));
  const objfile_header h = objfile_header_get(bytes.data());
  EXPECT_EQ(h.version, OBJFILE_VERSION);
  EXPECT_EQ(h.free_id_count, 1);  // d's id taken by "late", b's left

  expect_live_content();  // opens the object file anew
  EXPECT_EQ(id_of("late"), late_id);
  EXPECT_EQ(live(object_records()), static_cast<int>(object_records().size()));
  EXPECT_EQ(name_keys().entries, 4);
  ASSERT_EQ(objfile_close(base.c_str(), OBJ_OP_CLOSE_REBUILD), 1);
  ASSERT_EQ(objfile_open(base.c_str(), OBJ_OP_OPEN_READ), 1);
  expect_live_content();
}

TEST_F(ReorganiseTest, RunOnTheOpenObjectFilesOwnSlotItGoesOnOnTheScratchDescriptor) {
  fill_with_deletions();
  ASSERT_EQ(create("other"), OBJ_OK);
  const std::string second = dir + "/second";
  ASSERT_EQ(objfile_open(second.c_str(), OBJ_OP_CREATE_FILE), 1);
  ASSERT_EQ(objfile_close(second.c_str(), OBJ_OP_CLOSE), 1);
  ASSERT_EQ(objfile_open(second.c_str(), OBJ_OP_OPEN_READ), 1);  // slot 1, read-only

  request->objfile = desc();
  ASSERT_EQ(request->objfile, &objfile_table[0]);
  request->op = OBJ_OP_REORGANISE;
  obj_dispatch(request);
  EXPECT_EQ(request->result, OBJ_OK);
  EXPECT_EQ(request->objfile, &objfile_scratch);
  ASSERT_EQ(objfile_count, 1);
  EXPECT_EQ(objfile_table[0].write_mode, 0);  // the other object file kept its mode
  expect_live_content();
  EXPECT_EQ(name_keys().entries, 4);
}

TEST_F(ReorganiseTest, AnObjectFileOfTheEarlierVersionIsRefusedUntouched) {
  const std::string old = dir + "/old";
  write_old_objfile(request->session, old, {{1, "ba", "", {}}}, 1);
  std::vector<std::vector<uint8_t>> before;
  for (const char* ext : {"d01", "d02", "d03", "d04", "d05"})
    before.push_back(file_bytes(part(old, ext)));

  EXPECT_EQ(reorganise(old), OBJ_R_FILE_D05);
  int i = 0;
  for (const char* ext : {"d01", "d02", "d03", "d04", "d05"})
    EXPECT_EQ(file_bytes(part(old, ext)), before[i++]) << ext;
  expect_no_work_files(old);
  EXPECT_EQ(reorganise(dir + "/missing"), OBJ_R_FILE_D05);
}

TEST_F(ReorganiseTest, AFailureAtAnyFileCallLeavesAWholeObjectFileAndNoWorkFile) {
  auto build = [&](const std::string& at) {
    base = at;
    ASSERT_EQ(objfile_open(at.c_str(), OBJ_OP_CREATE_FILE), 1);
    fill_with_deletions();
    ASSERT_EQ(objfile_close(at.c_str(), OBJ_OP_CLOSE), 1);
  };
  const int codes[] = {OBJ_OK, 41, 42, 43, 44, 45};
  int run_no = 0;
  for (int kind : {REC_IO_OP_WRITE, REC_IO_OP_READ, REC_IO_OP_OPEN, REC_IO_OP_TRUNCATE,
                   REC_IO_OP_SEEK}) {
    // A fault-free run on the same content first, to know how many calls there are.
    const std::string measure = dir + "/measure" + std::to_string(kind);
    build(measure);
    const int64_t before = rec_io_call_count(kind);
    ASSERT_EQ(reorganise(measure), OBJ_OK);
    const int64_t calls = rec_io_call_count(kind) - before;
    ASSERT_GT(calls, 0);

    for (int64_t nth = 1; nth <= calls; ++nth) {
      SCOPED_TRACE("kind " + std::to_string(kind) + ", failing call " + std::to_string(nth) +
                   " of " + std::to_string(calls));
      const std::string at = dir + "/r" + std::to_string(++run_no);
      build(at);
      const std::vector<uint8_t> header = file_bytes(part(at, "d05"));
      const int files_before = open_data_files();
      rec_io_fail_nth(kind, static_cast<int>(nth), REC_IO_FAULT_FAIL);
      const int rc = reorganise(at);
      rec_io_clear_faults();
      EXPECT_EQ(open_data_files(), files_before);
      SCOPED_TRACE("result " + std::to_string(rc) + ", engine " +
                   std::to_string(request->engine_result));
      EXPECT_NE(std::find(std::begin(codes), std::end(codes), rc), std::end(codes));
      EXPECT_EQ(file_bytes(part(at, "d05")), header);
      expect_no_work_files(at);
      base = at;
      expect_live_content();
      // Each index matches its data file: built anew over the live records, or the old one.
      const key_walk names = name_keys();
      EXPECT_TRUE(names.entries == 3 || names.entries == 5) << names.entries;
      EXPECT_EQ(names.entries - names.deleted, 3);
      const key_walk owners = owner_keys();
      EXPECT_EQ(owners.entries - owners.deleted, 5);
      if (rc == OBJ_OK) {
        EXPECT_EQ(names.entries, 3);
        EXPECT_EQ(live(attribute_records()), static_cast<int>(attribute_records().size()));
      }
      ASSERT_EQ(objfile_close(at.c_str(), OBJ_OP_CLOSE), 1);
    }
  }
}

// The same with region locking on for the session (op 19).
struct ReorganiseLockingTest : ReorganiseTest {
  ReorganiseLockingTest() { start_op = OBJ_OP_ENGINE_START_LOCKING; }
};

TEST_F(ReorganiseLockingTest, ReorganisesAndConvertsWithRegionLockingOn) {
  fill_with_deletions();
  ASSERT_EQ(objfile_close(base.c_str(), OBJ_OP_CLOSE), 1);
  ASSERT_EQ(reorganise(base), OBJ_OK);
  expect_no_work_files(base);
  expect_live_content();
  EXPECT_EQ(name_keys().entries, 3);
  EXPECT_EQ(live(attribute_records()), static_cast<int>(attribute_records().size()));

  const std::string old = dir + "/old";
  write_old_objfile(request->session, old,
                    {{1, earlier_form("abcdef"), "", {{"a", 'c', earlier_form("xyz"), 0.0}}}}, 1);
  base = old;
  EXPECT_EQ(text_of("abcdef", "a"), "xyz");
}

}  // namespace
