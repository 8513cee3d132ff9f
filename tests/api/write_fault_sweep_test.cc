// Full disks and short writes through the exports: a fixed stream of calls (create, object
// creates with a number and a text each, number rewrites, deletions, a close with rebuild, an
// import into the existing object file, a backup, more creates, a reorganisation, a close) runs
// with the file layer failing (or shortening) its n-th write, for every n up to the last write
// of the stream. Then the faults end ("space freed") and a fresh process opens the object file:
// every call that returned success reads back, no call that failed created anything, the object
// file checks clean without a reorganisation, and a backup reported made is a whole object file
// holding what the object file held then (one that failed left the earlier backup as it was).
#include <unistd.h>

#include <cstdio>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "api/api_fixture.h"
#include "engine/data/rec_file_io.h"
#include "objdb/objdb_check.h"
#include "objdb/objdb_calls.h"
#include "support/child_process.h"
#include "support/scratch_dir.h"

namespace {

constexpr int SHARDS = 6;  // the n of one run go to shard n % SHARDS, run side by side

// What the object file must hold after the stream: each object's number, or a set of numbers
// any of which may be there (a rewrite that failed); objects that may or may not be there.
struct expectation {
  std::map<std::string, std::set<double>> present;  // object -> numbers it may hold
  std::set<std::string> absent;                       // objects that must not be there
  std::set<std::string> either;                       // objects that may be there or not
};

struct backup_state {
  bool made = false;                // a backup call reported success
  // (files empty when which of two backups is there is not known)
  std::set<std::string> objects;    // what it must hold
  std::vector<std::string> files;   // its five files right after it was made
};

struct stream_run {
  std::string of;
  bool created = true;  // the create of the object file succeeded
  expectation expect;
  backup_state backup;
  std::vector<std::string> failed_calls;
  int64_t reorganise_from = 0;    // the writes of the stream before the reorganisation
  int64_t reorganise_writes = 0;  // the writes the reorganisation made
};

std::string name_of(const char* prefix, int i) { return prefix + std::to_string(i); }

void created(stream_run* r, const std::string& name, bool ok, double number) {
  if (ok) {
    r->expect.present[name] = {number};
  } else {
    r->expect.absent.insert(name);
    r->failed_calls.push_back("new " + name);
  }
}

// Creates name with a number and a text (whose failure leaves the object there).
void create_object(stream_run* r, const std::string& name, double number) {
  const char* of = r->of.c_str();
  bool ok = objdb_create_object(of, name.c_str(), "") == 1;
  created(r, name, ok, number);
  if (!ok) return;
  if (objdb_set_number(of, name.c_str(), "n", number) != 1) {
    // The object is there; its number may or may not be.
    r->expect.present[name] = {number, -1.0};
    r->failed_calls.push_back("set " + name);
  }
  // The text is not read back: whether it is there or not, a failure must be told.
  if (objdb_add_text(of, name.c_str(), "t", ("text of " + name).c_str()) != 1)
    r->failed_calls.push_back("text " + name);
}

std::set<std::string> names_present(const expectation& e) {
  std::set<std::string> names;
  for (const auto& [name, numbers] : e.present) names.insert(name);
  return names;
}

void run_stream(stream_run* r, const std::string& dir) {
  const char* of = r->of.c_str();
  const int64_t first_write = rec_io_call_count(REC_IO_OP_WRITE);
  if (objdb_create_file(of) != 1) {
    r->failed_calls.push_back("create");
    r->created = false;
  }
  for (int i = 1; i <= 40; ++i) create_object(r, name_of("o", i), i);
  for (int i = 1; i <= 12; ++i) {
    const std::string name = name_of("o", i);
    auto at = r->expect.present.find(name);
    bool ok = objdb_set_number(of, name.c_str(), "n", 100.0 + i) == 1;
    if (at == r->expect.present.end()) continue;
    if (ok) {
      at->second = {100.0 + i};
    } else {
      at->second.insert(100.0 + i);
      r->failed_calls.push_back("rewrite " + name);
    }
  }
  for (int i = 20; i <= 24; ++i) {
    const std::string name = name_of("o", i);
    bool ok = objdb_delete_object(of, name.c_str()) == 1;
    if (r->expect.present.count(name) == 0) continue;
    if (ok) {
      r->expect.present.erase(name);
      r->expect.absent.insert(name);
    } else {
      r->expect.present.erase(name);
      r->expect.either.insert(name);
      r->failed_calls.push_back("delete " + name);
    }
  }
  if (objdb_close_file_compacting(of) != 1) r->failed_calls.push_back("close with rebuild");

  std::string text;
  for (int i = 1; i <= 6; ++i) text += "Object: p" + std::to_string(i) + "\n  n: " +
                                       std::to_string(200 + i) + "\n  t: imported\n";
  const std::string text_path = dir + "/more.txt";
  if (FILE* f = std::fopen(text_path.c_str(), "w")) {
    std::fputs(text.c_str(), f);
    std::fclose(f);
  }
  const bool imported = objdb_import(of, text_path.c_str()) == 1;
  for (int i = 1; i <= 6; ++i) {
    const std::string name = name_of("p", i);
    if (imported) {
      r->expect.present[name] = {200.0 + i};
    } else {
      r->expect.absent.insert(name);
    }
  }
  if (!imported) r->failed_calls.push_back("import");

  if (objdb_backup_file(of) == 1) {
    r->backup.made = true;
    r->backup.objects = names_present(r->expect);
    for (int i = 1; i <= 5; ++i) r->backup.files.push_back(read_file(ApiFixture::part(r->of, "bk", i)));
  } else {
    r->failed_calls.push_back("backup");
  }
  for (int i = 1; i <= 10; ++i) create_object(r, name_of("q", i), 300 + i);
  // The reorganisation's backup holds what the object file held before it; when the
  // reorganisation fails after its backup was made, the backup is that one or the one before,
  // and both hold every object the one before holds.
  const std::set<std::string> before_reorganise = names_present(r->expect);
  r->reorganise_from = rec_io_call_count(REC_IO_OP_WRITE) - first_write;
  const int reorganised = objdb_reorganise_file(of);
  r->reorganise_writes = rec_io_call_count(REC_IO_OP_WRITE) - first_write - r->reorganise_from;
  if (reorganised != 1) {
    r->failed_calls.push_back("reorganise");
    r->backup.files.clear();
  } else {
    r->backup.made = true;
    r->backup.objects = before_reorganise;
    r->backup.objects = names_present(r->expect);
    r->backup.files.clear();
    for (int i = 1; i <= 5; ++i) r->backup.files.push_back(read_file(ApiFixture::part(r->of, "bk", i)));
  }
  if (objdb_close_file(of) != 1) r->failed_calls.push_back("close");
}

// In a fresh process: what the object file and its backup hold against the expectation. The
// lines of disagreement, empty when all agrees.
std::string verify_in_fresh_process(const stream_run& r) {
  const std::optional<std::string> found = run_in_child_for_text([&r] {
    std::string lines;
    auto say = [&](const std::string& line) { lines += line + "\n"; };
    if (objdb_start() != 1) say("library start failed");
    const char* of = r.of.c_str();
    for (const auto& [name, numbers] : r.expect.present) {
      if (objdb_object_exists(of, name.c_str()) != 1) {
        say(name + ": missing (result " + std::to_string(objdb_result()) + ")");
        continue;
      }
      auto value = ApiFixture::read_value(r.of, name.c_str(), "n");
      double number = value.ok ? value.number : -1.0;
      if (numbers.count(number) == 0) say(name + ": number " + std::to_string(number));
    }
    for (const std::string& name : r.expect.absent) {
      if (objdb_object_exists(of, name.c_str()) == 1) say(name + ": there, though its call failed");
    }
    objdb_end();
    objdb_check_summary summary;
    int checked = objdb_check_file(of, nullptr, nullptr, nullptr, &summary);
    if (!r.created) {
      // A create that failed left no object file, and nothing later made one.
      for (int i = 1; i <= 5; ++i) {
        if (path_exists(ApiFixture::part(r.of, "d0", i))) say("a part of a failed create");
      }
    } else if (checked != 0 || summary.problems != 0)
      say("check: code " + std::to_string(checked) + ", " + std::to_string(summary.problems) +
          " disagreements");
    if (r.backup.made) {
      for (int i = 1; i <= 5 && !r.backup.files.empty(); ++i) {
        if (read_file(ApiFixture::part(r.of, "bk", i)) !=
            r.backup.files[static_cast<size_t>(i - 1)])
          say("backup part " + std::to_string(i) + " changed after it was made");
      }
      const std::string copy = r.of + "-backup";
      for (int i = 1; i <= 5; ++i) {
        if (FILE* f = std::fopen(ApiFixture::part(copy, "d0", i).c_str(), "wb")) {
          const std::string bytes = read_file(ApiFixture::part(r.of, "bk", i));
          std::fwrite(bytes.data(), 1, bytes.size(), f);
          std::fclose(f);
        }
      }
      checked = objdb_check_file(copy.c_str(), nullptr, nullptr, nullptr, &summary);
      if (checked != 0 || summary.problems != 0 || summary.repaired != 0)
        say("backup: check code " + std::to_string(checked) + ", " +
            std::to_string(summary.problems) + " disagreements");
      if (objdb_start() == 1) {
        for (const std::string& name : r.backup.objects) {
          if (objdb_object_exists(copy.c_str(), name.c_str()) != 1) say("backup: " + name + " missing");
        }
        objdb_end();
      }
    }
    return lines;
  });
  return found ? *found : "the reading process ended badly\n";
}

// The files below dir that this process holds open.
std::string open_files_below(const std::string& dir) {
  std::string found;
  for (int fd = 0; fd < 1024; ++fd) {
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char target[1024];
    ssize_t n = ::readlink(link, target, sizeof target - 1);
    if (n <= 0) continue;
    target[n] = '\0';
    if (std::string(target).rfind(dir + "/", 0) == 0) found += std::string(target) + " ";
  }
  return found;
}

struct fault_mode_case {
  const char* what;
  int mode;
};

struct WriteFaultSweep : ApiFixture, ::testing::WithParamInterface<int> {};

TEST_P(WriteFaultSweep, EveryCallThatSucceededReadsBackAfterTheSpaceIsFreed) {
  const fault_mode_case modes[] = {{"write fails", REC_IO_FAULT_FAIL},
                                   {"write comes up short", REC_IO_FAULT_SHORT}};
  // The writes of the stream without faults: how far n goes.
  int64_t writes = 0, reorganise_writes = 0;
  {
    stream_run clean;
    clean.of = path("clean");
    const int64_t before = rec_io_call_count(REC_IO_OP_WRITE);
    run_stream(&clean, dir);
    writes = rec_io_call_count(REC_IO_OP_WRITE) - before;
    reorganise_writes = clean.reorganise_writes;
    ASSERT_TRUE(clean.failed_calls.empty()) << clean.failed_calls[0];
    ASSERT_EQ(verify_in_fresh_process(clean), "");
  }
  ASSERT_GT(writes, 100);
  int runs = 0, unreached = 0, recovered = 0;
  for (const fault_mode_case& mode : modes) {
    for (int64_t n = 1 + GetParam(); n <= writes; n += SHARDS) {
      SCOPED_TRACE(std::string(mode.what) + " at write " + std::to_string(n));
      ++runs;
      const scratch_dir run_dir("sweep-run");
      ASSERT_TRUE(run_dir.ok());
      stream_run r;
      r.of = run_dir.path("of");
      const int64_t before = rec_io_call_count(REC_IO_OP_WRITE);
      rec_io_fail_nth(REC_IO_OP_WRITE, static_cast<int>(n), mode.mode);
      run_stream(&r, run_dir.str());
      const int64_t made = rec_io_call_count(REC_IO_OP_WRITE) - before;
      rec_io_clear_faults();
      // The n-th write was made and failed (or came up short): some call must say so, but for
      // the reorganisation, which gets over a failed recount or compaction of its copies by
      // building the half again from fresh copies (what it left is checked below like the rest).
      // A stream that made fewer writes than n never met the fault: the stream is the same each
      // time, so that is rare (counted below).
      if (made < n) {
        ++unreached;
      } else if (r.failed_calls.empty()) {
        const bool in_reorganise = n > r.reorganise_from && n <= r.reorganise_from + reorganise_writes;
        EXPECT_TRUE(in_reorganise) << "the fault was swallowed: every call succeeded";
        ++recovered;
      }
      ASSERT_EQ(objdb_end(), 1);
      // The library ended: none of its files is still open (a leaked file would keep its lock).
      EXPECT_EQ(open_files_below(run_dir.str()), "");
      std::string failed;
      for (const std::string& call : r.failed_calls) failed += call + "; ";
      EXPECT_EQ(verify_in_fresh_process(r), "") << "failed calls: " << failed;
      ASSERT_EQ(objdb_start(), 1);
    }
  }
  // Up to the last write of the clean stream every fault point is met, but for a few at the
  // very end (a stream whose earlier steps went otherwise may write less there).
  EXPECT_LE(unreached * 20, runs) << unreached << " of " << runs << " faults never met";
  EXPECT_LT(recovered, runs / 4) << recovered << " of " << runs << " faults got over";
  RecordProperty("unreached", unreached);
  RecordProperty("recovered", recovered);
}

INSTANTIATE_TEST_SUITE_P(Shards, WriteFaultSweep, ::testing::Range(0, SHARDS));

}  // namespace
