// Reads with region locking on while another process writes: a child rewrites the numbers of
// objects that always exist, and creates and deletes other objects, while this process reads
// the numbers over and over. A read that meets the writer's change reads again, so that not one
// of the reads of an attribute that is always there says "missing" (3): each gives the value or,
// if the writer kept the file busy past the retries, the busy code, never 3; and each value is
// one the writer wrote, never older than one read before it. And a reader whose
// calls each run under one hold sees, call by call, what the writer changed in between: nothing
// it read under an earlier hold is taken for current.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "api/api_fixture.h"
#include "objstore/obj_codes.h"
#include "objdb/objdb_calls.h"

namespace {

constexpr int STEADY_OBJECTS = 8;
constexpr int READS = 12000;

struct LockingReads : ApiFixture {
  // A new object file at of with objects <prefix>0 ... <prefix><count - 1>, each with n = its
  // number, closed and the library ended, for the processes of a test to share.
  static void make_numbered_objects(const std::string& of, const std::string& prefix, int count) {
    ASSERT_EQ(objdb_create_file(of.c_str()), 1);
    for (int i = 0; i < count; ++i) {
      const std::string name = prefix + std::to_string(i);
      ASSERT_EQ(objdb_create_object(of.c_str(), name.c_str(), ""), 1);
      ASSERT_EQ(objdb_set_number(of.c_str(), name.c_str(), "n", i), 1);
    }
    ASSERT_EQ(objdb_close_file_compacting(of.c_str()), 1);
    objdb_end();
  }
};

TEST_F(LockingReads, PresentValuesAreNeverReportedMissing) {
  const std::string of = path("shared");
  ASSERT_NO_FATAL_FAILURE(make_numbered_objects(of, "steady", STEADY_OBJECTS));

  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  pid_t writer = ::fork();
  ASSERT_GE(writer, 0);
  if (writer == 0) {
    ::alarm(120);  // never outlives the test, whatever happens to it
    ::close(ready[0]);
    if (objdb_start_shared() != 1 || objdb_open_file(of.c_str()) != 1) ::_exit(2);
    char go = 'y';
    if (::write(ready[1], &go, 1) != 1) ::_exit(2);
    for (int round = 0;; ++round) {
      for (int i = 0; i < STEADY_OBJECTS; ++i) {
        const std::string name = "steady" + std::to_string(i);
        objdb_set_number(of.c_str(), name.c_str(), "n", i + 1000.0 * round);
      }
      const std::string passing = "passing" + std::to_string(round);
      objdb_create_object(of.c_str(), passing.c_str(), "");
      objdb_set_number(of.c_str(), passing.c_str(), "n", round);
      if (round % 3 == 2) objdb_delete_object(of.c_str(), ("passing" + std::to_string(round - 2)).c_str());
    }
  }
  ::close(ready[1]);
  char go = 'n';
  ASSERT_EQ(::read(ready[0], &go, 1), 1);
  ::close(ready[0]);
  ASSERT_EQ(go, 'y');

  // The writer ends with the test, whatever the test's outcome.
  struct end_writer {
    pid_t pid;
    ~end_writer() {
      ::kill(pid, SIGKILL);
      int status = 0;
      ::waitpid(pid, &status, 0);
    }
  } ender{writer};
  ASSERT_EQ(objdb_start_shared(), 1);
  ASSERT_EQ(objdb_open_file_read_only(of.c_str()), 1) << objdb_result() << " " << objdb_engine_result();
  int found = 0, missing = 0, busy = 0, other = 0, wrong = 0;
  int other_code = 0;
  int missing_code = 0, missing_engine_code = 0;  // of the last false "missing"
  std::string first_wrong;
  // The writer sets steady<i> to i + 1000 * round, the objects in order, round after round. A
  // read of steady<i> that gives round r shows that steady0 ... steady<i> hold round r or later
  // and the rest round r - 1 or later: later reads must not give less (a value from an older
  // state of the file, such as one a cache kept). Before any change a value is round 0, as
  // written before the writer started.
  std::vector<int64_t> least_round(STEADY_OBJECTS, 0);
  int64_t last_round = 0;
  for (int k = 0; k < READS; ++k) {
    const int i = k % STEADY_OBJECTS;
    const std::string name = "steady" + std::to_string(i);
    double number = -1;
    if (objdb_get_number(of.c_str(), name.c_str(), "n", &number, "") == 1) {
      ++found;
      const int64_t round = static_cast<int64_t>(number) / 1000;
      const bool exact = number == static_cast<double>(i + 1000 * round) && round >= 0;
      if (!exact || round < least_round[size_t(i)]) {
        if (wrong++ == 0)
          first_wrong = name + " read " + std::to_string(number) + " at read " +
                        std::to_string(k) + ", round " +
                        std::to_string(least_round[size_t(i)]) + " or later expected";
        continue;
      }
      for (int j = 0; j < STEADY_OBJECTS; ++j) {
        const int64_t least = j <= i ? round : round - 1;
        least_round[size_t(j)] = std::max(least_round[size_t(j)], least);
      }
      last_round = std::max(last_round, round);
      continue;
    }
    const int code = objdb_result();
    if (code == OBJ_R_NO_ATTRIBUTE || code == OBJ_R_NO_OBJECT) {
      ++missing;
      missing_engine_code = objdb_engine_result();
      missing_code = code;
    } else if (code == OBJ_R_BUSY) {
      ++busy;
    } else {
      ++other;
      other_code = code;
    }
  }
  EXPECT_EQ(missing, 0) << found << " found, " << busy << " busy; the last missing: result "
                        << missing_code << ", engine code " << missing_engine_code;
  EXPECT_EQ(other, 0) << "code " << other_code;
  EXPECT_GT(found, 0);
  EXPECT_EQ(wrong, 0) << first_wrong;
  // The reads went on while the writer wrote: they saw its later rounds, not only the first state.
  EXPECT_GT(last_round, 0);
  RecordProperty("busy", busy);
  RecordProperty("rounds_seen", static_cast<int>(last_round));
}

// The reader reads every value, then the writer (in another process, between two of the
// reader's calls) changes them all and adds enough objects to split the name index's nodes and
// grow new roots; the reader's next reads give the new values and find the new objects.
TEST_F(LockingReads, EachCallSeesWhatTheWriterChangedSinceTheLastOne) {
  constexpr int OBJECTS = 8;
  constexpr int ADDED = 600;
  const std::string of = path("stepwise");
  ASSERT_NO_FATAL_FAILURE(make_numbered_objects(of, "o", OBJECTS));
  ASSERT_EQ(objdb_start_shared(), 1);
  ASSERT_EQ(objdb_open_file_read_only(of.c_str()), 1);

  int go[2], done[2];
  ASSERT_EQ(::pipe(go), 0);
  ASSERT_EQ(::pipe(done), 0);
  pid_t writer = ::fork();
  ASSERT_GE(writer, 0);
  if (writer == 0) {
    ::alarm(120);
    char byte = 0;
    for (int round = 1; round <= 2; ++round) {
      if (::read(go[0], &byte, 1) != 1) ::_exit(2);
      if (round == 1 && (objdb_start_shared() != 1 || objdb_open_file(of.c_str()) != 1)) ::_exit(3);
      byte = 'y';
      for (int i = 0; i < OBJECTS; ++i) {
        const std::string name = "o" + std::to_string(i);
        if (objdb_set_number(of.c_str(), name.c_str(), "n", i + 1000.0 * round) != 1) byte = 'n';
      }
      for (int i = 0; i < ADDED; ++i) {
        const std::string name = "r" + std::to_string(round) + "-" + std::to_string(i);
        if (objdb_create_object(of.c_str(), name.c_str(), "") != 1 ||
            objdb_set_number(of.c_str(), name.c_str(), "n", i) != 1) {
          byte = 'n';
        }
      }
      if (::write(done[1], &byte, 1) != 1) ::_exit(2);
    }
    objdb_end();
    ::_exit(0);
  }
  for (int round = 0; round <= 2; ++round) {
    SCOPED_TRACE("after round " + std::to_string(round));
    if (round > 0) {
      char byte = 'g';
      ASSERT_EQ(::write(go[1], &byte, 1), 1);
      ASSERT_EQ(::read(done[0], &byte, 1), 1);
      ASSERT_EQ(byte, 'y');
    }
    for (int i = 0; i < OBJECTS; ++i) {
      const std::string name = "o" + std::to_string(i);
      double number = -1;
      ASSERT_EQ(objdb_get_number(of.c_str(), name.c_str(), "n", &number, ""), 1) << name;
      EXPECT_EQ(number, i + 1000.0 * round) << name;
    }
    for (int r = 1; r <= 2; ++r) {
      for (int i = 0; i < ADDED; i += 37) {
        const std::string name = "r" + std::to_string(r) + "-" + std::to_string(i);
        double number = -1;
        EXPECT_EQ(objdb_get_number(of.c_str(), name.c_str(), "n", &number, ""), r <= round ? 1 : 0)
            << name;
        if (r <= round) {
          EXPECT_EQ(number, i) << name;
        }
      }
    }
  }
  int status = 0;
  ::waitpid(writer, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  for (int fd : {go[0], go[1], done[0], done[1]}) ::close(fd);
}

}  // namespace
