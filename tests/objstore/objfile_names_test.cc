// The names formed beside an object file: each kind's exact name, and the refusals that leave
// the output empty instead of a name cut short.
#include "objstore/objfile_names.h"

#include <gtest/gtest.h>

#include <cstring>

#include "objstore/obj_codes.h"

namespace {

// One row of the table: a kind and a part number, and the whole name that they must form beside
// the base "dir/db".
struct name_case {
  objfile_name_kind kind;
  int part;
  const char* expected;
};

TEST(ObjfileNames, EachKindFormsItsName) {
  // Part numbers are padded to two digits after "d", "b" and "n", but stand as one digit after
  // "bk" and "__tmp": part 5 gives "db.d05", snapshot 5 gives "db.__tmp5". Kinds whose name has no
  // number are called with part 0.
  const name_case cases[] = {
      {OBJFILE_NAME_PART, 1, "dir/db.d01"},
      {OBJFILE_NAME_PART, 5, "dir/db.d05"},
      {OBJFILE_NAME_WORK, 3, "dir/db.work.d03"},
      {OBJFILE_NAME_WORK_READY, 0, "dir/db.work.ready"},
      {OBJFILE_NAME_WRITER_MARK, 0, "dir/db.open"},
      {OBJFILE_NAME_SNAPSHOT, 0, "dir/db.__tmp0"},
      {OBJFILE_NAME_SNAPSHOT, 5, "dir/db.__tmp5"},
      {OBJFILE_NAME_COPY, 0, "dir/db.copy"},
      {OBJFILE_NAME_BACKUP, 2, "dir/db.bk2"},
      {OBJFILE_NAME_SOURCE_COPY, 1, "dir/db.b01"},
      {OBJFILE_NAME_SOURCE_COPY, 5, "dir/db.b05"},
      {OBJFILE_NAME_FRESH, 2, "dir/db.n02"},
      {OBJFILE_NAME_CONVERT_MARK, 0, "dir/db.bcv"},
  };
  for (const name_case& c : cases) {
    char out[64];
    EXPECT_EQ(objfile_name(out, sizeof out, "dir/db", c.kind, c.part), 0) << c.expected;
    EXPECT_STREQ(out, c.expected);
  }
}

struct refusal_case {
  const char* base;
  // The size told to objfile_name; the real buffer has 64 bytes in each row.
  size_t size;
  objfile_name_kind kind;
  int part;
  const char* what;
};

TEST(ObjfileNames, RefusesWhatDoesNotFitAndLeavesOutEmpty) {
  // sizeof "db.d01" is 7 with its terminator, so 7 - 1 offers room for the six characters alone.
  // The rows with size 64 have room enough and are refused for their part number or their null
  // base.
  const refusal_case cases[] = {
      {"db", sizeof "db.d01" - 1, OBJFILE_NAME_PART, 1, "no room for the terminator"},
      {"db", sizeof "db.work.ready" - 1, OBJFILE_NAME_WORK_READY, 0, "no room for the terminator"},
      {"db", 3, OBJFILE_NAME_BACKUP, 1, "room for the base alone"},
      {"db", 64, OBJFILE_NAME_PART, 0, "part 0 of the parts"},
      {"db", 64, OBJFILE_NAME_PART, 6, "part 6 of the parts"},
      {"db", 64, OBJFILE_NAME_WORK, 0, "work part 0"},
      {"db", 64, OBJFILE_NAME_SNAPSHOT, -1, "a negative snapshot digit"},
      {"db", 64, OBJFILE_NAME_BACKUP, 6, "backup 6"},
      {"db", 64, OBJFILE_NAME_SOURCE_COPY, 6, "source copy 6"},
      {"db", 64, OBJFILE_NAME_FRESH, 3, "fresh data file 3"},
      {nullptr, 64, OBJFILE_NAME_PART, 1, "no base"},
  };
  for (const refusal_case& c : cases) {
    char out[64];
    // Filled with 'z' so that the empty string checked below can only come from a terminator that
    // objfile_name wrote.
    std::memset(out, 'z', sizeof out);
    EXPECT_EQ(objfile_name(out, c.size, c.base, c.kind, c.part), OBJ_R_TOO_LONG) << c.what;
    EXPECT_STREQ(out, "") << c.what;
  }
}

TEST(ObjfileNames, ExactFitIsFormed) {
  // Seven bytes, one more than the first refusal row offers for the same name.
  char out[sizeof "db.d01"];
  EXPECT_EQ(objfile_name(out, sizeof out, "db", OBJFILE_NAME_PART, 1), 0);
  EXPECT_STREQ(out, "db.d01");
}

}  // namespace
