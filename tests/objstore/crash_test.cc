// Crash safety: a child process runs a stream of exported calls on one object file (object
// creates, number and type sets, deletes, closes with rebuild, imports into the existing object
// file) and reports each call that returned through a pipe; the parent kills it with SIGKILL at
// a random moment, then a fresh process opens the object file and reads everything back. Every
// call that had returned must be visible (the one cut short may or may not be), the object file
// must open, and `objdb check` must find its indexes, counts and ids in agreement. The random
// streams and kill moments come from fixed seeds, so a failure reproduces; its round and seed
// are printed.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "engine/data/rec_file_io.h"
#include "frame/obj_dispatch.h"
#include "frame/obj_request_block.h"
#include "frame/objfile_table.h"
#include "objdb/objdb.h"
#include "objdb/objdb_calls.h"
#include "objdb/rec_data.h"
#include "objdb/rec_dbf.h"
#include "objdb/rec_maintenance.h"
#include "objdb/rec_record_ops.h"
#include "objstore/obj_codes.h"
#include "support/scratch_test.h"
#include "support/test_files.h"

namespace {

constexpr int ROUNDS = 300;            // kills per test run
constexpr int OPS_PER_ROUND = 120;     // more than a child gets through before most kills
constexpr int MAX_KILL_DELAY_US = 25000;
constexpr int MAX_OBJECTS = 24;        // keeps the object file small, so rounds stay short
constexpr uint32_t BASE_SEED = 20261222;

// What the object file should hold: objects by name with their type text and number attributes.
struct object_model {
  std::string type;
  std::map<std::string, double> numbers;
};
using model = std::map<std::string, object_model>;

enum op_kind { CREATE, SET_NUMBER, SET_TYPE, DELETE_OBJECT, DELETE_ATTRIBUTE, CLOSE, IMPORT };

struct import_object {
  std::string name;
  std::string type;
  std::map<std::string, double> numbers;
};

struct stream_call {
  op_kind kind;
  std::string object;
  std::string attribute;
  double number = 0;
  std::string type;
  std::vector<import_object> imported;  // IMPORT only
};

void apply_call(model* m, const stream_call& o) {
  switch (o.kind) {
    case CREATE: (*m)[o.object] = object_model{}; break;
    case SET_NUMBER: (*m)[o.object].numbers[o.attribute] = o.number; break;
    case SET_TYPE: (*m)[o.object].type = o.type; break;
    case DELETE_OBJECT: m->erase(o.object); break;
    case DELETE_ATTRIBUTE: (*m)[o.object].numbers.erase(o.attribute); break;
    case CLOSE: break;
    case IMPORT:
      for (const import_object& i : o.imported) (*m)[i.name] = {i.type, i.numbers};
      break;
  }
}

std::string pick_object(const model& m, std::mt19937* rng) {
  auto it = m.begin();
  std::advance(it, std::uniform_int_distribution<size_t>(0, m.size() - 1)(*rng));
  return it->first;
}

// Numbers with a half, written and read exactly through text.
double pick_number(std::mt19937* rng) {
  return std::uniform_int_distribution<int>(0, 999)(*rng) + 0.5;
}

std::string pick_attribute(std::mt19937* rng) {
  static const char* const names[] = {"a0", "a1", "a2", "a3", "a4"};
  return names[std::uniform_int_distribution<int>(0, 4)(*rng)];
}

// A stream of calls that all succeed on the object file described by m (which is left as the
// stream leaves it).
std::vector<stream_call> make_stream(model m, std::mt19937* rng, int* next_name) {
  std::vector<stream_call> stream;
  std::uniform_int_distribution<int> percent(0, 99);
  while (static_cast<int>(stream.size()) < OPS_PER_ROUND) {
    stream_call o;
    int p = percent(*rng);
    if (m.empty() || (p < 20 && static_cast<int>(m.size()) < MAX_OBJECTS)) {
      o.kind = CREATE;
      o.object = "o" + std::to_string((*next_name)++);
    } else if (p < 20 || p < 30) {
      o.kind = DELETE_OBJECT;
      o.object = pick_object(m, rng);
    } else if (p < 62) {
      o.kind = SET_NUMBER;
      o.object = pick_object(m, rng);
      o.attribute = pick_attribute(rng);
      o.number = pick_number(rng);
    } else if (p < 72) {
      o.kind = SET_TYPE;
      o.object = pick_object(m, rng);
      o.type = "t" + std::to_string(percent(*rng));
    } else if (p < 82) {
      o.object = pick_object(m, rng);
      if (m[o.object].numbers.empty()) continue;
      o.kind = DELETE_ATTRIBUTE;
      auto it = m[o.object].numbers.begin();
      std::advance(it, std::uniform_int_distribution<size_t>(
                           0, m[o.object].numbers.size() - 1)(*rng));
      o.attribute = it->first;
    } else if (p < 91) {
      o.kind = CLOSE;
    } else {
      if (static_cast<int>(m.size()) + 2 > MAX_OBJECTS) continue;
      o.kind = IMPORT;
      for (int k = 0; k < 2; ++k) {
        import_object i;
        i.name = "o" + std::to_string((*next_name)++);
        i.type = k == 0 ? "t" + std::to_string(percent(*rng)) : "";
        for (int a = 0; a < 3; ++a) i.numbers[pick_attribute(rng)] = pick_number(rng);
        o.imported.push_back(i);
      }
    }
    apply_call(&m, o);
    stream.push_back(o);
  }
  return stream;
}

std::string import_text(const stream_call& o) {
  std::ostringstream text;
  for (const import_object& i : o.imported) {
    text << "Object: " << i.name << "\n";
    for (const auto& [name, number] : i.numbers) text << "  " << name << " : " << number << "\n";
    if (!i.type.empty()) text << "  Type : " << i.type << "\n";
  }
  return text.str();
}

// Runs one call of the stream; 1 when it succeeded.
int run(const std::string& objfile, const std::string& text_path, const stream_call& o) {
  const char* f = objfile.c_str();
  switch (o.kind) {
    case CREATE: return objdb_create_object(f, o.object.c_str(), "");
    case SET_NUMBER: return objdb_set_number(f, o.object.c_str(), o.attribute.c_str(), o.number);
    case SET_TYPE: return objdb_set_text(f, o.object.c_str(), "type", o.type.c_str());
    case DELETE_OBJECT: return objdb_delete_object(f, o.object.c_str());
    case DELETE_ATTRIBUTE: return objdb_delete_attribute(f, o.object.c_str(), o.attribute.c_str());
    case CLOSE: return objdb_close_file_compacting(f);
    case IMPORT: {
      std::ofstream(text_path, std::ios::trunc) << import_text(o);
      return objdb_import(f, text_path.c_str());
    }
  }
  return 0;
}

// The child of one round: runs the stream and writes the index of every call that returned to
// fd. Exits 0 after the whole stream, 2 when a call failed.
[[noreturn]] void run_stream(const std::string& objfile, const std::string& text_path,
                             const std::vector<stream_call>& stream, int fd) {
  if (objdb_start() != 1) _exit(3);
  for (int32_t i = 0; i < static_cast<int32_t>(stream.size()); ++i) {
    if (run(objfile, text_path, stream[i]) != 1) {
      std::fprintf(stderr, "call %d (kind %d, object %s) failed: result %d\n", i,
                   stream[i].kind, stream[i].object.c_str(), objdb_result());
      _exit(2);
    }
    if (write(fd, &i, sizeof i) != sizeof i) _exit(4);
  }
  objdb_end();
  _exit(0);
}

std::string describe(const model& m) {
  std::ostringstream out;
  for (const auto& [name, o] : m) {
    out << name << " type=" << o.type;
    for (const auto& [attribute, number] : o.numbers) out << " " << attribute << "=" << number;
    out << "\n";
  }
  return out.str();
}

// Reads value attribute of object into request fields; 1 when found.
int read_value(const std::string& objfile, const std::string& object, const char* attribute,
               char* kind, std::string* text, double* number) {
  obj_request* request = obj_request_block();
  std::snprintf(request->object_name, sizeof request->object_name, "%s", object.c_str());
  std::snprintf(request->attribute_name, sizeof request->attribute_name, "%s", attribute);
  request->inherit_mode = OBJ_NO_INHERIT;
  request->value[0] = '\0';
  request->op = OBJ_OP_READ_VALUE;
  const int ok = obj_call(objfile.c_str());
  *kind = request->value_type;
  *text = request->value;
  *number = request->number_value;
  return ok;
}

// The checking process: opens the object file afresh (which repairs it), reads every object
// with its type and attributes into the file at out_path in describe()'s form, and closes it.
// Exits 0, or 5 when the object file does not open.
[[noreturn]] void read_back(const std::string& objfile, const std::string& out_path) {
  if (objdb_start() != 1) _exit(3);
  if (objdb_open_file(objfile.c_str()) != 1) {
    std::fprintf(stderr, "the object file does not open: result %d\n", objdb_result());
    _exit(5);
  }
  static char names[1 << 16];
  names[0] = '\0';
  objdb_object_names(objfile.c_str(), names, sizeof names);
  model m;
  std::istringstream list(names);
  std::string name;
  while (std::getline(list, name)) {
    if (name.empty()) continue;
    object_model o;
    char kind = 0;
    std::string text;
    double number = 0;
    if (read_value(objfile, name, "type", &kind, &text, &number) == 1) o.type = text;
    static char attribute[6144];
    int more = objdb_first_attribute(objfile.c_str(), name.c_str(), attribute);
    while (more == 1) {
      const std::string a = attribute;
      if (read_value(objfile, name, a.c_str(), &kind, &text, &number) == 1) {
        o.numbers[a] = number;
      } else {
        o.numbers[a + "(unreadable)"] = 0;
      }
      more = objdb_next_attribute(objfile.c_str(), name.c_str(), attribute);
    }
    m[name] = o;
  }
  objdb_close_file(objfile.c_str());
  objdb_end();
  std::ofstream(out_path, std::ios::trunc) << describe(m);
  _exit(0);
}

// The objdb tool built beside this test program.
std::string tool_path() {
  char self[4096];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return "";
  self[n] = '\0';
  std::string path(self);
  return path.substr(0, path.rfind('/') + 1) + "objdb";
}

// Copies the five files of object file from to object file to; true when all five went.
bool copy_object_file(const std::string& from, const std::string& to) {
  for (int part = 1; part <= 5; ++part) {
    const std::string suffix = ".d0" + std::to_string(part);
    std::ifstream in(from + suffix, std::ios::binary);
    std::ofstream out(to + suffix, std::ios::binary | std::ios::trunc);
    if (!in || !out) return false;
    out << in.rdbuf();
  }
  return true;
}

struct CrashSafety : ScratchTest {
  std::string objfile;
  std::string text_path;
  std::string readback;

