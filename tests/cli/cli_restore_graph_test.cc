// restore puts the last backup back (refused while another process holds the object file, or
// without a whole backup), all or nothing whichever of its renames fails, and graph draws the type inheritance as DOT that Graphviz reads.
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "cli_runner.h"
#include "support/object_files.h"
#include "support/scratch_dir.h"

namespace {

struct CliRestoreGraph : CliTest {
  void SetUp() override {
    CliTest::SetUp();
    ASSERT_EQ(run({"import", "plant", example_text()}).status, 0);
  }

  std::string object_file_bytes(const std::string& base, const char* part_prefix) const {
    return ::object_file_bytes(path(base), part_prefix);
  }

  static bool dot_installed() { return std::system("command -v dot >/dev/null 2>&1") == 0; }
};

TEST_F(CliRestoreGraph, RestorePutsTheLastBackupBackByteForByte) {
  ASSERT_EQ(run({"backup", "plant"}).status, 0);
  const std::string backup = object_file_bytes("plant", ".bk");
  ASSERT_EQ(run({"del", "plant", "pump-1"}).status, 0);
  ASSERT_EQ(run({"set", "plant", "pump-2", "flow", "1"}).status, 0);
  cli_result r = run({"restore", "plant"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "restored plant from plant.bk1-.bk5\n");
  EXPECT_EQ(object_file_bytes("plant", ".d0"), backup);
  EXPECT_EQ(run({"get", "plant", "pump-2", "flow"}).out, "30\n");
  EXPECT_EQ(run({"check", "plant"}).status, 0);
}

TEST_F(CliRestoreGraph, RestoreRefusesWithoutAWholeBackupOrWhileHeld) {
  cli_result none = run({"restore", "plant"});
  EXPECT_EQ(none.status, 1);
  EXPECT_NE(none.err.find("no backup 'plant.bk1'"), std::string::npos) << none.err;
  ASSERT_EQ(run({"backup", "plant"}).status, 0);
  ASSERT_EQ(std::remove(path("plant.bk4").c_str()), 0);
  EXPECT_NE(run({"restore", "plant"}).err.find("no backup 'plant.bk4'"), std::string::npos);
  ASSERT_EQ(run({"backup", "plant"}).status, 0);
  ASSERT_EQ(run({"new", "plant", "later"}).status, 0);
  const std::string before = object_file_bytes("plant", ".d0");
  int fd = ::open(path("plant.d05").c_str(), O_RDWR | O_CLOEXEC);
  struct flock lock = {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  ASSERT_EQ(::fcntl(fd, F_OFD_SETLK, &lock), 0);
  cli_result held = run({"restore", "plant"});
  ::close(fd);
  EXPECT_EQ(held.status, 1);
  EXPECT_NE(held.err.find("in use by another process"), std::string::npos) << held.err;
  EXPECT_EQ(object_file_bytes("plant", ".d0"), before);
}

// The names in the scratch directory that are neither the object file's parts, its backup's,
// nor the text: what a restore left behind.
std::vector<std::string> leftovers(const std::string& dir) {
  std::vector<std::string> names;
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return {"(no directory)"};
  while (const dirent* entry = ::readdir(d)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    const bool part = name.size() == 9 && name.rfind("plant.", 0) == 0 &&
                      (name.compare(6, 2, "d0") == 0 || name.compare(6, 2, "bk") == 0);
    if (!part) names.push_back(name);
  }
  ::closedir(d);
  std::sort(names.begin(), names.end());
  return names;
}

// Runs the tool with its renames and links failing from the given step of their sequence
// (support/fail_renames_preload.cc), the steps logged to log when given.
struct failing_renames {
  failing_renames(const std::string& cue, const std::string& log, const char* error = nullptr) {
    ::setenv("LD_PRELOAD", OBJDB_FAIL_RENAMES_PATH, 1);
    // A sanitizer build checks that its runtime comes first, which a preloaded library changes.
    const char* asan = std::getenv("ASAN_OPTIONS");
    kept_asan = asan != nullptr ? asan : "";
    had_asan = asan != nullptr;
    ::setenv("ASAN_OPTIONS", (kept_asan + ":verify_asan_link_order=0").c_str(), 1);
    if (!cue.empty()) ::setenv("OBJDB_TEST_FAIL_CALL", cue.c_str(), 1);
    if (!log.empty()) ::setenv("OBJDB_TEST_CALL_LOG", log.c_str(), 1);
    if (error != nullptr) ::setenv("OBJDB_TEST_FAIL_ERRNO", error, 1);
  }
  ~failing_renames() {
    for (const char* name : {"LD_PRELOAD", "OBJDB_TEST_FAIL_CALL", "OBJDB_TEST_CALL_LOG",
                             "OBJDB_TEST_FAIL_ERRNO"})
      ::unsetenv(name);
    if (had_asan)
      ::setenv("ASAN_OPTIONS", kept_asan.c_str(), 1);
    else
      ::unsetenv("ASAN_OPTIONS");
  }
  std::string kept_asan;
  bool had_asan = false;
};

// A restore whose copy, link or rename fails at any step leaves the object file as it was, byte
// for byte, and nothing beside it; one that gets through leaves the backup in place whole.
TEST_F(CliRestoreGraph, RestoreIsAllOrNothingWhateverStepFails) {
  ASSERT_EQ(run({"backup", "plant"}).status, 0);
  const std::string backup = object_file_bytes("plant", ".bk");
  ASSERT_EQ(run({"del", "plant", "pump-1"}).status, 0);
  const std::string old = object_file_bytes("plant", ".d0");
  ASSERT_NE(old, backup);
  std::vector<std::string> old_parts;
  for (int part = 1; part <= 5; ++part) old_parts.push_back(read_file("plant.d0" + std::to_string(part)));
  auto put_old_back = [&] {
    for (int part = 1; part <= 5; ++part)
      write_file("plant.d0" + std::to_string(part), old_parts[size_t(part - 1)]);
  };

  // The steps of a restore that meets no fault.
  const std::string log = scratch_root() + "/restore-steps-" + std::to_string(::getpid());
  std::remove(log.c_str());
  {
    failing_renames logged("", log);
    cli_result r = run({"restore", "plant"});
    ASSERT_EQ(r.status, 0) << r.err;
  }
  const std::vector<std::string> steps = lines_of(::read_file(log));
  std::remove(log.c_str());
  EXPECT_TRUE(object_file_bytes("plant", ".d0") == backup);
  // Five copies, five kept links and five renames over the parts at least (ten without links).
  EXPECT_GE(steps.size(), 15u);
  ASSERT_GE(steps.size(), 10u);

  for (size_t n = 1; n <= steps.size(); ++n) {
    SCOPED_TRACE("step " + std::to_string(n) + " fails: " + steps[n - 1]);
    put_old_back();
    cli_result r;
    {
      failing_renames failing(std::to_string(n), "");
      r = run({"restore", "plant"});
    }
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("restore"), std::string::npos) << r.err;
    EXPECT_TRUE(object_file_bytes("plant", ".d0") == old) << "the object file changed";
    EXPECT_EQ(leftovers(dir), std::vector<std::string>{}) << r.err;
  }
  EXPECT_EQ(run({"check", "plant"}).status, 0);
}

// When putting back fails too, the tool says so and keeps every earlier part under the kept
// name; where the file system has no links, the kept files are copies.
TEST_F(CliRestoreGraph, RestoreKeepsTheEarlierFilesWhenItCannotPutThemBack) {
  ASSERT_EQ(run({"backup", "plant"}).status, 0);
  ASSERT_EQ(run({"del", "plant", "pump-1"}).status, 0);
  const std::string log = scratch_root() + "/restore-steps-" + std::to_string(::getpid());
  std::remove(log.c_str());
  {
    failing_renames logged("", log);
    ASSERT_EQ(run({"restore", "plant"}).status, 0);
  }
  const std::vector<std::string> steps = lines_of(::read_file(log));
  std::remove(log.c_str());
  size_t first_link = 0, second_over = 0;
  for (size_t i = 0; i < steps.size(); ++i) {
    if (first_link == 0 && steps[i].rfind("link ", 0) == 0) first_link = i + 1;
    if (steps[i] == "rename plant.d02") second_over = i + 1;
  }
  ASSERT_GT(first_link, 0u);
  ASSERT_GT(second_over, first_link);

  // From the rename over ".d02" on every rename fails: ".d01" is new and cannot be put back.
  ASSERT_EQ(run({"backup", "plant"}).status, 0);  // the restored set, now the backup again
  ASSERT_EQ(run({"del", "plant", "valve-7"}).status, 0);
  const std::string before = object_file_bytes("plant", ".d0");
  cli_result r;
  {
    failing_renames failing(std::to_string(second_over) + "+", "");
    r = run({"restore", "plant"});
  }
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("nor put its earlier files back"), std::string::npos) << r.err;
  std::vector<std::string> kept = leftovers(dir);
  std::string kept_names;
  for (const std::string& name : kept) kept_names += name + " ";
  ASSERT_EQ(kept.size(), 5u) << kept_names << r.err;
  const std::string kept_base = kept[0].substr(0, kept[0].size() - 4);
  EXPECT_EQ(kept_base.rfind("plant.old-", 0), 0u) << kept_base;
  EXPECT_NE(r.err.find(kept_base), std::string::npos) << r.err;
  EXPECT_TRUE(object_file_bytes(kept_base, ".d0") == before) << kept_names;
  for (const std::string& name : kept) std::remove(path(name).c_str());

  // Links refused as on a file system without them: the earlier files are copied instead.
  {
    failing_renames failing(std::to_string(first_link), "", "1");  // EPERM
    r = run({"restore", "plant"});
  }
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(object_file_bytes("plant", ".d0") == object_file_bytes("plant", ".bk"));
  EXPECT_EQ(leftovers(dir), std::vector<std::string>{});
}

TEST_F(CliRestoreGraph, GraphDrawsAnEdgeFromEachObjectToEachType) {
  ASSERT_EQ(run({"new", "plant", "odd \"one\"", "pump", "ghost"}).status, 0);
  cli_result all = run({"graph", "plant"});
  ASSERT_EQ(all.status, 0) << all.err;
  const char* const edges[] = {
      "\"pump\" -> \"machine\";",        "\"valve\" -> \"machine\";",
      "\"pump-1\" -> \"pump\";",         "\"valve-7\" -> \"valve\";",
      "\"odd \\\"one\\\"\" -> \"ghost\";", "\"ghost\" [style=dashed",
  };
  for (const char* edge : edges) EXPECT_NE(all.out.find(edge), std::string::npos) << edge;
  // One object: itself and its type closure only.
  cli_result one = run({"graph", "plant", "pump-1"});
  EXPECT_NE(one.out.find("\"pump\" -> \"machine\";"), std::string::npos) << one.out;
  EXPECT_EQ(one.out.find("valve"), std::string::npos) << one.out;
  EXPECT_EQ(run({"graph", "plant", "nobody"}).status, 1);
  if (!dot_installed()) GTEST_SKIP() << "Graphviz's dot is not installed";
  write_file("plant.dot", all.out);
  EXPECT_EQ(std::system(("dot -Tcanon '" + path("plant.dot") + "' >/dev/null").c_str()), 0);
  ASSERT_EQ(run({"graph", "--svg", "plant.svg", "plant"}).status, 0);
  EXPECT_NE(read_file("plant.svg").find("<svg"), std::string::npos);
}

}  // namespace
