// restore puts the last backup back (refused while another process holds the object file, or
// without a whole backup), and graph draws the type inheritance as DOT that Graphviz reads.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

#include "cli_runner.h"
#include "support/object_files.h"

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
