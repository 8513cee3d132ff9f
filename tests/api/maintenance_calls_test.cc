// Backup, copy, delete and reorganisation of object files through the exports: each works on
// the five files on disk, with the object file open and changed before the call (its newest
// header and id counters only in memory), and leaves on disk what a host then reads; every file
// is tried and the last one's outcome is returned; names that do not fit change nothing.
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "api/api_fixture.h"
#include "objdb/rec_data.h"
#include "objstore/obj_codes.h"
#include "util32.h"
#include "objdb/objdb_calls.h"

namespace {

struct MaintenanceCalls : ApiFixture {
  std::string of;
  void SetUp() override {
    ApiFixture::SetUp();
    of = path("garden");
  }

  // Creates base with rose (colour red, height 3) and tulip (colour yellow); it stays open, and
  // nothing of it has been saved since the create.
  static void make_garden(const std::string& base) {
    ASSERT_EQ(objdb_create_file(base.c_str()), 1);
    ASSERT_EQ(objdb_create_object(base.c_str(), "rose", ""), 1);
    ASSERT_EQ(objdb_add_text(base.c_str(), "rose", "colour", "red"), 1);
    ASSERT_EQ(objdb_add_number(base.c_str(), "rose", "height", 3.0), 1);
    ASSERT_EQ(objdb_create_object(base.c_str(), "tulip", ""), 1);
    ASSERT_EQ(objdb_add_text(base.c_str(), "tulip", "colour", "yellow"), 1);
    ASSERT_EQ(objdb_file_is_open(base.c_str()), 1);
  }

  // What a host reads from an object file holding the garden: both objects with their values,
  // and a new object that gets an id of its own (a stale id counter on disk would hand out
  // rose's id again, and the new object would show rose's attributes).
  static void expect_garden(const std::string& base) {
    auto colour = read_value(base, "rose", "colour");
    EXPECT_EQ(colour.ok, 1);
    EXPECT_EQ(colour.text, "red");
    auto height = read_value(base, "rose", "height");
    EXPECT_EQ(height.ok, 1);
    EXPECT_EQ(height.number, 3.0);
    EXPECT_EQ(read_value(base, "tulip", "colour").text, "yellow");
    ASSERT_EQ(objdb_create_object(base.c_str(), "lily", ""), 1);
    EXPECT_EQ(read_value(base, "lily", "colour").ok, 0);
    EXPECT_EQ(objdb_result(), OBJ_R_NO_ATTRIBUTE);
    EXPECT_EQ(read_value(base, "lily", "height").ok, 0);
  }

  // Copies ".<ext>1"-".<ext>5" of from to ".d01"-".d05" of to.
  static void restore(const std::string& from, const char* ext, const std::string& to) {
    for (int i = 1; i <= 5; ++i) {
      ASSERT_EQ(compiler_copy_file(part(from, ext, i).c_str(), part(to, "d0", i).c_str()), 1);
    }
  }

  // Live and deleted records of a data file, read in physical order.
  struct record_count {
    int live;
    int deleted;
  };
  static record_count count_records(const std::string& data_path) {
    int session = obj_request_block()->session;
    int file = rec_open_data_file(data_path.c_str(), session);
    EXPECT_GE(file, 0);
    record_count count = {0, 0};
    if (file < 0) return count;
    rec_set_scrambling(file, 1);
    std::vector<char> body(OBJ_TEXT_BYTES + 512);
    int deleted = 0;
    int rc = rec_read_first_n(file, body.data(), static_cast<int32_t>(body.size()), &deleted,
                              session);
    while (rc == 0) {
      ++(deleted ? count.deleted : count.live);
      rc = rec_read_next_n(file, body.data(), static_cast<int32_t>(body.size()), &deleted,
                           session);
    }
    EXPECT_EQ(rc, -4);  // the end of the file, nothing else
    rec_close_file(file, session);
    return count;
  }
};

TEST_F(MaintenanceCalls, BackupOfAnOpenObjectFileHoldsItsNewestState) {
  make_garden(of);
  EXPECT_EQ(objdb_backup_file(of.c_str()), 1);
  EXPECT_EQ(objdb_file_is_open(of.c_str()), 0);  // closed before its files were copied
  for (int i = 1; i <= 5; ++i) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(path_exists(part(of, "bk", i)));
    EXPECT_EQ(read_file(part(of, "bk", i)), read_file(part(of, "d0", i)));
  }
  const std::string restored = path("restored");
  restore(of, "bk", restored);
  expect_garden(restored);
}

