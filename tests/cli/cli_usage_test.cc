// The tool's conventions: --help for the tool and every subcommand, --version, usage faults with
// exit status 2 and a message on standard error, nothing on standard output for them.
#include <algorithm>

#include "cli_runner.h"

namespace {

// The names the two help tests go through. The last test of the file reads its names from the help
// text instead, where it also expects restore.
const char* const subcommands[] = {"create", "import", "export", "show", "new",   "set",
                                   "get",    "del",    "ls",     "find", "types", "check",
                                   "reorg",  "backup", "copy",   "rm"};

TEST_F(CliTest, ToolHelpNamesEverySubcommandAndTheExitStatuses) {
  cli_result r = run({"--help"});
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  for (const char* name : subcommands) {
    // The newline and two blanks before the name and the blank after it tie the match to the start
    // of a list line, so a mention inside a sentence does not count.
    EXPECT_NE(r.out.find(std::string("\n  ") + name + " "), std::string::npos) << name;
  }
  EXPECT_NE(r.out.find("exit status"), std::string::npos);
  EXPECT_EQ(run({"help"}).out, r.out);
}

TEST_F(CliTest, EverySubcommandHasItsOwnHelp) {
  for (const char* name : subcommands) {
    cli_result r = run({name, "--help"});
    EXPECT_EQ(r.status, 0) << name;
    EXPECT_EQ(r.out.rfind(std::string("usage: objdb ") + name + " ", 0), 0u) << name << r.out;
    EXPECT_NE(r.out.find("--help"), std::string::npos) << name;
    // `help NAME`, `NAME --help` and `NAME -h` have to print the same text to the byte.
    EXPECT_EQ(run({"help", name}).out, r.out) << name;
    EXPECT_EQ(run({name, "-h"}).out, r.out) << name;
  }
}

TEST_F(CliTest, VersionIsPrinted) {
  for (const char* form : {"--version", "-V", "version"}) {
    cli_result r = run({form});
    EXPECT_EQ(r.status, 0);
    // The expected version comes from a macro, so a new version needs no change here.
    EXPECT_EQ(r.out, std::string("objdb ") + OBJDB_VERSION_TEXT + "\n") << form;
  }
}

struct usage_case {
  std::vector<std::string> args;
  const char* message;  // part of the first line on standard error
};

TEST_F(CliTest, UsageFaultsExitWithTwo) {
  // The test creates no object file, yet the cases expect 2 and not 1: arguments are judged before
  // any file matters. An option before the subcommand is checked as the tool's own, and one after
  // it as the subcommand's. A repeated -i is reported under its long name, --inherit.
  const usage_case cases[] = {
      {{}, "usage: objdb"},
      {{"frobnicate"}, "unknown subcommand 'frobnicate'"},
      {{"--frob", "ls", "x"}, "unknown option '--frob'"},
      {{"ls"}, "too few arguments"},
      {{"ls", "a", "b", "c"}, "too many arguments"},
      {{"ls", "--bogus", "a"}, "unknown option '--bogus'"},
      {{"get", "--parent"}, "option --parent needs a value"},
      {{"get", "--inherit=yes", "a", "b", "c"}, "option --inherit takes no value"},
      {{"get", "-i", "-i", "a", "b", "c"}, "option --inherit given twice"},
      {{"set", "--number", "f", "o", "a", "ten"}, "'ten' is not a number"},
      {{"set", "f", "o", "a", "one", "two"}, "give one VALUE, or --list for several"},
      {{"set", "--text", "--list", "f", "o", "a", "v"}, "give only one of"},
      {{"find", "f", "flow=12"}, "condition 'flow=12' has no colon"},
      {{"import", "--existing", "--replace", "f", "t"}, "give only one of"},
      {{"ls", "--parent", "p", "f"}, "--parent needs an OBJECT"},
  };
  for (const usage_case& c : cases) {
    cli_result r = run(c.args);
    // Status 2 is kept for a wrong command line; an operation that was understood but failed gives
    // 1.
    EXPECT_EQ(r.status, 2) << c.message;
    EXPECT_EQ(r.out, "") << c.message;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.message << "\n" << r.err;
  }
}

TEST_F(CliTest, LockingStartsTheLibraryWithRegionLocking) {
  ASSERT_EQ(run({"--locking", "import", "plant", example_text()}).status, 0);
  ASSERT_EQ(run({"--locking", "set", "plant", "pump-1", "flow", "3"}).status, 0);
  EXPECT_EQ(run({"--locking", "get", "plant", "pump-1", "flow"}).out, "3\n");
  // What was written with --locking reads the same without it.
  EXPECT_EQ(run({"get", "plant", "pump-1", "flow"}).out, "3\n");
}

TEST_F(CliTest, OptionsMayFollowArgumentsAndDoubleDashEndsThem) {
  ASSERT_EQ(run({"import", "plant", example_text()}).status, 0);
  EXPECT_EQ(run({"get", "plant", "pump-1", "maker", "--inherit"}).out, "Acme Works\n");
  EXPECT_EQ(run({"get", "--inherit", "plant", "pump-1", "maker"}).out, "Acme Works\n");
  // Status 2 shows that the argument was refused as an unknown option, before any object was made.
  ASSERT_EQ(run({"new", "plant", "-x"}).status, 2);  // "-x" read as an option
  ASSERT_EQ(run({"new", "--", "plant", "-x"}).status, 0);
  EXPECT_EQ(run({"ls", "plant"}).out.find("-x\n") != std::string::npos, true);
}

}  // namespace

