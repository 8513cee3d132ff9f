// The C++ face of objdb.hpp: the session and the self-closing object-file handle, values of every
// kind, lookups through type chains and parents, enumerations that outgrow any first buffer,
// queries, object text both ways, and failures as objdb::error with their codes.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "hosts_fixture.h"
#include "objdb/objdb.hpp"
#include "support/test_files.h"

namespace {

using objdb::kind;
using objdb::lookup;
using objdb::value;
using strings = std::vector<std::string>;

// Drives the C++ wrapper against real object files in a folder of the test's own. The session
// member is built before a test body runs and destroyed after TearDown but before the base
// fixture, so the library is started for the whole body. Tests write through an object_file handle
// and read back through the same handle, a reopened one or an imported copy. Failing calls go
// through code_of, which turns the exception into a number that tables can compare, or through try
// blocks where the message matters too. The last test stands outside the fixture because it needs
// the library not started.
class CppHeader : public HostsTest {
 protected:
  objdb::session session;
};

// The code of the objdb::error that call throws, or -1 when it throws none.
template <typename Call>
int code_of(Call call) {
  try {
    call();
  } catch (const objdb::error& e) {
    return e.result();
  }
  return -1;
}

TEST_F(CppHeader, ValuesOfEveryKindComeBackAsSet) {
  const struct {
    const char* why;
    value stored;
  } cases[] = {
      {"a text", value::of_text("Pump one")},
      {"a text holding newlines stays a text", value::of_text("line one\nline two")},
      {"the empty text", value::of_text("")},
      {"a list", value::of_list({"in", "out", "drain"})},
      {"a list of one element", value::of_list({"only"})},
      {"a number", value::of_number(-314.25)},
      {"zero", value::of_number(0.0)},
  };
  auto of = objdb::object_file::create(path("plant"));
  of.create_object("pump");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    of.set("pump", "value", c.stored);  // each replaces the last, whatever its kind
    EXPECT_EQ(of.at("pump", "value"), c.stored);
  }
}

TEST_F(CppHeader, IntegersAndOtherArithmeticTypesAreNumbers) {
  auto of = objdb::object_file::create(path("plant"));
  of.create_object("pump");
  of.set("pump", "count", 3);
  EXPECT_EQ(of.at("pump", "count"), value::of_number(3.0));
  of.set("pump", "count", 0);  // not a null text
  EXPECT_EQ(of.at("pump", "count"), value::of_number(0.0));
  of.set("pump", "count", 7u);
  EXPECT_EQ(of.at("pump", "count"), value::of_number(7.0));
  // 0.25 is a power of two, so widening the float to double is exact and the comparison can be
  // too; 0.1f would not equal 0.1.
  of.set("pump", "ratio", 0.25f);
  EXPECT_EQ(of.at("pump", "ratio"), value::of_number(0.25));
}

TEST_F(CppHeader, TheHandleClosesItselfAndTheValuesStay) {
  {
    auto of = objdb::object_file::create(path("plant"));
    of.create_object("pump");
    of.set("pump", "flow", 12.5);
    of.set("pump", "ports", strings{"in", "out"});
    EXPECT_TRUE(of.is_open());
  }
  // Asks the C call by path, because the handle that could have answered is gone with its scope.
  EXPECT_EQ(objdb_file_is_open(path("plant").c_str()), 0);
  objdb::object_file moved_from(path("plant"), objdb::access::read_only);
  // After the move the file belongs to the new handle: the reads, the refused write and the close
  // below all go through it.
  objdb::object_file of = std::move(moved_from);
  EXPECT_EQ(of.at("pump", "flow").number, 12.5);
  EXPECT_EQ(of.at("pump", "ports").list, (strings{"in", "out"}));
  EXPECT_EQ(code_of([&] { of.set("pump", "flow", 1.0); }), objdb::result_read_only);
  // Closes by hand, so the destructor later meets a handle that is already closed.
  of.close();
  EXPECT_EQ(objdb_file_is_open(path("plant").c_str()), 0);
  EXPECT_FALSE(of.is_open());
}

