// Objects and values through the tool: new, set in its forms, get with and without inheritance
// and parent object files, del; and the failures that name a result code.
#include "cli_runner.h"

namespace {

struct CliValues : CliTest {
  // If one of these checks fails, the test body does not run, so the tests can count on f holding
  // base and thing.
  void SetUp() override {
    CliTest::SetUp();
    ASSERT_EQ(run({"create", "f"}).status, 0);
    ASSERT_EQ(run({"new", "f", "base"}).status, 0);
    // The argument after the new object's name is its type: thing is a base, which the inheritance
    // test builds on.
    ASSERT_EQ(run({"new", "f", "thing", "base"}).status, 0);
  }
};

struct set_case {
  std::vector<std::string> set;  // options and values after OBJFILE OBJECT ATTRIBUTE
  const char* printed;           // what get --kind prints
};

TEST_F(CliValues, SetStoresTheKindItIsToldOrTheOneTheValueReadsAs) {
  // Without an option the whole value decides: "12.5" is a number, "12.5 bar" is not. The empty
  // value is a text and prints its kind followed by an empty line.
  const set_case cases[] = {
      {{"12.5"}, "number\n12.5\n"},        // reads as a number
      {{"12.5 bar"}, "text\n12.5 bar\n"},  // a number with a unit is a text
      {{"--text", "7"}, "text\n7\n"},
      {{"--number", "-0.5"}, "number\n-0.5\n"},
      {{"-2"}, "number\n-2\n"},  // a negative number is no option
      {{"--list", "a", "b c"}, "list\na\nb c\n"},
      {{"--list", "only"}, "list\nonly\n"},  // a list of one element stays a list
      {{""}, "text\n\n"},
  };
  // All cases set the same attribute, so each one also checks that a value of another kind is
  // fully replaced, as when the text "b c" in a list gives way to a single element.
  for (const set_case& c : cases) {
    std::vector<std::string> args = {"set", "f", "thing", "v"};
    args.insert(args.end(), c.set.begin(), c.set.end());
    cli_result r = run(args);
    ASSERT_EQ(r.status, 0) << c.printed << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(run({"get", "--kind", "f", "thing", "v"}).out, c.printed);
  }
}

TEST_F(CliValues, AppendAddsToAList) {
  ASSERT_EQ(run({"set", "-l", "f", "thing", "tags", "a", "b"}).status, 0);
  ASSERT_EQ(run({"set", "--append", "f", "thing", "tags", "c"}).status, 0);
  EXPECT_EQ(run({"get", "f", "thing", "tags"}).out, "a\nb\nc\n");
  // Without --append the list is replaced as a whole: z alone remains of a, b and c.
  ASSERT_EQ(run({"set", "-l", "f", "thing", "tags", "z"}).status, 0);
  EXPECT_EQ(run({"get", "f", "thing", "tags"}).out, "z\n");
}

TEST_F(CliValues, GetInheritsAlongTypesOnlyWhenAsked) {
  ASSERT_EQ(run({"set", "f", "base", "colour", "red"}).status, 0);
  // colour is set on base only. A plain get looks at thing alone and fails with result 3, although
  // its type has the value.
  cli_result plain = run({"get", "f", "thing", "colour"});
  EXPECT_EQ(plain.status, 1);
  EXPECT_EQ(plain.out, "");
  EXPECT_NE(plain.err.find("result 3 (no such attribute, or nothing to report) [ZEL - error 3.]"),
            std::string::npos)
      << plain.err;
  EXPECT_EQ(run({"get", "-i", "f", "thing", "colour"}).out, "red\n");
  // From here both objects have a colour, and the object's own value goes before the inherited
  // one.
  ASSERT_EQ(run({"set", "f", "thing", "colour", "blue"}).status, 0);
  EXPECT_EQ(run({"get", "-i", "f", "thing", "colour"}).out, "blue\n");
  // The type given to `new` can be read like an attribute, without --inherit.
  EXPECT_EQ(run({"get", "f", "thing", "type"}).out, "base\n");
}

TEST_F(CliValues, GetTriesParentObjectFilesInTheirOrder) {
  ASSERT_EQ(run({"create", "p1"}).status, 0);
  ASSERT_EQ(run({"create", "p2"}).status, 0);
  // Both parents have an object thing but at first only p2 gives it a size, so the search has to
  // go on past a parent where the object exists and the attribute does not.
  for (const char* p : {"p1", "p2"}) ASSERT_EQ(run({"new", p, "thing"}).status, 0);
  ASSERT_EQ(run({"set", "p2", "thing", "size", "from p2"}).status, 0);
  EXPECT_EQ(run({"get", "f", "thing", "size"}).status, 1);
  EXPECT_EQ(run({"get", "-p", "p1", "-p", "p2", "f", "thing", "size"}).out, "from p2\n");
  ASSERT_EQ(run({"set", "p1", "thing", "size", "from p1"}).status, 0);
  EXPECT_EQ(run({"get", "-p", "p1", "-p", "p2", "f", "thing", "size"}).out, "from p1\n");
  // With the same files and values, swapping the two -p options swaps the answer: their order on
  // the command line decides.
  EXPECT_EQ(run({"get", "-p", "p2", "-p", "p1", "f", "thing", "size"}).out, "from p2\n");
  // A parent that does not exist is a failed try, not a failure of the whole search.
  EXPECT_EQ(run({"get", "-p", "missing", "-p", "p2", "f", "thing", "size"}).out, "from p2\n");
}

TEST_F(CliValues, DelRemovesAnAttributeOrTheObject) {
  ASSERT_EQ(run({"set", "f", "thing", "a", "1"}).status, 0);
  ASSERT_EQ(run({"del", "f", "thing", "a"}).status, 0);
  EXPECT_EQ(run({"get", "f", "thing", "a"}).status, 1);
  // Without an attribute name, del removes the object itself. Its type, base, stays.
  ASSERT_EQ(run({"del", "f", "thing"}).status, 0);
  EXPECT_EQ(run({"ls", "f"}).out, "base\n");
  // Deleting what is already gone is a failure with result 1, not a silent success.
  cli_result again = run({"del", "f", "thing"});
  EXPECT_EQ(again.status, 1);
  EXPECT_NE(again.err.find("cannot delete object 'thing': result 1 (no such object"),
            std::string::npos)
      << again.err;
}

struct failure_case {
  std::vector<std::string> args;
  const char* message;
};

TEST_F(CliValues, FailuresNameTheResultCodeAndItsMeaning) {
  // A name of 200 characters is too long for an object, which gives result 14.
  const std::string long_name(200, 'n');
  const failure_case cases[] = {
      {{"set", "f", "nobody", "a", "1"}, "result 1 (no such object"},
      {{"new", "f", "thing"}, "result 10 (the object exists already)"},
      {{"new", "f", long_name}, "result 14 (an argument or result does not fit"},
      {{"get", "f", "nobody", "a"}, "result 1 (no such object"},
      {{"del", "f", "thing", "nothing"}, "result 3 (no such attribute"},
      {{"set", "nofile", "thing", "a", "1"}, "no object file 'nofile': result 21 (.d01 is missing"},
      {{"get", "nofile", "thing", "a"}, "result 21"},
  };
  for (const failure_case& c : cases) {
    cli_result r = run(c.args);
    EXPECT_EQ(r.status, 1) << c.message;
    EXPECT_EQ(r.out, "") << c.message;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.message << "\n" << r.err;
    // Each message begins with the tool and the subcommand that failed, such as "objdb set: ".
    EXPECT_EQ(r.err.rfind("objdb " + c.args[0] + ": ", 0), 0u) << r.err;
  }
}

TEST_F(CliValues, AMissingPartOfTheObjectFileIsNamed) {
  // The other four parts are still there. The attribute was never set either, but the missing part
  // is reported (24) and not the missing attribute (3).
  ASSERT_EQ(std::remove(path("f.d04").c_str()), 0);
  cli_result r = run({"get", "f", "thing", "a"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("result 24 (.d04 is missing"), std::string::npos) << r.err;
}

}  // namespace
