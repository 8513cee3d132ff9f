// The core export family through the calls a host makes: the kind a text is stored with, list
// values added to and replaced, numbers, typed values, the write of the last value read, and
// arguments that do not fit their fields.
#include <cstring>
#include <string>

#include "api/api_fixture.h"
#include "objstore/obj_codes.h"
#include "objdb/objdb_calls.h"

namespace {

struct CoreCalls : ApiFixture {
  std::string of;
  void SetUp() override {
    ApiFixture::SetUp();
    of = path("core");
    ASSERT_EQ(objdb_create_file(of.c_str()), 1);
    ASSERT_EQ(objdb_create_object(of.c_str(), "rose", ""), 1);
  }
};

TEST_F(CoreCalls, TextValuesAreStoredAsTextOrListByTheirElements) {
  const struct {
    const char* text;
    char kind;
  } cases[] = {
      {"red", 'c'},          // one element
      {"red\ngreen", 'x'},   // two elements: a list
      {"\nred\ngreen", 'c'}, // a leading newline keeps it a text
      {"", 'c'},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    ASSERT_EQ(objdb_add_text(of.c_str(), "rose", "colour", c.text), 1);
    auto read = read_value(of, "rose", "colour");
    ASSERT_EQ(read.ok, 1);
    EXPECT_EQ(read.kind, c.kind);
    EXPECT_EQ(read.text, c.text);
  }
}

TEST_F(CoreCalls, ListsAreAddedToOrReplaced) {
  ASSERT_EQ(objdb_append_list(of.c_str(), "rose", "tags", "a"), 1);
  ASSERT_EQ(objdb_append_list(of.c_str(), "rose", "tags", "b"), 1);
  auto both = read_value(of, "rose", "tags");
  EXPECT_EQ(both.kind, 'x');
  EXPECT_EQ(both.text, "a\nb");

  ASSERT_EQ(objdb_set_list(of.c_str(), "rose", "tags", "c"), 1);
  EXPECT_EQ(read_value(of, "rose", "tags").text, "c");

  // _qe_ld_13 with a list replaces an earlier list value.
  ASSERT_EQ(objdb_add_text(of.c_str(), "rose", "tags", "d\ne"), 1);
  EXPECT_EQ(read_value(of, "rose", "tags").text, "d\ne");
}

TEST_F(CoreCalls, NumbersAndTypedValues) {
  ASSERT_EQ(objdb_add_number(of.c_str(), "rose", "height", 1.25), 1);
  auto h = read_value(of, "rose", "height");
  EXPECT_EQ(h.kind, 'f');
  EXPECT_DOUBLE_EQ(h.number, 1.25);
  ASSERT_EQ(objdb_set_number(of.c_str(), "rose", "height", -3e10), 1);
  EXPECT_DOUBLE_EQ(read_value(of, "rose", "height").number, -3e10);

  double number = 7.5;
  ASSERT_EQ(objdb_add_value(of.c_str(), "rose", "petals", "ignored", &number, "f"), 1);
  auto p = read_value(of, "rose", "petals");
  EXPECT_EQ(p.kind, 'f');
  EXPECT_DOUBLE_EQ(p.number, 7.5);
  ASSERT_EQ(objdb_set_value(of.c_str(), "rose", "petals", "five", &number, "c"), 1);
  p = read_value(of, "rose", "petals");
  EXPECT_EQ(p.kind, 'c');
  EXPECT_EQ(p.text, "five");
}

TEST_F(CoreCalls, TheLastValueReadCanBeWrittenElsewhere) {
  ASSERT_EQ(objdb_create_object(of.c_str(), "tulip", ""), 1);
  ASSERT_EQ(objdb_set_list(of.c_str(), "rose", "tags", "a\nb"), 1);
  ASSERT_EQ(read_value(of, "rose", "tags").ok, 1);
  ASSERT_EQ(objdb_store_fetched_value(of.c_str(), "tulip", "tags"), 1);
  auto copied = read_value(of, "tulip", "tags");
  EXPECT_EQ(copied.kind, 'x');
  EXPECT_EQ(copied.text, "a\nb");
}

TEST_F(CoreCalls, ANullTypeTextTakesWhatThePreviousCallLeft) {
  ASSERT_EQ(objdb_add_attribute(of.c_str(), "rose", "flower"), 1);  // leaves "flower" in attribute_name
  ASSERT_EQ(objdb_create_object(of.c_str(), "tulip", nullptr), 1);
  auto type = read_value(of, "tulip", "type");
  ASSERT_EQ(type.ok, 1);
  EXPECT_EQ(type.text, "flower");
}

TEST_F(CoreCalls, ArgumentsThatDoNotFitAreRefusedAndNothingIsWritten) {
  std::string long_object(128, 'o');
  std::string long_text(6144, 't');
  std::string fitting_text(6143 - std::string("note").size(), 't');
  EXPECT_EQ(objdb_create_object(of.c_str(), long_object.c_str(), ""), 0);
  EXPECT_EQ(objdb_result(), OBJ_R_TOO_LONG);
  EXPECT_EQ(objdb_add_text(of.c_str(), "rose", long_text.c_str(), "v"), 0);
  EXPECT_EQ(objdb_result(), OBJ_R_TOO_LONG);
  EXPECT_EQ(objdb_add_text(of.c_str(), "rose", "note", long_text.c_str()), 0);
  EXPECT_EQ(objdb_result(), OBJ_R_TOO_LONG);
  EXPECT_EQ(read_value(of, "rose", "note").ok, 0);
  // A name and value that together fill the record's text area exactly are stored whole.
  ASSERT_EQ(objdb_add_text(of.c_str(), "rose", "note", fitting_text.c_str()), 1);
  EXPECT_EQ(read_value(of, "rose", "note").text, fitting_text);
  // 127 bytes is the longest object name.
  std::string longest(127, 'n');
  EXPECT_EQ(objdb_create_object(of.c_str(), longest.c_str(), ""), 1);
}

TEST_F(CoreCalls, WritesOnAReadOnlyObjectFileGive36) {
  ASSERT_EQ(objdb_close_file(of.c_str()), 1);
  ASSERT_EQ(objdb_open_file_read_only(of.c_str()), 1);
  double one = 1;
  const struct {
    const char* what;
    int flag;
  } calls[] = {
      {"_qe_ld_20", objdb_create_object(of.c_str(), "new", "")},
      {"_qe_ld_25", objdb_delete_object(of.c_str(), "rose")},
      {"_qe_ld_21", objdb_add_attribute(of.c_str(), "rose", "a")},
      {"_qe_ld_13", objdb_add_text(of.c_str(), "rose", "a", "v")},
      {"_qe_ld_19", objdb_set_value(of.c_str(), "rose", "a", "v", &one, "f")},
  };
  for (const auto& c : calls) EXPECT_EQ(c.flag, 0) << c.what;
  EXPECT_EQ(objdb_result(), OBJ_R_READ_ONLY);
  EXPECT_EQ(objdb_engine_result(), 0);
}

TEST_F(CoreCalls, AttributesAreWalkedNewestFirst) {
  for (const char* name : {"a", "b", "c"}) ASSERT_EQ(objdb_add_text(of.c_str(), "rose", name, "v"), 1);
  char out[6144];
  std::string walked;
  ASSERT_EQ(objdb_first_attribute(of.c_str(), "rose", out), 1);
  walked += out;
  while (objdb_next_attribute(of.c_str(), "rose", out) == 1) walked += out;
  EXPECT_EQ(walked, "cba");
  EXPECT_EQ(objdb_result(), OBJ_R_NO_ATTRIBUTE);

  // The forms that keep the name in the library.
  ASSERT_EQ(objdb_first_attribute_kept(of.c_str(), "rose"), 1);
  EXPECT_STREQ(obj_request_block()->attribute_name, "c");
  ASSERT_EQ(objdb_next_attribute_kept(of.c_str(), "rose"), 1);
  EXPECT_STREQ(obj_request_block()->attribute_name, "b");
}

// The conditions array is the caller's, alive only during the call: a later call without
// conditions must not reach back into it.
int select_red(const std::string& of, char* out) {
  char red[] = "colour:red";
  char end[] = "";
  char* conditions[] = {red, end};
  return objdb_find(of.c_str(), conditions, out, 6144);
}

TEST_F(CoreCalls, ConditionsAreBorrowedForOneCallOnly) {
  ASSERT_EQ(objdb_add_text(of.c_str(), "rose", "colour", "red"), 1);
  ASSERT_EQ(objdb_create_object(of.c_str(), "tulip", ""), 1);
  char out[6144];
  ASSERT_EQ(select_red(of, out), 1);
  EXPECT_STREQ(out, "rose");
  char scribble[512];
  std::memset(scribble, 'z', sizeof scribble);  // reuse the stack the array stood on
  EXPECT_EQ(obj_request_block()->conditions, nullptr);
  ASSERT_EQ(objdb_find(of.c_str(), nullptr, out, 6144), 1) << scribble[0];
  EXPECT_STREQ(out, "rose\ntulip") << "no conditions: every object";
}

TEST_F(CoreCalls, ANullTextIsClassifiedByTheValueLeftInTheLibrary) {
  ASSERT_EQ(objdb_add_text(of.c_str(), "rose", "tags", "a\nb"), 1);
  ASSERT_EQ(objdb_add_text(of.c_str(), "rose", "more", nullptr), 1);
  auto more = read_value(of, "rose", "more");
  EXPECT_EQ(more.kind, 'x');
  EXPECT_EQ(more.text, "a\nb");
}

}  // namespace
