// The table of open object files and the library's start and end, through the exports a host
// calls: opening on first use, eviction of the object file opened longest ago, slots moving up
// on close, identity by file rather than by spelling, read-only mode kept, and calls outside a
// started library.
#include <string>
#include <vector>

#include "api/api_fixture.h"
#include "objstore/obj_codes.h"
#include "objdb/objdb_calls.h"

namespace {

using ObjfileTable = ApiFixture;

TEST_F(ObjfileTable, TheEighthOpenClosesTheOldestAndTakesSlotSix) {
  std::vector<std::string> names;
  for (int i = 0; i < 8; ++i) names.push_back(path("of" + std::to_string(i)));
  for (int i = 0; i < 7; ++i) ASSERT_EQ(objdb_create_file(names[i].c_str()), 1) << i;
  // A change to the first object file: the eviction closes it without compaction (op 24),
  // so its deleted record stays in ".d01".
  ASSERT_EQ(objdb_create_object(names[0].c_str(), "x", ""), 1);
  ASSERT_EQ(objdb_delete_object(names[0].c_str(), "x"), 1);

  ASSERT_EQ(objdb_create_file(names[7].c_str()), 1);

  EXPECT_EQ(objdb_file_is_open(names[0].c_str()), 0);
  for (int i = 1; i < 8; ++i) EXPECT_EQ(slot_of(names[i]), i - 1) << i;
  EXPECT_EQ(objfile_count, 7);
  struct stat info;
  ASSERT_EQ(::stat((names[0] + ".d01").c_str(), &info), 0);
  EXPECT_GT(info.st_size, 24) << "op 24 does not compact the evicted object file";
}

TEST_F(ObjfileTable, ClosingAMiddleSlotMovesTheLaterOnesUp) {
  std::vector<std::string> names;
  for (int i = 0; i < 5; ++i) {
    names.push_back(path("m" + std::to_string(i)));
    ASSERT_EQ(objdb_create_file(names[i].c_str()), 1);
  }
  ASSERT_EQ(objdb_close_file(names[2].c_str()), 1);
  EXPECT_EQ(objfile_count, 4);
  EXPECT_EQ(slot_of(names[0]), 0);
  EXPECT_EQ(slot_of(names[1]), 1);
  EXPECT_EQ(slot_of(names[3]), 2);
  EXPECT_EQ(slot_of(names[4]), 3);
  EXPECT_EQ(slot_of(names[2]), -1);
  // Closing a name that is not open succeeds and changes nothing.
  EXPECT_EQ(objdb_close_file(names[2].c_str()), 1);
  EXPECT_EQ(objfile_count, 4);
}

TEST_F(ObjfileTable, TwoSpellingsOfOnePathShareASlotButLetterCaseNamesAnotherFile) {
  std::string plant = path("plant");
  std::string other_spelling = dir + "/./sub/../plant";
  ASSERT_EQ(::mkdir(path("sub").c_str(), 0700), 0);
  std::string upper = path("Plant");
  ASSERT_EQ(objdb_create_file(plant.c_str()), 1);
  ASSERT_EQ(objdb_create_file(upper.c_str()), 1);
  EXPECT_EQ(slot_of(other_spelling), slot_of(plant));
  EXPECT_NE(slot_of(upper), slot_of(plant));

  ASSERT_EQ(objdb_create_object(other_spelling.c_str(), "rose", ""), 1);
  EXPECT_EQ(objfile_count, 2) << "the second spelling must not open the files again";
  ASSERT_EQ(objdb_add_attribute(plant.c_str(), "rose", "colour"), 1);
  EXPECT_EQ(objdb_add_attribute(upper.c_str(), "rose", "colour"), 0);
  EXPECT_EQ(objdb_result(), OBJ_R_NO_OBJECT) << "\"Plant\" is another object file";
}

TEST_F(ObjfileTable, OpenOnFirstUseAndMissingParts) {
  std::string name = path("first");
  ASSERT_EQ(objdb_create_file(name.c_str()), 1);
  ASSERT_EQ(objdb_close_file(name.c_str()), 1);
  // A call on an object file that is not open opens it for writing.
  ASSERT_EQ(objdb_create_object(name.c_str(), "a", ""), 1);
  EXPECT_EQ(objdb_file_is_open(name.c_str()), 1);
  ASSERT_EQ(objdb_close_file(name.c_str()), 1);

  // Each missing part gives its own code; create makes no such check.
  for (int part = 1; part <= 5; ++part) {
    SCOPED_TRACE(part);
    std::string base = path("missing" + std::to_string(part));
    ASSERT_EQ(objdb_create_file(base.c_str()), 1);
    ASSERT_EQ(objdb_close_file(base.c_str()), 1);
    std::string file = base + ".d0" + std::to_string(part);
    ASSERT_EQ(std::remove(file.c_str()), 0);
    EXPECT_EQ(objdb_open_file(base.c_str()), 0);
    EXPECT_EQ(objdb_result(), OBJ_R_FILE_D01 + part - 1);
    EXPECT_EQ(objdb_create_object(base.c_str(), "a", ""), 0);
    EXPECT_EQ(objdb_result(), OBJ_R_FILE_D01 + part - 1);
    EXPECT_EQ(objdb_file_is_open(base.c_str()), 0);
  }
}

TEST_F(ObjfileTable, AReadOnlyObjectFileStaysReadOnly) {
  std::string name = path("ro");
  ASSERT_EQ(objdb_create_file(name.c_str()), 1);
  ASSERT_EQ(objdb_create_object(name.c_str(), "a", ""), 1);
  ASSERT_EQ(objdb_close_file(name.c_str()), 1);

  ASSERT_EQ(objdb_open_file_read_only(name.c_str()), 1);
  EXPECT_EQ(objdb_open_file(name.c_str()), 1) << "an open object file keeps its mode";
  EXPECT_EQ(objdb_add_attribute(name.c_str(), "a", "b"), 0);
  EXPECT_EQ(objdb_result(), OBJ_R_READ_ONLY);
  EXPECT_EQ(objdb_engine_result(), 0);
  // Creating an object gives 36 even when it exists: the existence test is never reached.
  EXPECT_EQ(objdb_create_object(name.c_str(), "a", ""), 0);
  EXPECT_EQ(objdb_result(), OBJ_R_READ_ONLY);
  // Reading works.
  EXPECT_EQ(read_value(name, "a", "b").ok, 0);
  EXPECT_EQ(objdb_result(), OBJ_R_NO_ATTRIBUTE);
}

TEST_F(ObjfileTable, CreatingAnOpenObjectFileDoesNothing) {
  std::string name = path("twice");
  ASSERT_EQ(objdb_create_file(name.c_str()), 1);
  ASSERT_EQ(objdb_create_object(name.c_str(), "kept", ""), 1);
  EXPECT_EQ(objdb_create_file(name.c_str()), 1);
  EXPECT_EQ(objfile_count, 1);
  EXPECT_EQ(objdb_create_object(name.c_str(), "kept", ""), 0);
  EXPECT_EQ(objdb_result(), OBJ_R_OBJECT_EXISTS);
}

TEST_F(ObjfileTable, EndClosesEveryOpenObjectFileWithCompaction) {
  std::vector<std::string> names;
  for (int i = 0; i < 3; ++i) {
    names.push_back(path("end" + std::to_string(i)));
    ASSERT_EQ(objdb_create_file(names[i].c_str()), 1);
    ASSERT_EQ(objdb_create_object(names[i].c_str(), "gone", ""), 1);
    ASSERT_EQ(objdb_delete_object(names[i].c_str(), "gone"), 1);
  }
  ASSERT_EQ(objdb_end(), 1);
  EXPECT_EQ(objfile_count, 0);
  for (const std::string& name : names) {
    struct stat info;
    ASSERT_EQ(::stat((name + ".d01").c_str(), &info), 0);
    EXPECT_EQ(info.st_size, 24) << name << ": the close at end compacts the changed data file";
  }
  ASSERT_EQ(objdb_start(), 1);  // for TearDown
}

TEST_F(ObjfileTable, TooLongObjectFileNamesAreRefused) {
  std::string long_name = dir + "/" + std::string(600, 'n');
  EXPECT_EQ(objdb_create_file(long_name.c_str()), 0);
  EXPECT_EQ(objdb_result(), OBJ_R_TOO_LONG);
  EXPECT_EQ(objdb_create_object(long_name.c_str(), "a", ""), 0);
  EXPECT_EQ(objdb_result(), OBJ_R_TOO_LONG);
  EXPECT_EQ(objdb_file_is_open(long_name.c_str()), 0);
  // 507 characters fit (the paths of the five files then take 511): build such a name out of
  // directories short enough for the file system.
  std::string fits = dir;
  while (fits.size() + 1 + 200 < 507) {
    fits += "/" + std::string(200 - 1, 'd');
    ASSERT_EQ(::mkdir(fits.c_str(), 0700), 0);
  }
  fits += "/";
  fits += std::string(507 - fits.size(), 'f');
  ASSERT_EQ(fits.size(), 507u);
  EXPECT_EQ(objdb_create_file(fits.c_str()), 1);
  EXPECT_TRUE(path_exists(fits + ".d05"));
  std::string one_more = fits + "g";
  EXPECT_EQ(objdb_create_file(one_more.c_str()), 0);
  EXPECT_EQ(objdb_result(), OBJ_R_TOO_LONG);
}

TEST(LibraryLifecycle, CallsOutsideAStartedLibraryFailCleanly) {
  ASSERT_EQ(obj_request_block(), nullptr);
  char out[6144] = "untouched";
  EXPECT_EQ(objdb_create_object("/nonexistent/x", "a", ""), 0);
  EXPECT_EQ(objdb_create_file("/nonexistent/x"), 0);
  EXPECT_EQ(objdb_first_attribute("/nonexistent/x", "a", out), 0);
  EXPECT_STREQ(out, "untouched");
  EXPECT_EQ(objdb_file_is_open("/nonexistent/x"), 0);
  EXPECT_EQ(objdb_result(), OBJ_R_NOT_STARTED);
  EXPECT_EQ(objdb_end(), 1);  // nothing to end

  // A second start ends the running library first: its object files are closed and saved.
  ASSERT_EQ(objdb_start(), 1);
  scratch_dir scratch{"lifecycle"};
  std::string name = scratch.path("obj");
  ASSERT_EQ(objdb_create_file(name.c_str()), 1);
  ASSERT_EQ(objdb_create_object(name.c_str(), "survivor", ""), 1);
  ASSERT_EQ(objdb_start_shared(), 1);
  EXPECT_EQ(objdb_result(), 0);
  EXPECT_EQ(objfile_count, 0);
  EXPECT_EQ(objdb_create_object(name.c_str(), "survivor", ""), 0);
  EXPECT_EQ(objdb_result(), OBJ_R_OBJECT_EXISTS);
  ASSERT_EQ(objdb_end(), 1);
  EXPECT_EQ(obj_request_block(), nullptr);
  EXPECT_EQ(objdb_result(), OBJ_R_NOT_STARTED);
}

}  // namespace
