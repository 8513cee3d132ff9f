// The hosts' call for the names of an object file's files: each kind and number, the refusals
// that leave the output empty, and the header as C.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "objdb/objdb_names.h"
#include "support/c_header_check.h"
#include "support/scratch_dir.h"

namespace {

TEST(FileNames, EachKindAndNumberFormsItsName) {
  struct name_case {
    int kind;
    int number;
    const char* expected;
  };
  // The expected names spell the last number out as 5, so a change to OBJDB_FILE_COUNT needs the
  // second and fourth rows changed with it.
  const name_case cases[] = {
      {OBJDB_FILE_PART, 1, "dir/db.d01"},
      {OBJDB_FILE_PART, OBJDB_FILE_COUNT, "dir/db.d05"},
      {OBJDB_FILE_BACKUP, 1, "dir/db.bk1"},
      {OBJDB_FILE_BACKUP, OBJDB_FILE_COUNT, "dir/db.bk5"},
  };
  for (const name_case& c : cases) {
    char out[64];
    EXPECT_EQ(objdb_file_name(out, sizeof out, "dir/db", c.kind, c.number), 1) << c.expected;
    EXPECT_STREQ(out, c.expected);
  }
}

TEST(FileNames, RefusesWhatItCannotNameAndLeavesOutEmpty) {
  struct refusal_case {
    const char* base;
    size_t size;
    int kind;
    int number;
    const char* what;
  };
  // Each size is at most the 64 bytes of the buffer below. In the first row sizeof counts the
  // terminator, 7 for "db.d01", so 6 bytes hold the characters but not the ending zero.
  const refusal_case cases[] = {
      {"db", sizeof "db.d01" - 1, OBJDB_FILE_PART, 1, "no room for the terminator"},
      {"db", 64, OBJDB_FILE_PART, 0, "number 0"},
      {"db", 64, OBJDB_FILE_BACKUP, OBJDB_FILE_COUNT + 1, "a number past the count"},
      {"db", 64, 2, 1, "an unknown kind"},
      {nullptr, 64, OBJDB_FILE_PART, 1, "no base"},
  };
  for (const refusal_case& c : cases) {
    char out[64];
    // Filled with nonzero bytes so that the empty string expected below can only come from the
    // call writing a terminator at out[0].
    std::memset(out, 'z', sizeof out);
    EXPECT_EQ(objdb_file_name(out, c.size, c.base, c.kind, c.number), 0) << c.what;
    EXPECT_STREQ(out, "") << c.what;
  }
  // With no output buffer there is nothing to inspect, so only the return value is checked.
  EXPECT_EQ(objdb_file_name(nullptr, 64, "db", OBJDB_FILE_PART, 1), 0);
}

TEST(FileNames, HeaderCompilesAsC) {
  scratch_dir scratch("file_names");
  // The snippet includes just this one header, so size_t has to be declared through it.
  expect_compiles_as_c(scratch.str(),
                       "#include \"objdb/objdb_names.h\"\n"
                       "int caller(char* out, size_t size) {\n"
                       "  return objdb_file_name(out, size, \"db\", OBJDB_FILE_BACKUP, 2);\n"
                       "}\n");
}

}  // namespace
