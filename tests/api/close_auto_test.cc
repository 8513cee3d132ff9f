// objdb_close_auto: an object file closes without compaction until the deleted records of a
// data file pass a quarter of its records, whoever deleted them; then the close compacts it.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "api/api_fixture.h"
#include "objdb/objdb_close.h"
#include "objdb/objdb_calls.h"

namespace {

struct share_case {
  int records;
  int deleted;
  int due;
  const char* why;
};

TEST(CompactionShare, DueOnlyAboveAQuarter) {
  const share_case cases[] = {
      {0, 0, 0, "an empty data file"},
      {100, 0, 0, "nothing deleted"},
      {100, 25, 0, "exactly a quarter is not more than a quarter"},
      {100, 26, 1, "more than a quarter"},
      {3, 1, 1, "a third of a small file"},
      {2000000000, 500000001, 1, "large counts do not overflow"},
      {2000000000, 500000000, 0, "large counts, exactly a quarter"},
  };
  for (const share_case& c : cases)
    EXPECT_EQ(objdb_compaction_due(c.records, c.deleted), c.due) << c.why;
}

struct CloseAuto : ApiFixture {
  std::string objfile;
  void SetUp() override {
    ApiFixture::SetUp();
    objfile = path("obj");
    ASSERT_EQ(objdb_create_file(objfile.c_str()), 1);
    for (int i = 0; i < 8; ++i) {
      const std::string name = "o" + std::to_string(i);
      ASSERT_EQ(objdb_create_object(objfile.c_str(), name.c_str(), ""), 1);
      ASSERT_EQ(objdb_set_number(objfile.c_str(), name.c_str(), "n", i), 1);
    }
    ASSERT_EQ(objdb_close_auto(objfile.c_str()), 1);
  }
  long d02_size() const { return long(file_size(objfile + ".d02")); }
  // Rewrites the attribute of object o0 in a session of its own, closed by objdb_close_auto.
  void rewrite(int value) {
    ASSERT_EQ(objdb_open_file(objfile.c_str()), 1);
    ASSERT_EQ(objdb_set_number(objfile.c_str(), "o0", "n", value), 1);
    ASSERT_EQ(objdb_close_auto(objfile.c_str()), 1) << objdb_result();
  }
};

TEST_F(CloseAuto, CompactsOnceTheDeletedRecordsPassAQuarter) {
  // 8 attribute records: rewrites 1 and 2 leave 1/9 and 2/10 deleted, rewrite 3 makes 3/11
  // (more than a quarter), and the close compacts the file back to 8 live records.
  const long base = d02_size();
  rewrite(100);
  const long one = d02_size();
  EXPECT_GT(one, base);
  rewrite(101);
  EXPECT_GT(d02_size(), one);
  rewrite(102);
  EXPECT_EQ(d02_size(), base);
  EXPECT_EQ(read_value(objfile, "o0", "n").number, 102);
  EXPECT_EQ(objdb_close_auto(path("never-opened").c_str()), 1);  // not open: nothing to do
}

}  // namespace