// A backup is made of all five files or not at all: with a part missing it fails with that
// part's code, and the backup made before stays as it was, byte for byte, with no work file left.
TEST_F(MaintenanceCalls, BackupWithAPartMissingFailsAndKeepsThePreviousBackup) {
  for (int missing : {1, 3, 5}) {
    SCOPED_TRACE(missing);
    const std::string base = of + std::to_string(missing);
    make_garden(base);
    ASSERT_EQ(objdb_backup_file(base.c_str()), 1);
    std::vector<std::string> previous;
    for (int i = 1; i <= 5; ++i) previous.push_back(read_file(part(base, "bk", i)));
    ASSERT_EQ(objdb_create_object(base.c_str(), "daisy", ""), 1);
    ASSERT_EQ(objdb_close_file(base.c_str()), 1);
    ASSERT_EQ(std::remove(part(base, "d0", missing).c_str()), 0);
    EXPECT_EQ(objdb_backup_file(base.c_str()), 0);
    EXPECT_EQ(objdb_result(), OBJ_R_FILE_D01 + missing - 1);
    for (int i = 1; i <= 5; ++i) {
      EXPECT_EQ(read_file(part(base, "bk", i)), previous[static_cast<size_t>(i - 1)]) << i;
      EXPECT_FALSE(path_exists(part(base, "bk", i) + ".copy")) << i;
    }
  }
}

TEST_F(MaintenanceCalls, CopyOverAnOpenTargetLeavesTheSourceFiles) {
  make_garden(of);
  const std::string target = path("orchard");
  ASSERT_EQ(objdb_create_file(target.c_str()), 1);
  ASSERT_EQ(objdb_create_object(target.c_str(), "apple", ""), 1);
  ASSERT_EQ(objdb_add_text(target.c_str(), "apple", "colour", "green"), 1);
  ASSERT_EQ(objdb_delete_object(target.c_str(), "apple"), 1);  // a deletion: its close would rebuild

  EXPECT_EQ(objdb_copy_file(of.c_str(), target.c_str()), 1);
  EXPECT_EQ(objdb_file_is_open(of.c_str()), 0);
  EXPECT_EQ(objdb_file_is_open(target.c_str()), 0);
  // The library end closes nothing of the target over the copied files.
  ASSERT_EQ(objdb_end(), 1);
  ASSERT_EQ(objdb_start(), 1);
  for (int i = 1; i <= 5; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(read_file(part(target, "d0", i)), read_file(part(of, "d0", i)));
  }
  expect_garden(target);
}

// A copy is made of all five files or not at all: a source with a part missing gives that
// part's code and writes nothing at the target.
TEST_F(MaintenanceCalls, CopyOfASourceWithAPartMissingWritesNothing) {
  make_garden(of);
  ASSERT_EQ(objdb_close_file(of.c_str()), 1);
  const std::string whole = path("whole");
  EXPECT_EQ(objdb_copy_file(of.c_str(), whole.c_str()), 1);
  for (int i = 1; i <= 5; ++i) EXPECT_EQ(read_file(part(whole, "d0", i)), read_file(part(of, "d0", i)));
  ASSERT_EQ(std::remove(part(of, "d0", 2).c_str()), 0);
  const std::string target = path("fresh");
  EXPECT_EQ(objdb_copy_file(of.c_str(), target.c_str()), 0);
  EXPECT_EQ(objdb_result(), OBJ_R_FILE_D02);
  for (int i = 1; i <= 5; ++i) {
    EXPECT_FALSE(path_exists(part(target, "d0", i))) << i;
    EXPECT_FALSE(path_exists(part(target, "d0", i) + ".copy")) << i;
  }
}

