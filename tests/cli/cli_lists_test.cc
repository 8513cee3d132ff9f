// Listing through the tool: ls of objects and of one object's attributes, find with conditions,
// types; what an empty answer gives.
#include "cli_runner.h"

namespace {

// Checks what the listing subcommands print and which exit status goes with an empty answer. SetUp
// imports the example as plant for every test, and tests needing other shapes make further objects
// or object files beside it. Output is mostly compared whole, so the order of names is part of
// what is tested. An empty ls or types succeeds, while a find without a match gives 1.
struct CliLists : CliTest {
  void SetUp() override {
    CliTest::SetUp();
    ASSERT_EQ(run({"import", "plant", example_text()}).status, 0);
  }
};

TEST_F(CliLists, LsListsObjectsOrAttributes) {
  EXPECT_EQ(run({"ls", "plant", "pump-1"}).out, "tags\nflow\n");  // newest first
  ASSERT_EQ(run({"new", "plant", "bare"}).status, 0);
  cli_result bare = run({"ls", "plant", "bare"});
  EXPECT_EQ(bare.status, 0);
  EXPECT_EQ(bare.out, "");
  cli_result nobody = run({"ls", "plant", "nobody"});
  EXPECT_EQ(nobody.status, 1);
  EXPECT_NE(nobody.err.find("result 1"), std::string::npos);
  ASSERT_EQ(run({"create", "empty"}).status, 0);
  cli_result empty = run({"ls", "empty"});
  EXPECT_EQ(empty.status, 0);
  EXPECT_EQ(empty.out, "");
}

TEST_F(CliLists, LsOfAnObjectTriesParents) {
  ASSERT_EQ(run({"create", "x"}).status, 0);
  ASSERT_EQ(run({"new", "x", "pump-1"}).status, 0);
  // The pump-1 in x has no attributes of its own; those listed next come from the object of the
  // same name in plant.
  EXPECT_EQ(run({"ls", "x", "pump-1"}).out, "");
  EXPECT_EQ(run({"ls", "--parent", "plant", "x", "pump-1"}).out, "tags\nflow\n");
}

TEST_F(CliLists, LsOfManyObjectsGrowsItsBuffer) {
  std::string text;
  // Each line of the listing is 27 characters, the digits and a newline: 94890 bytes for all 3000,
  // well past 65536.
  for (int i = 0; i < 3000; ++i)
    text += "Object: object-with-a-longish-name-" + std::to_string(i) + "\n";
  write_file("many.txt", text);
  ASSERT_EQ(run({"import", "many", "many.txt"}).status, 0);
  cli_result r = run({"ls", "many"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<std::string> names = lines_of(r.out);
  ASSERT_EQ(names.size(), 3000u);  // more than the first 64 KiB buffer holds
  EXPECT_EQ(names.back(), "object-with-a-longish-name-2999");
}

struct find_case {
  std::vector<std::string> conditions;
  const char* found;
};

TEST_F(CliLists, FindListsTheObjectsMeetingEveryCondition) {
  const find_case cases[] = {
      {{"tags:cooling"}, "pump-1\nvalve-7\n"},  // a list holding the element
      {{"tags:cooling", "diameter:50"}, "valve-7\n"},
      {{"flow:30"}, "pump-2\n"},  // number compared as a number
      {{"flow:30.0"}, "pump-2\n"},
      {{"kind:ball"}, "valve\n"},    // no inheritance: valve-7 lacks kind
      {{"diameter:"}, "valve-7\n"},  // presence only
      {{"type:pump"}, "pump-1\npump-2\n"},
      {{" maker : Acme Works "}, "machine\n"},  // blanks around both parts
      {{}, "machine\npump\nvalve\npump-1\npump-2\nvalve-7\n"},
  };
  for (const find_case& c : cases) {
    std::vector<std::string> args = {"find", "plant"};
    // Each condition is one argument and no shell splits it, so blanks inside it reach the tool.
    args.insert(args.end(), c.conditions.begin(), c.conditions.end());
    cli_result r = run(args);
    EXPECT_EQ(r.status, 0) << c.found << r.err;
    EXPECT_EQ(r.out, c.found);
  }
  // The answer follows the order of the --among options, the reverse of the order ls gives for
  // these two.
  EXPECT_EQ(run({"find", "--among", "valve-7", "--among", "pump-1", "plant", "tags:cooling"}).out,
            "valve-7\npump-1\n");
}

TEST_F(CliLists, FindWithoutAMatchPrintsNothingAndFails) {
  cli_result r = run({"find", "plant", "flow:99"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  // Silence on standard error tells a search without a match from a real failure, which also exits
  // with 1.
  EXPECT_EQ(r.err, "");
}

TEST_F(CliLists, TypesGivesTheClosureBreadthFirst) {
  EXPECT_EQ(run({"types", "plant", "pump-1"}).out, "pump\nmachine\n");
  ASSERT_EQ(run({"new", "plant", "both", "pump", "valve"}).status, 0);
  // Both direct types come before machine, which is listed once though pump and valve each lead to
  // it; depth first would give pump, machine, valve.
  EXPECT_EQ(run({"types", "plant", "both"}).out, "pump\nvalve\nmachine\n");
  cli_result none = run({"types", "plant", "machine"});
  EXPECT_EQ(none.status, 0);
  EXPECT_EQ(none.out, "");
  EXPECT_EQ(run({"types", "plant", "nobody"}).status, 1);
}

}  // namespace
