// The call of a function that an attribute names, with the project's test plugin: the record the
// function gets, byte for byte; the function's result passed through; -1 for a library or
// function that cannot be found; 0 when the value cannot be read or does not fit; values found
// along a type chain and in a parent; every load released again.
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "api/api_fixture.h"
#include "objstore/obj_codes.h"
#include "objdb/objdb_calls.h"

namespace {

constexpr char PLUGIN[] = OBJDB_TEST_PLUGIN_PATH;

struct CallFunction : ApiFixture {
  std::string of;
  void SetUp() override {
    ApiFixture::SetUp();
    of = path("pumps");
    ASSERT_EQ(objdb_create_file(of.c_str()), 1);
    ASSERT_EQ(objdb_create_object(of.c_str(), "pump", ""), 1);
  }

  // Stores value as the pump's "action" (replacing any earlier one) and calls it.
  int call_with(const std::string& value) {
    EXPECT_EQ(objdb_set_text(of.c_str(), "pump", "action", value.c_str()), 1);
    return objdb_call_function(of.c_str(), "pump", "action");
  }

  static std::string names(const std::string& library, const std::string& function) {
    return library + "\n" + function;
  }
};

TEST_F(CallFunction, TheFunctionGetsTheRecordOfTheCall) {
  const std::string dump = path("record.bin");
  ASSERT_EQ(::setenv("OBJDB_TEST_PLUGIN_RECORD", dump.c_str(), 1), 0);
  EXPECT_EQ(call_with(names(PLUGIN, "objdb_test_plugin_dump_record")), 768);
  ::unsetenv("OBJDB_TEST_PLUGIN_RECORD");

  const std::string record = read_file(dump);
  ASSERT_EQ(record.size(), 768u);
  const struct {
    size_t offset;
    size_t size;
    std::string text;
  } fields[] = {
      {0, 512, of},
      {512, 128, "pump"},
      {640, 128, "action"},
  };
  for (const auto& f : fields) {
    SCOPED_TRACE(f.text);
    const std::string field = record.substr(f.offset, f.size);
    EXPECT_EQ(field.substr(0, f.text.size()), f.text);
    EXPECT_EQ(field.substr(f.text.size()), std::string(f.size - f.text.size(), '\0'));
  }
}

TEST_F(CallFunction, ResultOfTheCallByTheNamesInTheValue) {
  const struct {
    std::string value;
    int result;
    const char* why;
  } cases[] = {
      {names(PLUGIN, "objdb_test_plugin_answer"), 42, "the function's own result"},
      {names(PLUGIN, "objdb_test_plugin_answer") + "\nmore", 42, "further elements are not read"},
      {PLUGIN, -1, "one element: an empty function name finds none"},
      {names(PLUGIN, "objdb_no_such_function"), -1, "a missing function"},
      {names("/no/such/dir/libnothing.so", "objdb_test_plugin_answer"), -1, "a missing library"},
      {names("libobjdb_no_such_plugin.so", "f"), -1, "a name the loader does not find"},
      {"\n" + names(PLUGIN, "objdb_test_plugin_answer"), -1, "an empty first element"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(call_with(c.value), c.result);
  }
}

TEST_F(CallFunction, ALibraryNameWithoutPathGoesThroughTheLoadersSearch) {
  // libutil32.so.0 (its SONAME) is a library of this process; ffile_exists has the one-pointer
  // form and says whether the record's first field, the object-file name, names an existing file.
  const std::string function = names("libutil32.so.0", "ffile_exists");
  EXPECT_EQ(call_with(function), 0);
  std::ofstream(of) << "a plain file at the base path";
  EXPECT_NE(call_with(function), 0);
}

TEST_F(CallFunction, ValuesThatCannotBeReadOrDoNotFit) {
  const std::string answer = names(PLUGIN, "objdb_test_plugin_answer");
  ASSERT_EQ(objdb_set_number(of.c_str(), "pump", "power", 2.5), 1);
  ASSERT_EQ(objdb_add_attribute(of.c_str(), "pump", "empty"), 1);
  const struct {
    const char* object;
    const char* attribute;
    int code;
  } unreadable[] = {
      {"pump", "missing", OBJ_R_NO_ATTRIBUTE},
      {"pump", "power", OBJ_OK},   // a number is no text
      {"pump", "empty", OBJ_OK},   // the empty text names nothing
      {"nobody", "action", OBJ_R_NO_OBJECT},
  };
  ASSERT_EQ(objdb_set_text(of.c_str(), "pump", "action", answer.c_str()), 1);
  for (const auto& c : unreadable) {
    SCOPED_TRACE(c.attribute);
    EXPECT_EQ(objdb_call_function(of.c_str(), c.object, c.attribute), 0);
    EXPECT_EQ(objdb_result(), c.code);
  }
  EXPECT_EQ(objdb_call_function(path("absent").c_str(), "pump", "action"), 0);
  EXPECT_EQ(objdb_result(), OBJ_R_FILE_D01);
  EXPECT_EQ(objdb_call_function(of.c_str(), std::string(128, 'p').c_str(), "action"), 0);
  EXPECT_EQ(objdb_result(), OBJ_R_TOO_LONG);

  // The value may hold 1023 characters; one more is refused before any library is loaded.
  const std::string dump = path("record.bin");
  ASSERT_EQ(::setenv("OBJDB_TEST_PLUGIN_RECORD", dump.c_str(), 1), 0);
  const std::string called = names(PLUGIN, "objdb_test_plugin_dump_record") + "\n";
  EXPECT_EQ(call_with(called + std::string(1023 - called.size(), 'x')), 768);
  ASSERT_EQ(std::remove(dump.c_str()), 0);
  EXPECT_EQ(call_with(called + std::string(1024 - called.size(), 'x')), 0);
  EXPECT_EQ(objdb_result(), OBJ_R_TOO_LONG);
  // A library name of 512 characters does not fit its text.
  EXPECT_EQ(call_with(names(std::string(512, 'l'), "f")), 0);
  EXPECT_EQ(objdb_result(), OBJ_R_TOO_LONG);
  ::unsetenv("OBJDB_TEST_PLUGIN_RECORD");
  EXPECT_FALSE(path_exists(dump));
}

TEST_F(CallFunction, TheValueIsFoundAlongTheTypeChainAndInParents) {
  const std::string answer = names(PLUGIN, "objdb_test_plugin_answer");
  ASSERT_EQ(objdb_create_object(of.c_str(), "machine", ""), 1);
  ASSERT_EQ(objdb_set_text(of.c_str(), "machine", "action", answer.c_str()), 1);
  ASSERT_EQ(objdb_create_object(of.c_str(), "motor", "machine"), 1);
  EXPECT_EQ(objdb_call_function(of.c_str(), "motor", "action"), 42);

  const std::string child = path("child");
  ASSERT_EQ(objdb_create_file(child.c_str()), 1);
  ASSERT_EQ(objdb_create_object(child.c_str(), "pump", ""), 1);
  ASSERT_EQ(objdb_set_parents(child.c_str(), of.c_str()), 1);
  EXPECT_EQ(objdb_call_function(child.c_str(), "pump", "action"), 0);  // not there yet
  ASSERT_EQ(objdb_set_text(of.c_str(), "pump", "action", answer.c_str()), 1);
  EXPECT_EQ(objdb_call_function(child.c_str(), "pump", "action"), 42);
}

TEST_F(CallFunction, EveryLoadIsReleasedAfterTheCall) {
  // More calls than the support library holds loads at once.
  ASSERT_EQ(objdb_set_text(of.c_str(), "pump", "action",
                      names(PLUGIN, "objdb_test_plugin_answer").c_str()),
            1);
  for (int i = 0; i < 100; ++i) ASSERT_EQ(objdb_call_function(of.c_str(), "pump", "action"), 42) << i;
}

}  // namespace