TEST_F(MaintenanceCalls, DeleteOfAnOpenObjectFileLeavesNoFileBehind) {
  make_garden(of);
  ASSERT_EQ(objdb_delete_object(of.c_str(), "tulip"), 1);  // a deletion: its close would rebuild
  EXPECT_EQ(objdb_delete_file(of.c_str()), 0);
  EXPECT_EQ(objdb_file_is_open(of.c_str()), 0);
  ASSERT_EQ(objdb_end(), 1);  // nothing left open to write the files again
  ASSERT_EQ(objdb_start(), 1);
  for (int i = 1; i <= 5; ++i) EXPECT_FALSE(path_exists(part(of, "d0", i))) << i;
  // Nothing left to remove: the ".d05" outcome is a failure.
  EXPECT_NE(objdb_delete_file(of.c_str()), 0);
}

TEST_F(MaintenanceCalls, DeleteTriesEveryFile) {
  make_garden(of);
  ASSERT_EQ(objdb_close_file(of.c_str()), 1);
  ASSERT_EQ(std::remove(part(of, "d0", 3).c_str()), 0);
  EXPECT_EQ(objdb_delete_file(of.c_str()), 0);
  for (int i = 1; i <= 5; ++i) EXPECT_FALSE(path_exists(part(of, "d0", i))) << i;
}

TEST_F(MaintenanceCalls, ReorganiseOfAnOpenObjectFileKeepsOnlyLiveRecords) {
  make_garden(of);
  for (const char* name : {"aster", "daisy", "poppy"}) {
    ASSERT_EQ(objdb_create_object(of.c_str(), name, ""), 1);
    ASSERT_EQ(objdb_add_text(of.c_str(), name, "colour", "white"), 1);
  }
  ASSERT_EQ(objdb_delete_object(of.c_str(), "aster"), 1);
  ASSERT_EQ(objdb_delete_object(of.c_str(), "poppy"), 1);
  ASSERT_EQ(objdb_add_text(of.c_str(), "daisy", "colour", "pink"), 1);  // rewritten
  ASSERT_EQ(objdb_file_is_open(of.c_str()), 1);

  EXPECT_EQ(objdb_reorganise_file(of.c_str()), 1);
  EXPECT_EQ(objdb_result(), 0);
  EXPECT_EQ(objdb_file_is_open(of.c_str()), 0);
  // The backup holds the state of the close; the reorganisation leaves ".d05" as it was.
  for (int i = 1; i <= 5; ++i) EXPECT_TRUE(path_exists(part(of, "bk", i))) << i;
  EXPECT_EQ(read_file(part(of, "d0", 5)), read_file(part(of, "bk", 5)));
  for (const char* ext : {"b01", "b02", "b03", "b04", "b05", "n01", "n02"}) {
    EXPECT_FALSE(path_exists(of + "." + ext)) << ext;
  }
  auto objects = count_records(part(of, "d0", 1));
  EXPECT_EQ(objects.live, 3);  // rose, tulip, daisy
  EXPECT_EQ(objects.deleted, 0);
  auto attributes = count_records(part(of, "d0", 2));
  EXPECT_EQ(attributes.live, 4);  // rose's two, tulip's and daisy's colour
  EXPECT_EQ(attributes.deleted, 0);

  EXPECT_EQ(read_value(of, "aster", "colour").ok, 0);
  EXPECT_EQ(objdb_result(), OBJ_R_NO_OBJECT);
  EXPECT_EQ(read_value(of, "daisy", "colour").text, "pink");
  expect_garden(of);
}

TEST_F(MaintenanceCalls, ReorganiseOfAnObjectFileWithAMissingPart) {
  make_garden(of);
  ASSERT_EQ(objdb_close_file(of.c_str()), 1);
  const std::string objects_before = read_file(part(of, "d0", 1));
  ASSERT_EQ(std::remove(part(of, "d0", 4).c_str()), 0);
  EXPECT_EQ(objdb_reorganise_file(of.c_str()), 0);
  EXPECT_EQ(objdb_result(), OBJ_R_FILE_D04);
  EXPECT_EQ(read_file(part(of, "d0", 1)), objects_before);
}

