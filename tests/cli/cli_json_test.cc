// JSON through the tool: export --json and import --json carry every kind and the values the
// object text cannot hold exactly (export, import, export again gives the same document), a bad
// document is refused with nothing made, --json of the listing subcommands gives one document
// each, and the text export names the values it cannot hold.
#include <nlohmann/json.hpp>

#include "cli_runner.h"

namespace {

using nlohmann::json;

// Every kind, and the values that the object text gives back otherwise: texts that read as
// numbers, end with a comma, have blanks at their ends, span lines or are no UTF-8; list
// elements with colons, commas and blanks, empty ones, lists of one or no element; numbers that
// six decimals lose, a negative zero, NaN with a payload, an infinity, and another kind letter.
const char* const fixture = R"({"format": "objdb objects", "version": 1, "objects": [
  {"name": "base", "types": [], "attributes": []},
  {"name": "awkward", "types": ["base", "gh\u00f6st"], "attributes": [
    {"name": "code", "kind": "text", "value": "000123"},
    {"name": "comma", "kind": "text", "value": "ends with a comma,"},
    {"name": "blanks", "kind": "text", "value": "  blanks at both ends  "},
    {"name": "lines", "kind": "text", "value": "two\nlines"},
    {"name": "empty", "kind": "text", "value": ""},
    {"name": "bytes", "kind": "text", "value": {"hex": "fffe41"}},
    {"name": "a:b", "kind": "text", "value": "/* no comment */"},
    {"name": "odd", "kind": "list", "value": ["a : b", "", "x,", " y "]},
    {"name": "single", "kind": "list", "value": ["single"]},
    {"name": "none", "kind": "list", "value": []},
    {"name": "small", "kind": "number", "value": 1e-07},
    {"name": "digits", "kind": "number", "value": 0.1234567},
    {"name": "large", "kind": "number", "value": 1e300},
    {"name": "zero", "kind": "number", "value": -0.0},
    {"name": "pi", "kind": "number", "value": 3.14159265358979},
    {"name": "nan", "kind": "number", "value": {"bits": "7ff8000000000123"}},
    {"name": "inf", "kind": "number", "value": {"bits": "fff0000000000000"}},
    {"name": "letter", "kind": "number", "letter": "n", "value": 5.0}]}]})";

struct CliJson : CliTest {
  void import_fixture(const std::string& objfile) {
    write_file("fixture.json", fixture);
    cli_result r = run({"import", "--json", objfile, "fixture.json"});
    ASSERT_EQ(r.status, 0) << r.err;
  }
};

TEST_F(CliJson, ExportImportExportGivesTheSameDocument) {
  import_fixture("db");
  cli_result first = run({"export", "--json", "db", "-"});
  ASSERT_EQ(first.status, 0) << first.err;
  EXPECT_EQ(json::parse(first.out)["objects"], json::parse(fixture)["objects"]);
  write_file("first.json", first.out);
  ASSERT_EQ(run({"import", "--json", "again", "first.json"}).status, 0);
  cli_result second = run({"export", "--json", "again", "-"});
  EXPECT_EQ(second.out, first.out);
  // Values read back through get as they were given.
  struct value_case {
    const char* attribute;
    const char* out;
  };
  const value_case values[] = {
      {"code", "000123\n"},  {"blanks", "  blanks at both ends  \n"}, {"small", "1e-07\n"},
      {"zero", "-0\n"},      {"pi", "3.14159265358979\n"},          {"odd", "a : b\n\nx,\n y \n"},
      {"bytes", "\xff\xfe" "A\n"},
  };
  for (const value_case& v : values)
    EXPECT_EQ(run({"get", "again", "awkward", v.attribute}).out, v.out) << v.attribute;
  // The document names the order of the attributes; the negative zero keeps its sign.
  EXPECT_NE(first.out.find("\"value\": -0.0"), std::string::npos);
}

