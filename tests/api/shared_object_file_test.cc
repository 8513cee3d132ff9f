// Backup, copy, delete, reorganisation, export and check of object files that another process writes or whose writer
// ended without closing them: a held object file is never read whole, replaced or deleted (48,
// its files untouched), and one left by a killed writer is repaired first, so that its backup
// and copy hold every object the writer had created.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "api/api_fixture.h"
#include "objdb/objdb_check.h"
#include "objstore/obj_codes.h"
#include "objdb/objdb_calls.h"

namespace {

std::vector<std::string> five(const std::string& base, const char* ext = "d0") {
  std::vector<std::string> all;
  for (int i = 1; i <= 5; ++i) all.push_back(read_file(ApiFixture::part(base, ext, i)));
  return all;
}

// A child process that opens base for writing, creates objects w1..wN and then waits (holding
// the object file) until told to end: with end_closing false it ends without closing.
struct writer_process {
  pid_t pid = -1;
  int go = -1;  // write end: a byte lets the child end

  void start(const std::string& base, int objects, bool end_closing) {
    int ready[2], wait_pipe[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(wait_pipe), 0);
    pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::close(ready[0]);
      ::close(wait_pipe[1]);
      char ok = 'y';
      if (objdb_start() != 1 || objdb_open_file(base.c_str()) != 1) ok = 'n';
      for (int i = 1; i <= objects && ok == 'y'; ++i) {
        std::string name = "w" + std::to_string(i);
        if (objdb_create_object(base.c_str(), name.c_str(), "") != 1) ok = 'n';
      }
      if (::write(ready[1], &ok, 1) != 1) ::_exit(2);
      char byte;
      if (::read(wait_pipe[0], &byte, 1) < 0) ::_exit(2);
      if (end_closing) objdb_end();
      ::_exit(0);
    }
    ::close(ready[1]);
    ::close(wait_pipe[0]);
    go = wait_pipe[1];
    char ok = 'n';
    ASSERT_EQ(::read(ready[0], &ok, 1), 1);
    ::close(ready[0]);
    ASSERT_EQ(ok, 'y');
  }
  void finish() {
    if (pid < 0) return;
    char byte = 'x';
    if (::write(go, &byte, 1) != 1) ::kill(pid, SIGKILL);
    ::close(go);
    int status = 0;
    ::waitpid(pid, &status, 0);
    pid = -1;
  }
  ~writer_process() { finish(); }
};

struct SharedObjectFile : ApiFixture {
  std::string of;
  void SetUp() override {
    ApiFixture::SetUp();
    of = path("store");
    ASSERT_EQ(objdb_create_file(of.c_str()), 1);
    for (const char* name : {"a", "b", "c"}) ASSERT_EQ(objdb_create_object(of.c_str(), name, ""), 1);
    ASSERT_EQ(objdb_close_file(of.c_str()), 1);
  }
  // The object names of base, through a fresh open.
  static std::string names_of(const std::string& base) {
    char out[4096] = "";
    objdb_object_names(base.c_str(), out, sizeof out);
    objdb_close_file(base.c_str());
    return out;
  }
};

TEST_F(SharedObjectFile, CallsOnAnObjectFileAnotherProcessWritesAreRefused) {
  const std::string other = path("other");
  ASSERT_EQ(objdb_create_file(other.c_str()), 1);
  ASSERT_EQ(objdb_create_object(other.c_str(), "x", ""), 1);
  ASSERT_EQ(objdb_close_file(other.c_str()), 1);
  const std::vector<std::string> other_files = five(other);

  writer_process writer;
  writer.start(of, 5, true);
  const std::vector<std::string> held = five(of);
  struct refused_case {
    const char* what;
    int (*call)(const std::string& held, const std::string& other);
    int failed;  // what the call returns when it fails
  };
  const refused_case cases[] = {
      {"backup", [](const std::string& h, const std::string&) { return objdb_backup_file(h.c_str()); }, 0},
      {"copy from", [](const std::string& h, const std::string& o) {
         return objdb_copy_file(h.c_str(), o.c_str()); }, 0},
      {"copy onto", [](const std::string& h, const std::string& o) {
         return objdb_copy_file(o.c_str(), h.c_str()); }, 0},
      {"delete", [](const std::string& h, const std::string&) { return objdb_delete_file(h.c_str()); }, -1},
      {"reorganise", [](const std::string& h, const std::string&) { return objdb_reorganise_file(h.c_str()); },
       0},
      {"export", [](const std::string& h, const std::string& o) {
         return objdb_export(h.c_str(), (o + ".txt").c_str(), ""); }, 0},
  };
  for (const refused_case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.call(of, other), c.failed);
    EXPECT_EQ(objdb_result(), OBJ_R_BUSY);
    EXPECT_EQ(five(of), held);
    EXPECT_EQ(five(other), other_files);
    for (int i = 1; i <= 5; ++i) EXPECT_FALSE(path_exists(part(of, "bk", i))) << i;
    EXPECT_FALSE(path_exists(other + ".txt"));
  }
  objdb_check_summary summary;
  EXPECT_EQ(objdb_check_file(of.c_str(), nullptr, nullptr, nullptr, &summary), OBJDB_CHECK_BUSY);
  writer.finish();
  // Once the writer has closed, every call goes through and sees what it wrote.
  EXPECT_EQ(objdb_backup_file(of.c_str()), 1);
  EXPECT_EQ(objdb_copy_file(of.c_str(), other.c_str()), 1);
  EXPECT_EQ(names_of(other), "a\nb\nc\nw1\nw2\nw3\nw4\nw5");
}

TEST_F(SharedObjectFile, AKilledWritersObjectFileIsRepairedBeforeItIsBackedUpOrCopied) {
  struct crashed_case {
    const char* what;
    int (*call)(const std::string& of, const std::string& target);
    const char* ext;  // where the copy is: the target's ".d0i" or the backup's ".bki"
  };
  const crashed_case cases[] = {
      {"backup", [](const std::string& o, const std::string&) { return objdb_backup_file(o.c_str()); },
       "bk"},
      {"copy", [](const std::string& o, const std::string& t) {
         return objdb_copy_file(o.c_str(), t.c_str()); }, "d0"},
  };
  int round = 0;
  for (const crashed_case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string base = path("crashed" + std::to_string(++round));
    ASSERT_EQ(objdb_copy_file(of.c_str(), base.c_str()), 1);
    {
      writer_process writer;
      writer.start(base, 30, false);
      ::kill(writer.pid, SIGKILL);
      int status = 0;
      ::waitpid(writer.pid, &status, 0);
      writer.pid = -1;
    }
    ASSERT_TRUE(path_exists(base + ".open"));
    const std::string target = path("target" + std::to_string(round));
    ASSERT_EQ(c.call(base, target), 1);
    EXPECT_FALSE(path_exists(base + ".open"));
    // The copy opened on its own holds all 33 objects.
    const std::string copy = path("reopened" + std::to_string(round));
    const std::string from = std::string(c.ext) == "bk" ? base : target;
    for (int i = 1; i <= 5; ++i) {
      std::ofstream(part(copy, "d0", i), std::ios::binary) << read_file(part(from, c.ext, i));
    }
    objdb_check_summary summary;
    ASSERT_EQ(objdb_check_file(copy.c_str(), nullptr, nullptr, nullptr, &summary), 0);
    EXPECT_EQ(summary.problems, 0);
    EXPECT_EQ(summary.objects, 33);
    EXPECT_EQ(summary.repaired, 0);
  }
}

}  // namespace
