// The object copy between object files: every value with its kind, from the object file or from
// a parent of it, an attribute without value anywhere skipped, the three LOBJ messages with the
// code of the failing step, the silent ends, values copied before a failure kept, and the
// support library's blocks released on every path.
#include <string>
#include <vector>

#include "api/api_fixture.h"
#include "objstore/obj_codes.h"
#include "util32.h"
#include "objdb/objdb_calls.h"

namespace {

void collect(const char* text, void* context) {
  static_cast<std::vector<std::string>*>(context)->push_back(text);
}

std::string message(const char* step, int code) {
  return std::string("An error occurred in processing an object file ") + step + "-" +
         std::to_string(code);
}

struct ObjectCopy : ApiFixture {
  std::string source;
  std::string target;
  std::vector<std::string> messages;

  void SetUp() override {
    ApiFixture::SetUp();
    source = path("source");
    target = path("target");
    ASSERT_EQ(objdb_create_file(source.c_str()), 1);
    ASSERT_EQ(objdb_create_file(target.c_str()), 1);
    m_set_message_sink(collect, &messages);
  }

  void TearDown() override {
    m_set_message_sink(nullptr, nullptr);
    ApiFixture::TearDown();
  }

  // Runs the copy and checks that it gave back every block it took.
  int copy(const std::string& from, const char* object, const std::string& to,
           const char* new_object) {
    const int32_t blocks = qe_fblocks_in_use();
    int ok = objdb_copy_object(from.c_str(), object, to.c_str(), new_object);
    EXPECT_EQ(qe_fblocks_in_use(), blocks);
    return ok;
  }

