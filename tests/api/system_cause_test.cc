// The system's reason for a failed file call: a full disk, a missing directory and a directory
// without write permission each fail a call whose reason names what the system said; a call that
// succeeds afterwards reports no reason.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>

#include "api/api_fixture.h"
#include "engine/data/rec_file_io.h"
#include "objdb/objdb_cause.h"
#include "objdb/objdb_calls.h"

namespace {

struct SystemCauseTest : ApiFixture {
  void TearDown() override {
    rec_io_clear_faults();
    ::chmod(dir.c_str(), 0755);
    ApiFixture::TearDown();
  }
};

struct cause_case {
  const char* what;
  bool needs_non_root;  // root ignores permission bits
  int error;
  // Prepares the scene in dir and makes the call that must fail; returns the call's result.
  std::function<int(SystemCauseTest*)> failing_call;
};

const cause_case cases[] = {
    {"full disk while writing an object", false, ENOSPC,
     [](SystemCauseTest* t) {
       std::string of = t->path("of");
       if (objdb_create_file(of.c_str()) != 1) return -1;
       rec_io_fail_nth(REC_IO_OP_WRITE, 1, REC_IO_FAULT_SHORT);
       int ok = objdb_create_object(of.c_str(), "o1", "1");
       rec_io_clear_faults();
       return ok;
     }},
    {"object file in a missing directory", false, ENOENT,
     [](SystemCauseTest* t) { return objdb_create_file(t->path("missing/of").c_str()); }},
    {"object file in a directory without write permission", true, EACCES,
     [](SystemCauseTest* t) {
       if (::chmod(t->dir.c_str(), 0555) != 0) return -1;
       return objdb_create_file(t->path("of").c_str());
     }},
};

TEST_F(SystemCauseTest, FailedCallNamesTheSystemsReasonUntilACallSucceeds) {
  for (const cause_case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.needs_non_root && ::geteuid() == 0) continue;  // root may write anywhere
    ASSERT_EQ(std::system(("rm -rf '" + dir + "'/* && chmod 755 '" + dir + "'").c_str()), 0);
    ASSERT_EQ(c.failing_call(this), 0);
    EXPECT_NE(objdb_result(), 0);
    EXPECT_EQ(objdb_last_system_error(), c.error);
    EXPECT_STREQ(objdb_last_system_error_text(), std::strerror(c.error));
    ::chmod(dir.c_str(), 0755);
    // A call that succeeds leaves no reason behind.
    std::string good = path("good");
    ASSERT_EQ(objdb_create_file(good.c_str()), 1);
    ASSERT_EQ(objdb_create_object(good.c_str(), "fresh", "1"), 1);
    EXPECT_EQ(objdb_last_system_error(), 0);
    EXPECT_STREQ(objdb_last_system_error_text(), "");
    objdb_close_file(good.c_str());
  }
}

// A call that fails for a reason of its own (an object that exists already) after a call that
// failed on the disk does not carry the disk's reason.
TEST_F(SystemCauseTest, LaterFailureWithoutSystemReasonReportsNone) {
  std::string of = path("of");
  ASSERT_EQ(objdb_create_file(of.c_str()), 1);
  ASSERT_EQ(objdb_create_object(of.c_str(), "o1", "1"), 1);
  rec_io_fail_nth(REC_IO_OP_WRITE, 1, REC_IO_FAULT_SHORT);
  ASSERT_EQ(objdb_create_object(of.c_str(), "o2", "1"), 0);
  ASSERT_EQ(objdb_last_system_error(), ENOSPC);
  rec_io_clear_faults();
  ASSERT_EQ(objdb_create_object(of.c_str(), "o1", "1"), 0);
  EXPECT_EQ(objdb_result(), OBJDB_OBJECT_EXISTS);
  EXPECT_EQ(objdb_last_system_error(), 0);
  EXPECT_STREQ(objdb_last_system_error_text(), "");
}

}  // namespace