  CrashSafety() : ScratchTest("crash") {}

  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(ScratchTest::SetUp());
    objfile = dir + "/obj";
    text_path = dir + "/objects.txt";
    readback = dir + "/readback.txt";
  }
  static int wait_for(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
  }
};

TEST_F(CrashSafety, KilledAtRandomMomentsLosesNoCompletedCall) {
  const std::string tool = tool_path();
  struct stat info;
  ASSERT_EQ(stat(tool.c_str(), &info), 0) << "objdb tool not found at " << tool;

  pid_t maker = fork();
  ASSERT_GE(maker, 0);
  if (maker == 0) {
    _exit(objdb_start() == 1 && objdb_create_file(objfile.c_str()) == 1 && objdb_close_file_compacting(objfile.c_str()) == 1
              ? 0
              : 1);
  }
  ASSERT_EQ(wait_for(maker), 0);

  model m;
  int next_name = 0;
  std::mt19937 rng(BASE_SEED);
  int killed_mid_stream = 0;
  for (int round = 0; round < ROUNDS; ++round) {
    const std::vector<stream_call> stream = make_stream(m, &rng, &next_name);
    const int delay = std::uniform_int_distribution<int>(0, MAX_KILL_DELAY_US)(rng);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(fds[0]);
      run_stream(objfile, text_path, stream, fds[1]);
    }
    close(fds[1]);
    struct timespec pause = {0, static_cast<long>(delay) * 1000};
    nanosleep(&pause, nullptr);
    kill(child, SIGKILL);
    const int status = wait_for(child);
    ASSERT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) != 0)
        << "round " << round << ": a call of the stream failed (exit " << WEXITSTATUS(status)
        << ")";
    int32_t done = -1, index = 0;
    while (read(fds[0], &index, sizeof index) == sizeof index) done = index;
    close(fds[0]);

    for (int32_t i = 0; i <= done; ++i) apply_call(&m, stream[i]);
    model with_next = m;
    const bool cut_short = done + 1 < static_cast<int32_t>(stream.size());
    if (cut_short) {
      apply_call(&with_next, stream[done + 1]);
      ++killed_mid_stream;
    }

    pid_t checker = fork();
    ASSERT_GE(checker, 0);
    if (checker == 0) read_back(objfile, readback);
    const int check_status = wait_for(checker);
    ASSERT_TRUE(WIFEXITED(check_status) && WEXITSTATUS(check_status) == 0)
        << "round " << round << " (seed " << BASE_SEED << ", kill after " << delay
        << " us, " << done + 1 << " calls done): the object file does not open again";
    const std::string found = read_file(readback);
    if (found == describe(m)) {
      // the call cut short left nothing
    } else if (cut_short && found == describe(with_next)) {
      m = with_next;
    } else {
      FAIL() << "round " << round << " (seed " << BASE_SEED << ", kill after " << delay
             << " us, " << done + 1 << " calls done, next kind "
             << (cut_short ? stream[done + 1].kind : -1) << ")\nexpected:\n"
             << describe(m) << "found:\n"
             << found;
    }
    const std::string command = "'" + tool + "' check '" + objfile + "' > '" + dir +
                                "/check.txt' 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0)
        << "round " << round << " (kill after " << delay << " us): objdb check:\n"
        << read_file(dir + "/check.txt");
  }
  // The kills must fall inside the streams, not after them, for the test to mean anything.
  EXPECT_GT(killed_mid_stream, ROUNDS / 2);
}