TEST_F(MaintenanceCalls, ASourceWhoseCloseFailsIsNotCopied) {
  // A deletion makes the close rebuild ".d01"; with ".d01" gone from the disk that fails (46).
  const std::string target = path("target");
  make_garden(target);
  ASSERT_EQ(objdb_close_file(target.c_str()), 1);
  const std::string target_attributes = read_file(part(target, "d0", 2));
  const struct {
    const char* call;
    int (*run)(const std::string& base, const std::string& target);
  } calls[] = {
      {"backup",
       [](const std::string& base, const std::string&) { return objdb_backup_file(base.c_str()); }},
      {"copy",
       [](const std::string& base, const std::string& to) {
         return objdb_copy_file(base.c_str(), to.c_str());
       }},
      {"reorganise",
       [](const std::string& base, const std::string&) { return objdb_reorganise_file(base.c_str()); }},
  };
  for (const auto& c : calls) {
    SCOPED_TRACE(c.call);
    const std::string base = of + "-" + c.call;
    make_garden(base);
    ASSERT_EQ(objdb_delete_object(base.c_str(), "tulip"), 1);
    ASSERT_EQ(std::remove(part(base, "d0", 1).c_str()), 0);
    EXPECT_EQ(c.run(base, target), 0);
    EXPECT_EQ(objdb_result(), OBJ_R_REBUILD_D01);
    EXPECT_EQ(objdb_file_is_open(base.c_str()), 0);
    for (int i = 1; i <= 5; ++i) EXPECT_FALSE(path_exists(part(base, "bk", i))) << i;
    EXPECT_FALSE(path_exists(base + ".b01"));
    EXPECT_EQ(read_file(part(target, "d0", 2)), target_attributes);
  }
}

TEST_F(MaintenanceCalls, NamesThatDoNotFitTouchNoFile) {
  const std::string name = path(std::string(507 - path("").size() + 1, 'n'));
  ASSERT_EQ(name.size(), 508u);
  make_garden(of);
  EXPECT_EQ(objdb_backup_file(name.c_str()), 0);
  EXPECT_EQ(objdb_result(), OBJ_R_TOO_LONG);
  EXPECT_EQ(objdb_copy_file(of.c_str(), name.c_str()), 0);
  EXPECT_EQ(objdb_result(), OBJ_R_TOO_LONG);
  EXPECT_EQ(objdb_copy_file(name.c_str(), of.c_str()), 0);
  EXPECT_EQ(objdb_result(), OBJ_R_TOO_LONG);
  EXPECT_NE(objdb_delete_file(name.c_str()), 0);
  EXPECT_EQ(objdb_result(), OBJ_R_TOO_LONG);
  EXPECT_EQ(objdb_reorganise_file(name.c_str()), 0);
  EXPECT_EQ(objdb_result(), OBJ_R_TOO_LONG);
  // The source of the refused copy was not even closed.
  EXPECT_EQ(objdb_file_is_open(of.c_str()), 1);
  EXPECT_FALSE(path_exists(part(name, "d0", 1)));
}

TEST_F(MaintenanceCalls, BeforeLibraryStartNoFileIsTouched) {
  make_garden(of);
  ASSERT_EQ(objdb_close_file(of.c_str()), 1);
  const std::string copy = path("copy");
  ASSERT_EQ(objdb_end(), 1);
  EXPECT_EQ(objdb_backup_file(of.c_str()), 0);
  EXPECT_EQ(objdb_copy_file(of.c_str(), copy.c_str()), 0);
  EXPECT_NE(objdb_delete_file(of.c_str()), 0);
  EXPECT_EQ(objdb_reorganise_file(of.c_str()), 0);
  for (int i = 1; i <= 5; ++i) {
    EXPECT_TRUE(path_exists(part(of, "d0", i))) << i;
    EXPECT_FALSE(path_exists(part(of, "bk", i))) << i;
    EXPECT_FALSE(path_exists(part(copy, "d0", i))) << i;
  }
  ASSERT_EQ(objdb_start(), 1);
}

}  // namespace