TEST_F(CppHeader, LookupsFollowTypesWhenAskedAndParentsAlways) {
  auto base = objdb::object_file::create(path("base"));
  base.create_object("valve");
  base.set("valve", "size", 3.0);
  base.create_object("pump-1");
  base.set("pump-1", "site", "north");
  auto of = objdb::object_file::create(path("plant"));
  of.create_object("machine");
  of.set("machine", "maker", "ACME");
  // This pump-1 gets no attributes of its own, so a value found for it below must come from its
  // type or from the pump-1 of the parent file.
  of.create_object("pump-1", {"machine"});
  of.set_parents({path("base")});
  EXPECT_EQ(of.parents(), strings{path("base")});

  // The type machine does hold maker, in this very file, but a plain get does not look along
  // types.
  EXPECT_EQ(of.get("pump-1", "maker"), std::nullopt);
  EXPECT_EQ(of.get("pump-1", "maker", lookup::inherit), value::of_text("ACME"));
  EXPECT_EQ(of.get("pump-1", "site"), value::of_text("north"));    // the parent's object
  EXPECT_EQ(of.get("valve", "size"), value::of_number(3.0));       // only the parent has it
  EXPECT_TRUE(of.has_object("valve"));
  EXPECT_EQ(of.get("nowhere", "size"), std::nullopt);
  // Where get answers a missing attribute with nullopt, at throws.
  EXPECT_EQ(code_of([&] { of.at("pump-1", "colour"); }), objdb::result_no_attribute);
  EXPECT_EQ(of.type_closure("pump-1"), strings{"machine"});
  // An object without types has an empty closure; the object itself is not counted in.
  EXPECT_EQ(of.type_closure("machine"), strings{});
  EXPECT_EQ(of.attributes("valve"), strings{"size"});  // from the parent

  // The base handle is still open here, so the lookup that fails afterwards shows the parent list
  // was emptied, not that the parent file was closed.
  of.remove_parents();
  EXPECT_EQ(of.parents(), strings{});
  EXPECT_EQ(of.get("valve", "size"), std::nullopt);
}

TEST_F(CppHeader, EnumerationsAndQueriesHoldEveryName) {
  // Enough long names that the lists outgrow the first buffers of the header.
  auto of = objdb::object_file::create(path("plant"));
  EXPECT_EQ(of.objects(), strings{});
  strings names;
  // Each name is 29 characters and one to three digits, so the 300 names come to 8700 + 790 = 9490
  // bytes before any separators.
  for (int i = 0; i < 300; ++i) {
    names.push_back("pump-with-a-rather-long-name-" + std::to_string(i));
    of.create_object(names.back());
    of.set(names.back(), "kind", i % 3 == 0 ? "rotary" : "piston");
  }
  strings listed = of.objects();
  // The order of enumeration is not part of the check, so both lists are sorted. The sort is by
  // text, which puts 10 before 2, and the creation order in names would not match it.
  std::sort(listed.begin(), listed.end());
  strings expected = names;
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(listed, expected);

  strings rotary = of.find({{"kind", "rotary"}});
  // The multiples of 3 from 0 to 297 make 100 rotary pumps.
  EXPECT_EQ(rotary.size(), 100u);
  for (const std::string& name : rotary) EXPECT_EQ(of.at(name, "kind").text, "rotary");
  EXPECT_EQ(of.find({{"kind", "gear"}}), strings{});
  // Of the candidates, number 0 is rotary, number 1 is a piston pump, and the name without an
  // object is dropped without an error.
  EXPECT_EQ(of.find_among({names[0], names[1], "no-such-pump"}, {{"kind", "rotary"}}),
            strings{names[0]});

  of.create_object("many");
  strings attributes;
  for (int i = 0; i < 400; ++i) attributes.push_back("attribute-" + std::to_string(i));
  for (const std::string& a : attributes) of.add_attribute("many", a);
  strings got = of.attributes("many");
  std::sort(got.begin(), got.end());
  std::sort(attributes.begin(), attributes.end());
  EXPECT_EQ(got, attributes);
  of.create_object("bare");
  // An object without attributes gives an empty list, while a missing object is an error.
  EXPECT_EQ(of.attributes("bare"), strings{});
  EXPECT_EQ(code_of([&] { of.attributes("nowhere"); }), objdb::result_no_object);
}