// A process that ends just before any one write of the record engine: the child runs a fixed
// stream with the n-th write made to fail and ends at once when a call fails, for every n up to
// the stream's last write. This reaches the narrow windows that random kills seldom hit (between
// the new version of a record and the mark on its old one, inside a key split, between the
// records and the counts of a rebuild).
TEST_F(CrashSafety, EndingBeforeAnyWriteLosesNoCompletedCall) {
  const std::string tool = tool_path();
  const std::string pristine = dir + "/pristine";
  model start;
  int next_name = 0;
  std::mt19937 rng(BASE_SEED + 1);
  std::vector<stream_call> first_sets;  // the value each object of the starting file got
  {
    // The starting object file: a few objects with values, closed cleanly.
    std::vector<stream_call> setup;
    for (int i = 0; i < 4; ++i) {
      stream_call o;
      o.kind = CREATE;
      o.object = "o" + std::to_string(next_name++);
      setup.push_back(o);
      apply_call(&start, o);
      o.kind = SET_NUMBER;
      o.attribute = pick_attribute(&rng);
      o.number = pick_number(&rng);
      setup.push_back(o);
      first_sets.push_back(o);
      apply_call(&start, o);
    }
    pid_t maker = fork();
    ASSERT_GE(maker, 0);
    if (maker == 0) {
      bool ok = objdb_start() == 1 && objdb_create_file(objfile.c_str()) == 1;
      for (const stream_call& o : setup) ok = ok && run(objfile, text_path, o) == 1;
      _exit(ok && objdb_close_file_compacting(objfile.c_str()) == 1 ? 0 : 1);
    }
    ASSERT_EQ(wait_for(maker), 0);
    ASSERT_TRUE(copy_object_file(objfile, pristine));
  }
  // A random stream, and one of sets only: its close with rebuild finds ".d01" without deleted
  // records, builds ".d03" over it where it lies and replaces that file alone.
  std::vector<stream_call> random_stream = make_stream(start, &rng, &next_name);
  random_stream.resize(16);
  std::vector<stream_call> sets_only;
  for (int i = 0; i < 6; ++i) {
    stream_call o = first_sets[size_t(i) % first_sets.size()];
    o.number = pick_number(&rng);
    sets_only.push_back(o);
  }
  for (std::vector<stream_call> stream : {random_stream, sets_only}) {
    SCOPED_TRACE(stream.size() == sets_only.size() ? "sets only" : "random stream");
    stream_call close_call;
    close_call.kind = CLOSE;
    stream.push_back(close_call);

    // Runs the stream with write n failing (0: none); the calls that returned go to fd. Exits 0.
    auto child = [&](int64_t n, int fd) {
      // The count goes on from whatever this process did before the fork.
      const int64_t before = rec_io_call_count(REC_IO_OP_WRITE);
      if (n > 0) rec_io_fail_nth(REC_IO_OP_WRITE, static_cast<int>(n), REC_IO_FAULT_FAIL);
      if (objdb_start() != 1) _exit(0);
      for (int32_t i = 0; i < static_cast<int32_t>(stream.size()); ++i) {
        if (run(objfile, text_path, stream[i]) != 1) _exit(n > 0 ? 0 : 2);
        if (write(fd, &i, sizeof i) != sizeof i) _exit(4);
      }
      const int64_t writes = rec_io_call_count(REC_IO_OP_WRITE) - before;
      if (n == 0 && write(fd, &writes, sizeof writes) != sizeof writes) _exit(4);
      _exit(0);  // no library end: the stream's own last call closed the object file
    };

    // The number of writes of the whole stream, run on the pristine files as every run below.
    ASSERT_EQ(std::system(("rm -f '" + objfile + "'.*").c_str()), 0);
    ASSERT_TRUE(copy_object_file(pristine, objfile));
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t counter = fork();
    ASSERT_GE(counter, 0);
    if (counter == 0) {
      close(fds[0]);
      child(0, fds[1]);
    }
    close(fds[1]);
    ASSERT_EQ(wait_for(counter), 0);
    std::vector<char> bytes;
    char chunk[4096];
    for (ssize_t got; (got = read(fds[0], chunk, sizeof chunk)) > 0;)
      bytes.insert(bytes.end(), chunk, chunk + got);
    close(fds[0]);
    ASSERT_EQ(bytes.size(), stream.size() * sizeof(int32_t) + sizeof(int64_t));
    int64_t total = 0;
    std::memcpy(&total, bytes.data() + bytes.size() - sizeof total, sizeof total);
    ASSERT_GT(total, 0);
    // Sets of attributes leave ".d01" as it was, so that its close takes the path that builds
    // ".d03" over it where it lies.
    if (stream.size() == sets_only.size() + 1) {
      EXPECT_EQ(file_bytes(objfile + ".d01"), file_bytes(pristine + ".d01"));
    }

    for (int64_t n = 1; n <= total; ++n) {
      // The pristine five files, and no mark, work file or copy of the run before.
      ASSERT_EQ(std::system(("rm -f '" + objfile + "'.*").c_str()), 0);
      ASSERT_TRUE(copy_object_file(pristine, objfile));
      ASSERT_EQ(pipe(fds), 0);
      pid_t runner = fork();
      ASSERT_GE(runner, 0);
      if (runner == 0) {
        close(fds[0]);
        child(n, fds[1]);
      }
      close(fds[1]);
      ASSERT_EQ(wait_for(runner), 0) << "write " << n;
      int32_t done = -1, index = 0;
      while (read(fds[0], &index, sizeof index) == sizeof index) done = index;
      close(fds[0]);
      model m = start;
      for (int32_t i = 0; i <= done; ++i) apply_call(&m, stream[i]);
      model with_next = m;
      if (done + 1 < static_cast<int32_t>(stream.size())) apply_call(&with_next, stream[done + 1]);

      pid_t checker = fork();
      ASSERT_GE(checker, 0);
      if (checker == 0) read_back(objfile, readback);
      const int check_status = wait_for(checker);
      ASSERT_TRUE(WIFEXITED(check_status) && WEXITSTATUS(check_status) == 0)
          << "write " << n << " of " << total << ": the object file does not open again";
      const std::string found = read_file(readback);
      ASSERT_TRUE(found == describe(m) || found == describe(with_next))
          << "write " << n << " of " << total << ", " << done + 1 << " calls done, next kind "
          << (done + 1 < static_cast<int32_t>(stream.size()) ? stream[done + 1].kind : -1)
          << "\nexpected:\n" << describe(m) << "or:\n" << describe(with_next) << "found:\n"
          << found;
      const std::string command = "'" + tool + "' check '" + objfile + "' > '" + dir +
                                  "/check.txt' 2>&1";
      ASSERT_EQ(std::system(command.c_str()), 0)
          << "write " << n << ": objdb check:\n" << read_file(dir + "/check.txt");
    }
  }
}

