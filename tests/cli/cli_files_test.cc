// Whole object files through the tool: create, backup, copy, rm and reorg, and their failures.
#include "cli_runner.h"

namespace {

// Drives whole object files through the built tool and checks exit status, printed text and the
// files on disk, where one object file is the five parts .d01 to .d05. SetUp imports the example
// text as plant into each test's own scratch directory, so a test may change or delete it freely.
// Failed operations are expected to give status 1 and a misused option 2, and several tests read
// the data back afterwards to show that it is unchanged.
struct CliFiles : CliTest {
  void SetUp() override {
    CliTest::SetUp();
    ASSERT_EQ(run({"import", "plant", example_text()}).status, 0);
  }
};

// What ls prints for plant; tests compare it whole, so the order counts as well as the names.
const char* const example_objects = "machine\npump\nvalve\npump-1\npump-2\nvalve-7\n";

TEST_F(CliFiles, CreateRefusesAnObjectFileThatExistsUnlessForced) {
  cli_result r = run({"create", "plant"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("exists (--force replaces it)"), std::string::npos) << r.err;
  EXPECT_EQ(run({"ls", "plant"}).out, example_objects);
  // Forcing drops the six objects the refusal left in place, but the empty object file still has
  // all its parts.
  ASSERT_EQ(run({"create", "--force", "plant"}).status, 0);
  EXPECT_EQ(run({"ls", "plant"}).out, "");
  for (int part = 1; part <= 5; ++part) EXPECT_TRUE(exists("plant.d0" + std::to_string(part)));
}

TEST_F(CliFiles, BackupCopiesTheFiveFiles) {
  cli_result r = run({"backup", "plant"});
  ASSERT_EQ(r.status, 0) << r.err;
  for (int part = 1; part <= 5; ++part) {
    std::string n = std::to_string(part);
    EXPECT_EQ(read_file("plant.bk" + n), read_file("plant.d0" + n)) << part;
  }
}

TEST_F(CliFiles, CopyMakesASecondObjectFile) {
  ASSERT_EQ(run({"copy", "plant", "twin"}).status, 0);
  EXPECT_EQ(run({"ls", "twin"}).out, example_objects);
  ASSERT_EQ(run({"set", "twin", "pump-1", "flow", "1"}).status, 0);
  EXPECT_EQ(run({"get", "plant", "pump-1", "flow"}).out, "12.5\n");  // the source is unchanged
  // The target twin exists by now, so a copy from a missing source must fail without touching it:
  // flow still reads 1 below.
  cli_result missing = run({"copy", "nothing", "twin"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("result 21"), std::string::npos);
  EXPECT_EQ(run({"get", "twin", "pump-1", "flow"}).out, "1\n");
}

TEST_F(CliFiles, CopyOfOneObjectTakesItsValuesButNotItsTypes) {
  ASSERT_EQ(run({"create", "other"}).status, 0);
  cli_result r = run({"copy", "--object", "pump-1", "--as", "p1", "plant", "other"});
  ASSERT_EQ(r.status, 0) << r.err;
  // show prints six decimals where get gives 12.5, and puts the second list element on its own
  // line. No types appear, though pump-1 has some in plant.
  EXPECT_EQ(run({"show", "other", "p1"}).out,
            "Object: p1\n        flow : 12.500000\n        tags : cooling,\n"
            "                       north hall\n");
  ASSERT_EQ(run({"new", "plant", "bare"}).status, 0);
  EXPECT_EQ(run({"copy", "-o", "bare", "plant", "other"}).status, 0);  // no values to copy
  EXPECT_EQ(run({"ls", "other"}).out, "p1\nbare\n");

  cli_result nobody = run({"copy", "-o", "nobody", "plant", "other"});
  EXPECT_EQ(nobody.status, 1);
  EXPECT_NE(nobody.err.find("cannot copy object 'nobody' of 'plant': result 1"), std::string::npos)
      << nobody.err;
  cli_result no_target = run({"copy", "-o", "pump-1", "plant", "nowhere"});
  EXPECT_EQ(no_target.status, 1);
  EXPECT_NE(no_target.err.find("no object file 'nowhere': result 21"), std::string::npos);
  // Naming the copy without choosing an object is a usage error, hence 2 and not 1.
  EXPECT_EQ(run({"copy", "--as", "x", "plant", "other"}).status, 2);
}

TEST_F(CliFiles, RmDeletesTheFiveFiles) {
  ASSERT_EQ(run({"rm", "plant"}).status, 0);
  for (int part = 1; part <= 5; ++part) EXPECT_FALSE(exists("plant.d0" + std::to_string(part)));
  cli_result again = run({"rm", "plant"});
  EXPECT_EQ(again.status, 1);
  EXPECT_NE(again.err.find("no object file 'plant': result 21"), std::string::npos) << again.err;
}

TEST_F(CliFiles, ReorgKeepsTheObjectsAndBacksUpFirst) {
  std::string before = run({"export", "plant", "-"}).out;
  cli_result r = run({"reorg", "plant"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(run({"export", "plant", "-"}).out, before);
  EXPECT_TRUE(exists("plant.bk1"));
  // A successful reorg may leave its backup behind, but none of these work files.
  for (const char* work : {"plant.b01", "plant.b02", "plant.b05", "plant.n01", "plant.n02"})
    EXPECT_FALSE(exists(work)) << work;
  EXPECT_EQ(run({"check", "plant"}).status, 0);
}

TEST_F(CliFiles, MaintenanceOfAMissingObjectFileNamesTheMissingFile) {
  ASSERT_EQ(std::remove(path("plant.d02").c_str()), 0);
  for (const char* command : {"backup", "reorg", "check"}) {
    cli_result r = run({command, "plant"});
    EXPECT_EQ(r.status, 1) << command;
    EXPECT_NE(r.err.find("result 22 (.d02 is missing"), std::string::npos) << command << r.err;
  }
  // Part .d01 is still present, so this holds only if missing parts are noticed before the first
  // backup file is made.
  EXPECT_FALSE(exists("plant.bk1"));
}

TEST_F(CliFiles, ProgressBarsAppearOnATerminalOnly) {
  // Each command line runs twice, through pipes and then on a terminal; import needs --replace
  // because plant already exists.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"import", "--replace", "plant", example_text()},
        std::vector<std::string>{"export", "plant", "out.txt"},
        std::vector<std::string>{"reorg", "plant"}, std::vector<std::string>{"check", "plant"}}) {
    cli_result piped = run(args);
    ASSERT_EQ(piped.status, 0) << args[0] << piped.err;
    EXPECT_EQ(piped.err, "") << args[0];
    cli_result shown = run_on_terminal(args);
    ASSERT_EQ(shown.status, 0) << args[0] << shown.out;
    // A terminal run returns both output streams in out. The carriage return takes the bar back to
    // the start of its line.
    EXPECT_NE(shown.out.find("\r" + args[0] + " ["), std::string::npos) << args[0] << shown.out;
    EXPECT_NE(shown.out.find("] 100%"), std::string::npos) << args[0] << shown.out;
    EXPECT_NE(shown.out.find(" done"), std::string::npos) << args[0] << shown.out;
  }
  cli_result quiet = run_on_terminal({"ls", "plant"});
  EXPECT_EQ(quiet.out.find('['), std::string::npos) << quiet.out;
}

}  // namespace
