// Full disks and failing writes during an import into a new object file, whose records are held
// in memory and written in large writes: the file layer fails (or shortens) its n-th write for
// every n up to the last write the import makes without faults, so that every record write, every
// held run sent out (by a full run, every 256 lines, at the end) and every index and header write
// meets the fault once. Each fault must fail the import with the code of a failed write; once the
// faults end, the object file it left (if any) checks clean (after its repair) and holds the
// first objects of the text, each whole but perhaps the last.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/data/rec_file_io.h"
#include "objdb/objdb_calls.h"
#include "objdb/objdb_check.h"
#include "support/object_files.h"
#include "support/object_names.h"
#include "support/test_files.h"
#include "text/text_fixture.h"

namespace {

constexpr int OBJECTS = 150;  // about 900 lines: the held runs go out at 256, 512 and 768 too

std::string name_of(int i) { return "obj-" + std::to_string((i * 37) % 1000) + "-" + std::to_string(i); }

std::string fault_text() {
  std::string t;
  for (int i = 0; i < OBJECTS; ++i) {
    t += "Object: " + name_of(i) + "\n  Type : kind-" + std::to_string(i % 3) + "\n";
    t += "  size : " + std::to_string(i) + "\n  note : " + std::string(size_t(i % 50), 'x') +
         "\n  weight : " + std::to_string(i * 2) + "\n";
  }
  return t;
}

std::vector<std::string> names_present(const std::string& objfile) {
  return object_names(objfile, OBJECTS * 32 + 1024);
}

// The codes a failed write gives (obj_codes.h): creating a file (21-25), writing an object or
// attribute record (9, 5), rewriting an object for its type line (4), writing the header (17),
// closing a file after a failed write (18-20), building an index file (43-47).
bool is_write_failure_code(int code) {
  static const int codes[] = {4, 5, 9, 17, 18, 19, 20, 21, 22, 23, 24, 25, 43, 44, 45, 46, 47};
  for (int c : codes)
    if (code == c) return true;
  return false;
}

struct ImportWriteFault : TextFixture, ::testing::WithParamInterface<int> {
  void remove_object_file() const { ::remove_object_file(objfile); }
  int parts_present() const {
    int present = 0;
    for (int part = 1; part <= 5; ++part)
      present += path_exists(objfile + ".d0" + std::to_string(part)) ? 1 : 0;
    return present;
  }
};

TEST_P(ImportWriteFault, EveryFailedWriteFailsTheImportAndLeavesAPrefixThatChecksClean) {
  const std::string text_content = fault_text();
  // The writes of the import without faults: every one of them is a fault point.
  remove_object_file();
  const int64_t before = rec_io_call_count(REC_IO_OP_WRITE);
  ASSERT_EQ(import_new(text_content), 1);
  const int64_t writes = rec_io_call_count(REC_IO_OP_WRITE) - before;
  ASSERT_EQ(int(names_present(objfile).size()), OBJECTS);
  ASSERT_EQ(objdb_close_file(objfile.c_str()), 1);
  ASSERT_GT(writes, 20);

  const int mode = GetParam();
  int nothing_left = 0;
  bool something_left = false;
  for (int64_t n = 1; n <= writes; ++n) {
    SCOPED_TRACE(std::string(mode == REC_IO_FAULT_FAIL ? "failing" : "short") + " write " +
                 std::to_string(n) + " of " + std::to_string(writes));
    remove_object_file();
    write_file(text, text_content);
    const int64_t from = rec_io_call_count(REC_IO_OP_WRITE);
    rec_io_fail_nth(REC_IO_OP_WRITE, int(n), mode);
    const int imported = objdb_import_new(objfile.c_str(), text.c_str());
    const int code = objdb_result();
    const int64_t made = rec_io_call_count(REC_IO_OP_WRITE) - from;
    rec_io_clear_faults();
    // Up to the n-th write the import goes as without the fault, so it meets it.
    ASSERT_GE(made, n);
    EXPECT_EQ(imported, 0) << "the import succeeded over a failed write";
    EXPECT_TRUE(is_write_failure_code(code)) << "code " << code;
    objdb_close_file(objfile.c_str());
    if (parts_present() == 0) {
      // The create itself failed and took back what it had made: only its own writes, which
      // come first, leave nothing.
      EXPECT_FALSE(something_left) << "nothing left after a later write";
      ++nothing_left;
      continue;
    }
    something_left = true;
    // What the import left is an object file: it opens (repaired when the import's kill mark
    // is on it), checks clean and holds the first objects of the text.
    EXPECT_EQ(parts_present(), 5);
    objdb_check_summary summary{};
    EXPECT_EQ(objdb_check_file(objfile.c_str(), nullptr, nullptr, nullptr, &summary), 0)
        << "import code " << code;
    EXPECT_EQ(summary.problems, 0) << "import code " << code;
    // Records reach the files in the order of the text, objects before their attributes: the
    // objects there are the first of the text, and their attributes the text's first ones, so
    // that past the first object lacking one none has any.
    const std::vector<std::string> present = names_present(objfile);
    bool cut = false;
    for (size_t i = 0; i < present.size(); ++i) {
      ASSERT_EQ(present[i], name_of(int(i)));
      double size = -1, weight = -1;
      const bool has_size =
          objdb_get_number(objfile.c_str(), present[i].c_str(), "size", &size, "") == 1;
      const bool has_weight =
          objdb_get_number(objfile.c_str(), present[i].c_str(), "weight", &weight, "") == 1;
      if (has_size) {
        EXPECT_EQ(size, double(i)) << present[i];
      }
      if (has_weight) {
        EXPECT_EQ(weight, double(i) * 2) << present[i];
      }
      EXPECT_FALSE(cut && (has_size || has_weight)) << present[i] << " after a cut";
      EXPECT_FALSE(has_weight && !has_size) << present[i];
      if (!has_weight) cut = true;
    }
    EXPECT_EQ(objdb_close_file(objfile.c_str()), 1);
  }
  EXPECT_GT(nothing_left, 0);
  RecordProperty("left_nothing", nothing_left);
}

INSTANTIATE_TEST_SUITE_P(Modes, ImportWriteFault,
                         ::testing::Values(REC_IO_FAULT_FAIL, REC_IO_FAULT_SHORT),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return std::string(info.param == REC_IO_FAULT_FAIL ? "Failing" : "Short");
                         });

}  // namespace