// A ".d01" replaced while its object file is open: what the close writes goes to the old file,
// no longer in place, so the close reports a failure instead of success (18 for the close of
// ".d01", 46 when the rebuild of ".d01" fails after it), and the writer mark stays.
TEST_F(CrashSafety, DataFileReplacedWhileOpenFailsTheClose) {
  struct row {
    const char* what;
    bool rewrite;  // a value written again: the close rebuilds
    int expected;
  } rows[] = {
      {"objects only added", false, OBJ_R_CLOSE_D01},
      {"a value written again", true, OBJ_R_REBUILD_D01},
  };
  for (const row& r : rows) {
    ASSERT_EQ(objdb_start(), 1);
    ASSERT_EQ(objdb_create_file(objfile.c_str()), 1) << r.what;
    ASSERT_EQ(objdb_create_object(objfile.c_str(), "a", ""), 1) << r.what;
    if (r.rewrite) {
      ASSERT_EQ(objdb_set_number(objfile.c_str(), "a", "x", 1.5), 1) << r.what;
      ASSERT_EQ(objdb_set_number(objfile.c_str(), "a", "x", 2.5), 1) << r.what;
    }
    const std::string d01 = objfile + ".d01";
    ASSERT_EQ(unlink(d01.c_str()), 0);
    ASSERT_EQ(mkdir(d01.c_str(), 0700), 0);
    EXPECT_EQ(objdb_close_file_compacting(objfile.c_str()), 0) << r.what;
    EXPECT_EQ(objdb_result(), r.expected) << r.what;
    EXPECT_EQ(objdb_file_is_open(objfile.c_str()), 0) << r.what << ": the slot is let go";
    struct stat info;
    EXPECT_EQ(stat((objfile + ".open").c_str(), &info), 0) << r.what;
    EXPECT_EQ(objdb_open_file(objfile.c_str()), 0) << r.what;
    objdb_end();
    ASSERT_EQ(rmdir(d01.c_str()), 0);
  }
}