  // An object file holding rose with the given attributes already set by the caller.
  std::string objfile_with_rose(const char* name) {
    std::string base = path(name);
    EXPECT_EQ(objdb_create_file(base.c_str()), 1);
    EXPECT_EQ(objdb_create_object(base.c_str(), "rose", ""), 1);
    return base;
  }
};

TEST_F(ObjectCopy, EveryValueIsCopiedWithItsKind) {
  ASSERT_EQ(objdb_create_object(source.c_str(), "flower", ""), 1);
  ASSERT_EQ(objdb_create_object(source.c_str(), "rose", "flower"), 1);
  ASSERT_EQ(objdb_add_text(source.c_str(), "rose", "colour", "red"), 1);
  ASSERT_EQ(objdb_set_list(source.c_str(), "rose", "tags", "wild\nclimbing"), 1);
  ASSERT_EQ(objdb_add_number(source.c_str(), "rose", "height", 1.5), 1);
  ASSERT_EQ(objdb_add_attribute(source.c_str(), "rose", "note"), 1);  // the empty text

  EXPECT_EQ(copy(source, "rose", target, "briar"), 1);
  EXPECT_TRUE(messages.empty());
  const struct {
    const char* attribute;
    char kind;
    std::string text;
    double number;
  } expected[] = {
      {"colour", 'c', "red", 0},
      {"tags", 'x', "wild\nclimbing", 0},
      {"height", 'f', "", 1.5},
      {"note", 'c', "", 0},
  };
  for (const auto& e : expected) {
    SCOPED_TRACE(e.attribute);
    auto read = read_value(target, "briar", e.attribute);
    ASSERT_EQ(read.ok, 1);
    EXPECT_EQ(read.kind, e.kind);
    if (e.kind == 'f') {
      EXPECT_EQ(read.number, e.number);
    } else {
      EXPECT_EQ(read.text, e.text);
    }
  }
  // The type text is not among the values copied.
  EXPECT_EQ(read_value(target, "briar", "type").ok, 0);
  EXPECT_EQ(read_value(source, "rose", "colour").text, "red");

  // Within one object file, and into an object that exists: its values are set again.
  ASSERT_EQ(objdb_add_text(source.c_str(), "rose", "colour", "pink"), 1);
  EXPECT_EQ(copy(source, "rose", source, "rose2"), 1);
  EXPECT_EQ(read_value(source, "rose2", "colour").text, "pink");
  EXPECT_EQ(copy(source, "rose", target, "briar"), 1);
  EXPECT_EQ(read_value(target, "briar", "colour").text, "pink");
}

TEST_F(ObjectCopy, AnObjectOnlyInAParentIsCopiedFromThere) {
  const std::string parent = objfile_with_rose("parent");
  ASSERT_EQ(objdb_add_text(parent.c_str(), "rose", "colour", "red"), 1);
  ASSERT_EQ(objdb_add_number(parent.c_str(), "rose", "height", 2.0), 1);
  ASSERT_EQ(objdb_set_parents(source.c_str(), parent.c_str()), 1);

  EXPECT_EQ(copy(source, "rose", target, "briar"), 1);
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(read_value(target, "briar", "colour").text, "red");
  EXPECT_EQ(read_value(target, "briar", "height").number, 2.0);
}

TEST_F(ObjectCopy, AnAttributeWithoutValueAnywhereIsSkipped) {
  // rose has no attributes in the source; its names come from the first parent, where colour is
  // the empty text, and the second parent has no colour: after the search the code is 3.
  ASSERT_EQ(objdb_create_object(source.c_str(), "rose", ""), 1);
  const std::string first = objfile_with_rose("first");
  ASSERT_EQ(objdb_add_attribute(first.c_str(), "rose", "colour"), 1);
  ASSERT_EQ(objdb_add_text(first.c_str(), "rose", "scent", "sweet"), 1);
  const std::string second = objfile_with_rose("second");
  ASSERT_EQ(objdb_add_text(second.c_str(), "rose", "thorns", "many"), 1);
  ASSERT_EQ(objdb_set_parents(source.c_str(), (first + "\n" + second).c_str()), 1);

  EXPECT_EQ(copy(source, "rose", target, "briar"), 1);
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(read_value(target, "briar", "scent").text, "sweet");
  EXPECT_EQ(read_value(target, "briar", "colour").ok, 0);
  EXPECT_EQ(objdb_result(), OBJ_R_NO_ATTRIBUTE);
  EXPECT_EQ(read_value(target, "briar", "thorns").ok, 0);
}

TEST_F(ObjectCopy, TheAttributeNamesCannotBeRead) {
  // No attributes in the source, and the parent to try next does not exist.
  ASSERT_EQ(objdb_create_object(source.c_str(), "rose", ""), 1);
  ASSERT_EQ(objdb_set_parents(source.c_str(), path("missing").c_str()), 1);
  EXPECT_EQ(copy(source, "rose", target, "briar"), 0);
  EXPECT_EQ(messages, std::vector<std::string>{message("LOBJ44", OBJ_R_FILE_D01)});
}

TEST_F(ObjectCopy, AValueCannotBeWritten) {
  ASSERT_EQ(objdb_create_object(source.c_str(), "rose", ""), 1);
  ASSERT_EQ(objdb_add_text(source.c_str(), "rose", "colour", "red"), 1);
  ASSERT_EQ(objdb_close_file(target.c_str()), 1);
  ASSERT_EQ(objdb_open_file_read_only(target.c_str()), 1);  // read-only: every write gives 36
  EXPECT_EQ(copy(source, "rose", target, "briar"), 0);
  EXPECT_EQ(messages, std::vector<std::string>{message("LOBJ46", OBJ_R_READ_ONLY)});
}

TEST_F(ObjectCopy, AValueCannotBeReadAndTheValuesBeforeStay) {
  // scent comes first in the names (written last) and is copied; for colour the search ends in
  // a parent that does not exist.
  ASSERT_EQ(objdb_create_object(source.c_str(), "rose", ""), 1);
  const std::string parent = objfile_with_rose("parent");
  ASSERT_EQ(objdb_add_attribute(parent.c_str(), "rose", "colour"), 1);
  ASSERT_EQ(objdb_add_text(parent.c_str(), "rose", "scent", "sweet"), 1);
  ASSERT_EQ(objdb_set_parents(source.c_str(), (parent + "\n" + path("missing")).c_str()), 1);

  EXPECT_EQ(copy(source, "rose", target, "briar"), 0);
  EXPECT_EQ(messages, std::vector<std::string>{message("LOBJ466", OBJ_R_FILE_D01)});
  EXPECT_EQ(read_value(target, "briar", "scent").text, "sweet");
}

TEST_F(ObjectCopy, AMissingObjectAndAnObjectWithoutAttributesEndSilently) {
  EXPECT_EQ(copy(source, "nobody", target, "briar"), 0);
  EXPECT_EQ(objdb_object_exists(target.c_str(), "briar"), 0);  // nothing created

  ASSERT_EQ(objdb_create_object(source.c_str(), "bare", ""), 1);
  EXPECT_EQ(copy(source, "bare", target, "bare2"), 0);
  EXPECT_EQ(objdb_object_exists(target.c_str(), "bare2"), 1);  // created before the names were read
  EXPECT_TRUE(messages.empty());
}

TEST_F(ObjectCopy, NamesThatDoNotFitChangeNothing) {
  ASSERT_EQ(objdb_create_object(source.c_str(), "rose", ""), 1);
  ASSERT_EQ(objdb_add_text(source.c_str(), "rose", "colour", "red"), 1);
  const std::string long_name(128, 'n');
  EXPECT_EQ(copy(source, "rose", target, long_name.c_str()), 0);
  EXPECT_EQ(objdb_result(), OBJ_R_TOO_LONG);
  EXPECT_EQ(copy(source, long_name.c_str(), target, "briar"), 0);
  EXPECT_EQ(objdb_result(), OBJ_R_TOO_LONG);
  EXPECT_EQ(objdb_object_exists(target.c_str(), "briar"), 0);
  EXPECT_TRUE(messages.empty());
}

}  // namespace