TEST_F(CppHeader, ObjectTextGoesOutAndComesBack) {
  const std::string text = path("plant.txt");
  {
    auto of = objdb::object_file::create(path("plant"));
    of.create_object("machine");
    of.create_object("pump-1", {"machine"});
    of.set("pump-1", "flow", 12.5);
    of.set("pump-1", "ports", strings{"in", "out"});
    of.set("pump-1", "name", "Pump one");
    of.create_object("spare");
    of.export_text(text, {"pump-1"});
  }
  const std::string written = read_file(text);
  EXPECT_NE(written.find("pump-1"), std::string::npos);
  EXPECT_EQ(written.find("spare"), std::string::npos);  // only the object named

  auto copy = objdb::object_file::import_new(path("copy"), text);
  // The type machine was not exported, so the copy has no such object, yet the closure checked
  // below still names it: a type is kept by name.
  EXPECT_EQ(copy.objects(), strings{"pump-1"});
  EXPECT_EQ(copy.at("pump-1", "flow"), value::of_number(12.5));
  EXPECT_EQ(copy.at("pump-1", "ports"), value::of_list({"in", "out"}));
  EXPECT_EQ(copy.at("pump-1", "name"), value::of_text("Pump one"));
  EXPECT_EQ(copy.type_closure("pump-1"), strings{"machine"});

  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before import_text reads it.
  std::ofstream(path("more.txt")) << "Object: valve\n  size : 3\n";
  copy.import_text(path("more.txt"));
  EXPECT_EQ(copy.at("valve", "size"), value::of_number(3.0));
  // Importing into a file that already has objects adds to them and does not start it afresh.
  EXPECT_TRUE(copy.has_object("pump-1"));
}

TEST_F(CppHeader, FailuresCarryTheirCodesAndText) {
  auto of = objdb::object_file::create(path("plant"));
  of.create_object("pump");
  // Written out instead of using code_of because the message and the what() text are checked as
  // well as the code.
  try {
    of.create_object("pump");
    FAIL() << "no error";
  } catch (const objdb::error& e) {
    EXPECT_EQ(e.result(), objdb::result_object_exists);
    EXPECT_EQ(e.text(), "ZEL - error 10.");
    EXPECT_NE(std::string(e.what()).find("pump"), std::string::npos);
  }
  try {
    objdb::object_file missing(path("missing"));
    FAIL() << "no error";
  } catch (const objdb::error& e) {
    EXPECT_EQ(e.result(), 21);  // its .d01 is not there
  }
  try {
    of.set("valve", "size", 3.0);
    FAIL() << "no error";
  } catch (const objdb::error& e) {
    EXPECT_EQ(e.result(), objdb::result_no_object);
    EXPECT_LT(e.engine_result(), 0);  // the engine's search for the name came back empty
  }
  // The overlong cases must fail with the too-long code before anything is stored; 128 bytes is
  // one more than an object name may hold.
  const struct {
    const char* why;
    std::function<void()> call;
    int result;
  } cases[] = {
      {"deleting an object that is not there", [&] { of.delete_object("valve"); },
       objdb::result_no_object},
      {"deleting an attribute that is not there", [&] { of.delete_attribute("pump", "size"); },
       objdb::result_no_attribute},
      {"an object name over its field", [&] { of.create_object(std::string(128, 'o')); },
       objdb::result_too_long},
      {"a value over its field", [&] { of.set("pump", "note", std::string(6144, 'v')); },
       objdb::result_too_long},
      {"a path over its field", [&] { objdb::object_file::create(std::string(508, 'p')); },
       objdb::result_too_long},
      {"a type closure of no object", [&] { of.type_closure("valve"); },
       objdb::result_no_object},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(code_of(c.call), c.result);
  }
  // A newline separates the elements of a stored list, so this one element would read back as two.
  // The header refuses it with a standard exception instead of an objdb::error, which keeps it out
  // of the table above.
  EXPECT_THROW(of.set("pump", "ports", strings{"one\ntwo"}), std::invalid_argument);
}

// A plain TEST, so no fixture holds a session open. The block first starts and ends one, which
// checks the state after an end and not just that of a library never started.
TEST(CppSession, CallsOutsideASessionFailWithNotStarted) {
  { objdb::session session; }
  EXPECT_EQ(code_of([] { objdb::object_file::create("/nonexistent/plant"); }),
            objdb::result_not_started);
  // The version is a static call and answers without a session.
  EXPECT_EQ(objdb::session::version(), std::to_string(OBJDB_VERSION_MAJOR) + "." +
                                           std::to_string(OBJDB_VERSION_MINOR) + "." +
                                           std::to_string(OBJDB_VERSION_PATCH));
}

}  // namespace
