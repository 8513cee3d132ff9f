// A wrong scrambling key: an object file written with one key and opened with another is
// refused at open (53) by every call that would read, write, repair or copy it, and not one of
// its files changes; with the right key everything is there again. An object file without
// records has nothing to tell by and opens.
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "api/api_fixture.h"
#include "objdb/objdb_check.h"
#include "objdb/rec_data.h"
#include "objstore/obj_codes.h"
#include "objdb/objdb_calls.h"
#include "support/child_process.h"

namespace {

constexpr char WRONG_KEY[] = "00112233445566778899AABBCCDDEEFF";

struct ScrambleKey : ApiFixture {
  std::string of;
  void SetUp() override {
    ApiFixture::SetUp();
    of = path("keyed");
    ASSERT_EQ(objdb_create_file(of.c_str()), 1);
    for (const char* name : {"alpha", "beta"}) {
      ASSERT_EQ(objdb_create_object(of.c_str(), name, ""), 1);
      ASSERT_EQ(objdb_add_text(of.c_str(), name, "colour", "green"), 1);
    }
    ASSERT_EQ(objdb_close_file(of.c_str()), 1);
  }
  void TearDown() override {
    ::unsetenv("OBJDB_SCRAMBLE_KEY");
    ApiFixture::TearDown();
  }
  std::vector<std::string> files() const {
    std::vector<std::string> all;
    for (const char* ext : {".d01", ".d02", ".d03", ".d04", ".d05", ".open"})
      all.push_back(path_exists(of + ext) ? read_file(of + ext) : "(none)");
    return all;
  }
};

TEST_F(ScrambleKey, AWrongKeyIsRefusedAndNothingIsWritten) {
  // A writer that ended without closing: the repair that an open would run must not run either.
  ASSERT_EQ(run_in_child([&] {
              return objdb_start() == 1 && objdb_create_object(of.c_str(), "gamma", "") == 1;
            }),
            1);
  ASSERT_TRUE(path_exists(of + ".open"));
  const std::vector<std::string> before = files();

  ASSERT_EQ(::setenv("OBJDB_SCRAMBLE_KEY", WRONG_KEY, 1), 0);
  ASSERT_EQ(objdb_start(), 1);
  struct refused_case {
    const char* what;
    int (*call)(const std::string& of);
    int failed;
  };
  const refused_case cases[] = {
      {"open for writing", [](const std::string& o) { return objdb_open_file(o.c_str()); }, 0},
      {"open read-only", [](const std::string& o) { return objdb_open_file_read_only(o.c_str()); }, 0},
      {"new object", [](const std::string& o) { return objdb_create_object(o.c_str(), "delta", ""); }, 0},
      {"set a value", [](const std::string& o) {
         return objdb_add_text(o.c_str(), "alpha", "colour", "red"); }, 0},
      {"list objects", [](const std::string& o) {
         char out[256];
         return objdb_object_names(o.c_str(), out, sizeof out); }, 0},
      {"backup", [](const std::string& o) { return objdb_backup_file(o.c_str()); }, 0},
      {"reorganise", [](const std::string& o) { return objdb_reorganise_file(o.c_str()); }, 0},
      {"import", [](const std::string& o) {
         const std::string text = o + ".txt";
         std::ofstream(text) << "Object: delta\n";
         return objdb_import(o.c_str(), text.c_str()); }, 0},
  };
  for (const refused_case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.call(of), c.failed);
    EXPECT_EQ(objdb_result(), OBJ_R_WRONG_KEY);
    EXPECT_EQ(files(), before);
  }
  objdb_check_summary summary;
  EXPECT_EQ(objdb_check_file(of.c_str(), nullptr, nullptr, nullptr, &summary), OBJ_R_WRONG_KEY);
  EXPECT_EQ(files(), before);
  // An object file without records cannot tell the key: it is used as it is.
  const std::string empty = path("empty");
  ASSERT_EQ(objdb_create_file(empty.c_str()), 1);
  ASSERT_EQ(objdb_close_file(empty.c_str()), 1);
  EXPECT_EQ(objdb_open_file(empty.c_str()), 1);

  ::unsetenv("OBJDB_SCRAMBLE_KEY");
  ASSERT_EQ(objdb_start(), 1);
  char names[256] = "";
  ASSERT_EQ(objdb_object_names(of.c_str(), names, sizeof names), 1);
  EXPECT_EQ(std::string(names), "alpha\nbeta\ngamma");
  EXPECT_EQ(read_value(of, "beta", "colour").text, "green");
}

}  // namespace
