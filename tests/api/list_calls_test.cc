// The list exports of the core family as a host calls them: all object names (_qe_ld_5), the
// objects meeting conditions (_qe_ld_1), the listed objects meeting them (_qe_ld_2) and the
// type closure (_qe_ld_7): what lands in the caller's buffer, that a list larger than the
// buffer fails with 14 and leaves it empty without a byte written past it, and that every
// working block is released.
#include <string>
#include <vector>

#include "api/api_fixture.h"
#include "objstore/obj_codes.h"
#include "util32.h"
#include "objdb/objdb_calls.h"

namespace {

// A caller's out buffer of size bytes, prefilled, with guard bytes behind it.
struct out_buffer {
  static constexpr size_t GUARD = 32;
  std::vector<char> bytes;
  explicit out_buffer(size_t size) : bytes(size + GUARD, '#') {}
  char* data() { return bytes.data(); }
  int size() const { return static_cast<int>(bytes.size() - GUARD); }
  std::string text() const { return bytes.data(); }
  bool guard_intact() const {
    for (size_t i = bytes.size() - GUARD; i < bytes.size(); ++i)
      if (bytes[i] != '#') return false;
    return true;
  }
};

struct ListCalls : ApiFixture {
  std::string of;
  void SetUp() override {
    ApiFixture::SetUp();
    of = path("lists");
    ASSERT_EQ(objdb_create_file(of.c_str()), 1);
    // Created in this order; "tulip" is a rose by type, "daisy" has none.
    ASSERT_EQ(objdb_create_object(of.c_str(), "rose", "flower"), 1);
    ASSERT_EQ(objdb_create_object(of.c_str(), "tulip", "rose\nflower"), 1);
    ASSERT_EQ(objdb_create_object(of.c_str(), "daisy", ""), 1);
    ASSERT_EQ(objdb_add_text(of.c_str(), "rose", "colour", "red"), 1);
    ASSERT_EQ(objdb_add_text(of.c_str(), "tulip", "colour", "red\nyellow"), 1);
    ASSERT_EQ(objdb_add_number(of.c_str(), "daisy", "petals", 21.0), 1);
  }
};

TEST_F(ListCalls, AllObjectNamesInTheOrderTheyWereWritten) {
  out_buffer out(100);
  ASSERT_EQ(objdb_object_names(of.c_str(), out.data(), out.size()), 1);
  EXPECT_EQ(out.text(), "rose\ntulip\ndaisy");
}

TEST_F(ListCalls, ObjectsMeetingConditions) {
  const struct {
    std::vector<std::string> conditions;
    const char* selected;
  } cases[] = {
      {{"colour : red"}, "rose\ntulip"},  // a text equal, a list holding it
      {{"colour:red\nyellow"}, "tulip"},
      {{"colour:", "type:flower"}, "rose\ntulip"},
      {{"petals:21"}, "daisy"},
      {{"petals:21", "colour:"}, ""},
      {{}, "rose\ntulip\ndaisy"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> texts = c.conditions;
    texts.emplace_back("");
    std::vector<char*> conditions;
    for (std::string& t : texts) conditions.push_back(t.data());
    SCOPED_TRACE(c.selected);
    out_buffer out(100);
    const int expected_flag = c.selected[0] != '\0' ? 1 : 0;
    EXPECT_EQ(objdb_find(of.c_str(), conditions.data(), out.data(), out.size()), expected_flag);
    EXPECT_EQ(objdb_result(), expected_flag ? OBJ_OK : OBJ_R_NO_OBJECT);
    EXPECT_EQ(out.text(), c.selected);
  }
}

TEST_F(ListCalls, ListedObjectsMeetingConditionsLeaveTheCallersNamesAlone) {
  std::string colour = "colour:red";
  std::string end;
  char* conditions[] = {colour.data(), end.data()};
  const std::string names = "daisy\ntulip\nghost\nrose";
  out_buffer out(100);
  ASSERT_EQ(objdb_find_among(of.c_str(), names.c_str(), 100, conditions, out.data(), out.size()), 1);
  EXPECT_EQ(out.text(), "tulip\nrose");
  EXPECT_EQ(names, "daisy\ntulip\nghost\nrose");
  // The last condition examined stays in the request.
  EXPECT_STREQ(obj_request_block()->attribute_name, "colour");
  EXPECT_STREQ(obj_request_block()->value, "red");

  // Without conditions every listed name comes back, objects or not; no names means all.
  char* none[] = {end.data()};
  ASSERT_EQ(objdb_find_among(of.c_str(), "ghost\ndaisy", 100, none, out.data(), out.size()), 1);
  EXPECT_EQ(out.text(), "ghost\ndaisy");
  ASSERT_EQ(objdb_find_among(of.c_str(), "", 100, conditions, out.data(), out.size()), 1);
  EXPECT_EQ(out.text(), "rose\ntulip");
}

TEST_F(ListCalls, ListLargerThanTheCallersBufferFailsWith14AndLeavesItEmpty) {
  std::string end;
  char* none[] = {end.data()};
  const std::string all = "rose\ntulip\ndaisy";
  const int32_t blocks = qe_fblocks_in_use();
  for (size_t size : {all.size() + 1, all.size(), size_t{1}}) {
    SCOPED_TRACE(size);
    const bool fits = size > all.size();
    out_buffer by_5(size), by_1(size), by_2(size);
    EXPECT_EQ(objdb_object_names(of.c_str(), by_5.data(), by_5.size()), fits ? 1 : 0);
    EXPECT_EQ(objdb_result(), fits ? OBJ_OK : OBJ_R_TOO_LONG);
    EXPECT_EQ(objdb_find(of.c_str(), none, by_1.data(), by_1.size()), fits ? 1 : 0);
    EXPECT_EQ(objdb_result(), fits ? OBJ_OK : OBJ_R_TOO_LONG);
    EXPECT_EQ(objdb_find_among(of.c_str(), all.c_str(), 100, none, by_2.data(), by_2.size()), fits ? 1 : 0);
    EXPECT_EQ(objdb_result(), fits ? OBJ_OK : OBJ_R_TOO_LONG);
    for (const out_buffer* out : {&by_5, &by_1, &by_2}) {
      EXPECT_EQ(out->text(), fits ? all : "");
      EXPECT_TRUE(out->guard_intact());
    }
  }
  EXPECT_EQ(qe_fblocks_in_use(), blocks);
}

TEST_F(ListCalls, TypeClosure) {
  ASSERT_EQ(objdb_create_object(of.c_str(), "A", "B"), 1);
  ASSERT_EQ(objdb_create_object(of.c_str(), "B", "A\nC"), 1);
  ASSERT_EQ(objdb_create_object(of.c_str(), "C", ""), 1);
  std::vector<char> out(6144, '#');
  ASSERT_EQ(objdb_type_closure(of.c_str(), "A", out.data()), 1);
  EXPECT_STREQ(out.data(), "B\nA\nC");
  ASSERT_EQ(objdb_type_closure(of.c_str(), "tulip", out.data()), 1);
  EXPECT_STREQ(out.data(), "rose\nflower");  // "flower" is no object and stays
  EXPECT_EQ(objdb_type_closure(of.c_str(), "daisy", out.data()), 0);
  EXPECT_EQ(objdb_result(), OBJ_R_NO_ATTRIBUTE);
  EXPECT_EQ(objdb_type_closure(of.c_str(), "ghost", out.data()), 0);
  EXPECT_EQ(objdb_result(), OBJ_R_NO_OBJECT);
}

TEST_F(ListCalls, TypeClosureLargerThanAValueFailsWith14) {
  // Two type texts of 25 distinct names of 127 characters (3199 characters each) with no name
  // in common; the closure of top would need 6278 characters.
  auto names = [](char letter) {
    std::string text;
    for (int i = 0; i < 25; ++i)
      text += (i ? "\n" : "") + std::string(125, letter) + std::to_string(10 + i);
    return text;
  };
  std::string first = names('a');
  first.replace(0, 127, "second");  // the first element leads on to the second type text
  ASSERT_EQ(objdb_create_object(of.c_str(), "second", names('b').c_str()), 1);
  ASSERT_EQ(objdb_create_object(of.c_str(), "top", first.c_str()), 1);
  std::vector<char> out(6144, '#');
  EXPECT_EQ(objdb_type_closure(of.c_str(), "top", out.data()), 0);
  EXPECT_EQ(objdb_result(), OBJ_R_TOO_LONG);
  EXPECT_STREQ(obj_request_block()->value, "");
  EXPECT_EQ(out[0], '#');  // the caller's buffer is written only on success
}

TEST_F(ListCalls, ListsOfAReadOnlyObjectFile) {
  ASSERT_EQ(objdb_close_file(of.c_str()), 1);
  ASSERT_EQ(objdb_open_file_read_only(of.c_str()), 1);
  out_buffer out(100);
  ASSERT_EQ(objdb_object_names(of.c_str(), out.data(), out.size()), 1);
  EXPECT_EQ(out.text(), "rose\ntulip\ndaisy");
  std::string colour = "colour:yellow";
  std::string end;
  char* conditions[] = {colour.data(), end.data()};
  ASSERT_EQ(objdb_find(of.c_str(), conditions, out.data(), out.size()), 1);
  EXPECT_EQ(out.text(), "tulip");
  std::vector<char> closure(6144);
  ASSERT_EQ(objdb_type_closure(of.c_str(), "tulip", closure.data()), 1);
  EXPECT_STREQ(closure.data(), "rose\nflower");
}

}  // namespace