// The engine's repair of a data file whose writer ended without closing it: the records it
// appended are counted (and its deletions), and an unfinished last record is cut off.
TEST_F(CrashSafety, DataFileRepairRecountsAndCutsTheUnfinishedTail) {
  enum tail { NONE, BODY_MISSING, HEADER_CUT };
  struct row {
    const char* what;
    bool delete_first;
    tail end;
    int32_t cut;  // bytes the repair removes
  } rows[] = {
      {"three records appended, the header never written", false, NONE, 0},
      {"and the first of them deleted", true, NONE, 0},
      {"a fourth record whose last byte never came", false, BODY_MISSING, 3 + 10 - 1},
      {"two bytes of a fourth record header", true, HEADER_CUT, 2},
  };
  constexpr int32_t BODY = 10;
  constexpr int64_t WHOLE = 24 + 3 * (3 + BODY);
  for (const row& r : rows) {
    const std::string data = dir + "/repair.dat";
    unlink(data.c_str());
    pid_t writer = fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
      rec_set_write_opens(1);
      const int session = rec_open_session();
      const int file = rec_create_data_file(data.c_str(), -1, 0, nullptr, session);
      if (file < 0) _exit(1);
      rec_set_scrambling(file, 1);
      char body[BODY] = "record";
      for (int i = 0; i < 3; ++i) {
        if (rec_write_record(file, body, BODY, 'y', session) != 0) _exit(2);
      }
      int deleted = 0;
      if (r.delete_first && (rec_read_first(file, body, &deleted, session) != 0 ||
                             rec_delete_current(file, session) != 0))
        _exit(3);
      if (r.end == BODY_MISSING) {
        rec_io_fail_nth(REC_IO_OP_WRITE, 1, REC_IO_FAULT_SHORT);  // all of it but one byte
        if (rec_write_record(file, body, BODY, 'y', session) == 0) _exit(4);
      }
      _exit(0);  // no close: the header on disk still counts no record
    }
    ASSERT_EQ(wait_for(writer), 0) << r.what;
    if (r.end == HEADER_CUT) {
      FILE* out = std::fopen(data.c_str(), "ab");
      ASSERT_NE(out, nullptr);
      std::fputs("  ", out);
      std::fclose(out);
    }
    rec_set_write_opens(1);
    const int session = rec_open_session();
    ASSERT_GE(session, 0);
    int32_t cut = -1;
    const int file = rec_repair_data_file(data.c_str(), &cut, session);
    ASSERT_GE(file, 0) << r.what;
    EXPECT_EQ(cut, r.cut) << r.what;
    int32_t count = 0, deleted = 0, length = 0, current = 0, fields = 0;
    ASSERT_EQ(rec_file_info(file, &count, &deleted, &length, &current, &fields, session), 0);
    EXPECT_EQ(count, 3) << r.what;
    EXPECT_EQ(deleted, r.delete_first ? 1 : 0) << r.what;
    EXPECT_EQ(rec_close_file(file, session), 0);
    struct stat info;
    ASSERT_EQ(stat(data.c_str(), &info), 0);
    EXPECT_EQ(info.st_size, WHOLE) << r.what;
    // Opened again, the file walks to its three records, and an append lands after them.
    const int again = rec_open_data_file(data.c_str(), session);
    ASSERT_GE(again, 0) << r.what;
    rec_set_scrambling(again, 1);
    char body[BODY] = "later";
    EXPECT_EQ(rec_write_record(again, body, BODY, 'y', session), 0);
    int flag = 0, walked = 0;
    for (int rc = rec_read_first(again, body, &flag, session); rc == 0;
         rc = rec_read_next(again, body, &flag, session))
      ++walked;
    EXPECT_EQ(walked, 4) << r.what;
    EXPECT_STREQ(body, "later") << r.what;
    rec_close_file(again, session);
    rec_close_session(session);
  }
}

}  // namespace