TEST_F(CliJson, TheTextExportNamesTheValuesItCannotHold) {
  import_fixture("db");
  cli_result r = run({"export", "db", "out.txt"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(exists("out.txt"));  // the file is written all the same
  const char* const lossy[] = {"code", "comma", "blanks", "lines", "a:b", "odd", "single",
                               "none", "nan", "inf", "letter"};
  for (const char* name : lossy)
    EXPECT_NE(r.err.find(std::string("attribute \"") + name + "\" does not survive"),
              std::string::npos)
        << name << "\n" << r.err;
  for (const char* name : {"empty", "small", "digits", "large", "zero", "pi", "bytes"})
    EXPECT_EQ(r.err.find(std::string("attribute \"") + name + "\""), std::string::npos) << name;
  EXPECT_NE(r.err.find("'export --json' keeps them exactly"), std::string::npos);
  // An object file the text holds exactly exports without a word.
  ASSERT_EQ(run({"import", "plant", example_text()}).status, 0);
  EXPECT_EQ(run({"export", "plant", "plant.txt"}).err, "");
}

struct bad_document_case {
  const char* document;
  const char* message;
};

TEST_F(CliJson, ABadDocumentIsRefusedWithNothingMade) {
  const bad_document_case cases[] = {
      {"{\"objects\": [", "is no JSON document"},
      {"[1, 2]", "must be a JSON object with \"objects\""},
      {R"({"objects": [{"types": []}]})", "objects[0]: has no \"name\""},
      {R"({"objects": [{"name": "a", "attributes": [{"name": "x", "kind": "blob", "value": 1}]}]})",
       "objects[0].attributes[0].kind: must be \"text\", \"list\" or \"number\""},
      {R"({"objects": [{"name": "a",
           "attributes": [{"name": "x", "kind": "number", "value": "1"}]}]})",
       "objects[0].attributes[0].value: a number must be"},
      {R"({"objects": [{"name": "a"}, {"name": "a"}]})", "cannot create object 'a' (objects[1])"},
      {R"({"format": "other", "objects": []})", "format: must be \"objdb objects\""},
  };
  for (const bad_document_case& c : cases) {
    write_file("bad.json", c.document);
    cli_result r = run({"import", "--json", "db", "bad.json"});
    EXPECT_EQ(r.status, 1) << c.document;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.document << "\n" << r.err;
    EXPECT_FALSE(exists("db.d01")) << c.document;
  }
  // Into an existing object file: a failure leaves it as it was, a success adds.
  ASSERT_EQ(run({"import", "plant", example_text()}).status, 0);
  const std::string before = run({"export", "--json", "plant", "-"}).out;
  write_file("more.json", R"({"objects": [{"name": "new-one"}, {"name": "pump-1"}]})");
  cli_result clash = run({"import", "--json", "--existing", "plant", "more.json"});
  EXPECT_EQ(clash.status, 1);
  EXPECT_NE(clash.err.find("result 10"), std::string::npos) << clash.err;
  EXPECT_EQ(run({"export", "--json", "plant", "-"}).out, before);
  write_file("more.json", R"({"objects": [{"name": "new-one", "types": ["pump"]}]})");
  ASSERT_EQ(run({"import", "--json", "--existing", "plant", "more.json"}).status, 0);
  EXPECT_EQ(run({"get", "--inherit", "plant", "new-one", "voltage"}).out, "400\n");
}

TEST_F(CliJson, ListingSubcommandsGiveOneDocumentEach) {
  ASSERT_EQ(run({"import", "plant", example_text()}).status, 0);
  struct document_case {
    std::vector<std::string> args;
    int status;
    const char* expected;  // the document, as JSON
  };
  const document_case cases[] = {
      {{"ls", "--json", "plant"}, 0,
       R"({"objfile": "plant", "objects": ["machine", "pump", "valve", "pump-1", "pump-2",
           "valve-7"]})"},
      {{"ls", "--json", "plant", "pump-1"}, 0,
       R"({"objfile": "plant", "object": "pump-1", "attributes": ["tags", "flow"]})"},
      {{"find", "--json", "plant", "flow:12.5"}, 0,
       R"({"objfile": "plant", "objects": ["pump-1"]})"},
      {{"find", "--json", "plant", "flow:99"}, 1, R"({"objfile": "plant", "objects": []})"},
      {{"types", "--json", "plant", "pump-1"}, 0,
       R"({"objfile": "plant", "object": "pump-1", "types": ["pump", "machine"]})"},
      {{"get", "--json", "plant", "pump-1", "tags"}, 0,
       R"({"objfile": "plant", "object": "pump-1", "attribute": "tags", "kind": "list",
           "value": ["cooling", "north hall"]})"},
      {{"get", "--json", "plant", "pump-1", "flow"}, 0,
       R"({"objfile": "plant", "object": "pump-1", "attribute": "flow", "kind": "number",
           "value": 12.5})"},
  };
  for (const document_case& c : cases) {
    cli_result r = run(c.args);
    EXPECT_EQ(r.status, c.status) << c.args[0] << r.err;
    EXPECT_EQ(json::parse(r.out), json::parse(c.expected)) << c.args[0] << "\n" << r.out;
  }
  cli_result show = run({"show", "--json", "plant", "pump-2"});
  json objects = json::parse(show.out)["objects"];
  ASSERT_EQ(objects.size(), 1u);
  EXPECT_EQ(objects[0]["name"], "pump-2");
  cli_result check = run({"check", "--json", "plant"});
  EXPECT_EQ(check.status, 0);
  json summary = json::parse(check.out);
  EXPECT_EQ(summary["ok"], true);
  EXPECT_EQ(summary["objects"], 6);
  EXPECT_EQ(summary["problems"], json::array());
}

TEST_F(CliJson, CheckNamesTypesThatAreNoObject) {
  ASSERT_EQ(run({"import", "plant", example_text()}).status, 0);
  ASSERT_EQ(run({"new", "plant", "orphan", "pump", "ghost"}).status, 0);
  cli_result r = run({"check", "plant"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("object 'orphan': its type list names 'ghost', which is no object"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(r.out.find("'pump', which"), std::string::npos);
  json summary = json::parse(run({"check", "--json", "plant"}).out);
  ASSERT_EQ(summary["dangling_types"].size(), 1u);
}

}  // namespace