namespace {

// The subcommands the tool's help lists.
std::vector<std::string> listed_subcommands(const std::string& help) {
  std::vector<std::string> names;
  bool in_list = false;
  // Lines before "subcommands:" are passed over, then each line indented by two blanks gives a
  // name, and the first line without that indent ends the list.
  for (const std::string& line : lines_of(help)) {
    if (line == "subcommands:") {
      in_list = true;
    } else if (in_list && line.rfind("  ", 0) == 0) {
      // For "  ls  text" the blank after the name is at 4, so substr(2, 2) gives "ls". A line
      // indented by three blanks would give an empty name, so the help must keep its names at
      // exactly two.
      names.push_back(line.substr(2, line.find(' ', 2) - 2));
    } else if (in_list) {
      // Stopping here keeps indented lines of later sections from being taken for subcommands.
      break;
    }
  }
  return names;
}

TEST_F(CliTest, ManPageAndCompletionKnowEverySubcommand) {
  const std::vector<std::string> names = listed_subcommands(run({"--help"}).out);
  // With an empty list the loops below would pass without checking anything, so one known name has
  // to be found first.
  ASSERT_NE(std::find(names.begin(), names.end(), "restore"), names.end());
  // The global read_file takes a full path, here into the source tree; the fixture's own reads
  // from the scratch directory.
  const std::string man = ::read_file(std::string(OBJDB_SOURCE_DIR) + "/tools/objdb.1");
  for (const std::string& name : names)
    EXPECT_NE(man.find("\\fB" + name + "\\fR"), std::string::npos) << name;
  // The completion offers each subcommand after "objdb", and an option of it after its name.
  const std::string completion = std::string(OBJDB_SOURCE_DIR) + "/tools/objdb.bash-completion";
  // Bash normally sets COMP_WORDS and COMP_CWORD itself; the script sets them by hand, calls
  // _objdb and prints COMPREPLY one entry to a line. The words are pasted in as shell text, so an
  // empty word must be written '', and current counts from 0 with "objdb" as word 0.
  auto complete = [&](const std::string& words, int current) {
    write_file("complete.sh", "source '" + completion + "'\nCOMP_WORDS=(" + words +
                                  ")\nCOMP_CWORD=" + std::to_string(current) +
                                  "\n_objdb\nprintf '%s\\n' \"${COMPREPLY[@]}\"\n");
    std::string out_path = path("complete.out");
    // Standard error goes into the same file, so a complaint from bash turns up in the text that
    // is compared.
    std::system(("bash '" + path("complete.sh") + "' > '" + out_path + "' 2>&1").c_str());
    return read_file("complete.out");
  };
  const std::string all = complete("objdb ''", 1);
  for (const std::string& name : names)
    EXPECT_NE(all.find(name + "\n"), std::string::npos) << name << "\n" << all;
  EXPECT_EQ(complete("objdb import --re", 2), "--replace\n--report\n");
  // Here -q is word 1, graph word 2 and "--" word 3, so the completion has to look past the tool's
  // option to find the subcommand.
  EXPECT_EQ(complete("objdb -q graph --", 3), "--help\n--svg\n");
}

}  // namespace
