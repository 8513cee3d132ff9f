// The modes of the files an object file is made of, under the umask of the process: every file
// (the five parts after create, the close that compacts them, an import into a new and into an
// existing object file, a backup and a reorganisation, and the writer mark while it is open) is
// created 0666 less the umask, never more and never less permissive.
#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

#include "api/api_fixture.h"
#include "objdb/objdb_calls.h"

namespace {

struct FileModes : ApiFixture {
  mode_t kept_umask = 0;
  void SetUp() override {
    ApiFixture::SetUp();
    kept_umask = ::umask(022);
    ::umask(kept_umask);
  }
  void TearDown() override {
    ::umask(kept_umask);
    ApiFixture::TearDown();
  }
  static mode_t mode_of(const std::string& file) {
    struct stat info;
    if (::stat(file.c_str(), &info) != 0) return 07777;
    return info.st_mode & 07777;
  }
  static void expect_parts(const std::string& base, const char* ext, mode_t expected) {
    for (int i = 1; i <= 5; ++i) {
      std::string file = base + "." + ext + std::to_string(i);
      EXPECT_EQ(mode_of(file), expected) << file;
    }
  }
};

TEST_F(FileModes, EveryFileFollowsTheUmask) {
  for (mode_t mask : {mode_t{002}, mode_t{022}, mode_t{077}}) {
    SCOPED_TRACE(mask);
    ::umask(mask);
    const mode_t expected = 0666 & ~mask;
    const std::string base = path("modes" + std::to_string(mask));
    ASSERT_EQ(objdb_create_file(base.c_str()), 1);
    EXPECT_EQ(mode_of(base + ".open"), expected);
    expect_parts(base, "d0", expected);
    for (const char* name : {"a", "b", "c"}) {
      ASSERT_EQ(objdb_create_object(base.c_str(), name, "thing"), 1);
      ASSERT_EQ(objdb_add_text(base.c_str(), name, "colour", "red"), 1);
    }
    ASSERT_EQ(objdb_delete_object(base.c_str(), "b"), 1);  // deleted records: the close compacts
    ASSERT_EQ(objdb_close_file_compacting(base.c_str()), 1);
    expect_parts(base, "d0", expected);
    ASSERT_EQ(objdb_backup_file(base.c_str()), 1);
    expect_parts(base, "bk", expected);
    ASSERT_EQ(objdb_reorganise_file(base.c_str()), 1);
    expect_parts(base, "d0", expected);

    const std::string text = path("modes" + std::to_string(mask) + ".txt");
    std::ofstream(text) << "Object: d\n  type: thing\n  colour: blue\n";
    const std::string imported = base + "i";
    ASSERT_EQ(objdb_import_new(imported.c_str(), text.c_str()), 1);
    expect_parts(imported, "d0", expected);
    ASSERT_EQ(objdb_import(base.c_str(), text.c_str()), 1);
    expect_parts(base, "d0", expected);
  }
}

}  // namespace
