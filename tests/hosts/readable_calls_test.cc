// The readable C names of objdb_calls.h: a C host's round trip, the codes a host meets through
// them, and the version macros against the library's version.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "calls_c_host.h"
#include "hosts_fixture.h"
#include "objdb/objdb_calls.h"

namespace {

// Checks the readable C calls by their two answers: what a call returns and what objdb_result
// reports after it. SetUp starts the library and builds a plant file with one object, pump, whose
// flow is 2.5, and the failure cases lean on exactly that content. TearDown ends the library
// before the base fixture finishes, even after a test that has already ended it.
class ReadableCalls : public HostsTest {
 protected:
  void SetUp() override {
    HostsTest::SetUp();
    of = path("plant");
    ASSERT_EQ(objdb_start(), 1);
    ASSERT_EQ(objdb_create_file(of.c_str()), 1);
    ASSERT_EQ(objdb_create_object(of.c_str(), "pump", ""), 1);
    ASSERT_EQ(objdb_set_number(of.c_str(), "pump", "flow", 2.5), 1);
  }
  void TearDown() override {
    objdb_end();
    HostsTest::TearDown();
  }
  std::string of;
};

TEST_F(ReadableCalls, AHostInCBuildsAndRuns) {
  // Ends the run that SetUp began, so the C host begins with the library not started.
  objdb_end();
  EXPECT_EQ(hosts_c_round_trip(path("c-host").c_str()), 0);
}

TEST_F(ReadableCalls, FailuresGiveTheirResultCodes) {
  const std::string long_name(200, 'n');
  // Most calls return 0 on failure and leave the reason to objdb_result, so the two are listed
  // apart. The simple family differs: its create returns the code, and its read returns the kind
  // while the result stays 0.
  const struct {
    const char* why;
    std::function<int(const char*)> call;
    int returned;
    int result;
  } cases[] = {
      {"an object made twice", [](const char* f) { return objdb_create_object(f, "pump", ""); },
       0, 10},
      {"deleting an object that is not there",
       [](const char* f) { return objdb_delete_object(f, "valve"); }, 0, 1},
      {"deleting an attribute that is not there",
       [](const char* f) { return objdb_delete_attribute(f, "pump", "size"); }, 0, 3},
      {"adding an attribute that is there",
       [](const char* f) { return objdb_add_attribute(f, "pump", "flow"); }, 0, 8},
      {"an object name over 127 bytes",
       [&](const char* f) { return objdb_create_object(f, long_name.c_str(), ""); }, 0, 14},
      {"writing into a file opened read-only",
       [](const char* f) {
         // The answers of the close and the reopening are dropped; the case is judged by the write
         // that follows them.
         objdb_close_file(f);
         objdb_open_file_read_only(f);
         return objdb_set_number(f, "pump", "flow", 3.0);
       },
       0, 36},
      {"opening an object file that does not exist",
       [&](const char*) { return objdb_open_file(path("none").c_str()); }, 0, 21},
      {"the simple family returns the code itself",
       [](const char* f) { return objdb_simple_create_object(f, "pump"); }, 10, 10},
      {"a simple typed read answers with the kind",
       [](const char* f) { return objdb_simple_get(f, "pump", "flow", nullptr, nullptr, 0); },
       OBJDB_AF3_NUMBER, 0},
      {"a call after the library ended",
       [](const char* f) {
         objdb_end();
         return objdb_create_file(f);
       },
       0, 13},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    // Restarting gives every case a fresh library, so a file left open read-only by one case does
    // not carry over to the next.
    objdb_end();
    ASSERT_EQ(objdb_start(), 1);
    EXPECT_EQ(c.call(of.c_str()), c.returned);
    // The result belongs to the latest call, so no other library call may come between the case
    // and this check.
    EXPECT_EQ(objdb_result(), c.result);
    // The caller supplies the buffer; a text such as "ZEL - error 10." takes 16 bytes with its
    // terminator.
    char text[64];
    EXPECT_EQ(std::string(objdb_result_text(text)),
              "ZEL - error " + std::to_string(c.result) + ".");
  }
}

TEST_F(ReadableCalls, TheVersionMacrosAreTheLibrarysVersion) {
  EXPECT_EQ(std::string(objdb_version()), std::to_string(OBJDB_VERSION_MAJOR) + "." +
                                              std::to_string(OBJDB_VERSION_MINOR) + "." +
                                              std::to_string(OBJDB_VERSION_PATCH));
}

}  // namespace
