// The names an import keeps for its current object (text_attribute_names.h): every name kept is
// found again in any letter case, a name never kept is not, a new object forgets the names of
// the one before, and a table that could not keep a name says it no longer knows. An import of
// objects with thousands of attributes writes the text it always has, and still refuses a name
// given twice.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <string>
#include <vector>

#include "objstore/obj_codes.h"
#include "support/file_prints.h"
#include "text/text_attribute_names.h"
#include "text/text_fixture.h"

namespace {

// Names that differ in their last characters only, so that equal starts do not decide.
std::string many_name(int i) { return "Attr-" + std::to_string(i * 7 + 3); }

std::string swapped_case(std::string s) {
  for (char& c : s) c = std::isupper(static_cast<unsigned char>(c)) ? char(std::tolower(c))
                                                                     : char(std::toupper(c));
  return s;
}

struct names_table {
  text_attribute_names t;
  names_table() { text_names_init(&t); }
  ~names_table() { text_names_free(&t); }
  text_name_answer find(const std::string& name) const { return text_names_find(&t, name.c_str()); }
};

TEST(AttributeNames, KeptNamesAreFoundInAnyCaseAndOthersAreNot) {
  names_table n;
  // Sizes below, at and past the points where the table grows, and a clear between each.
  for (int count : {0, 1, 31, 32, 33, 1000, 20000, 5}) {
    SCOPED_TRACE(std::to_string(count) + " names");
    text_names_clear(&n.t);
    for (int i = 0; i < count; ++i) text_names_add(&n.t, many_name(i).c_str());
    ASSERT_EQ(n.t.incomplete, false);
    for (int i = 0; i < count; ++i) {
      ASSERT_EQ(n.find(many_name(i)), TEXT_NAME_PRESENT) << many_name(i);
      ASSERT_EQ(n.find(swapped_case(many_name(i))), TEXT_NAME_PRESENT) << many_name(i);
    }
    // Names kept by the object before this one, and names that share a start with kept ones.
    for (int i = count; i < count + 50; ++i) EXPECT_EQ(n.find(many_name(i)), TEXT_NAME_ABSENT);
    EXPECT_EQ(n.find("Attr-"), TEXT_NAME_ABSENT);
    EXPECT_EQ(n.find("Attr-30"), TEXT_NAME_ABSENT);  // 3 is kept, 30 is not a kept number
    EXPECT_EQ(n.find(""), TEXT_NAME_ABSENT);
    EXPECT_EQ(n.find(many_name(0) + "x"), TEXT_NAME_ABSENT);
  }
}

TEST(AttributeNames, LettersOutsideAToZKeepTheirCase) {
  names_table n;
  text_names_add(&n.t, "\xc3\xa9tage");
  text_names_add(&n.t, "Zone_4");
  EXPECT_EQ(n.find("\xc3\xa9TAGE"), TEXT_NAME_PRESENT);
  EXPECT_EQ(n.find("\xc3\x89tage"), TEXT_NAME_ABSENT);  // a capital e-acute is another byte
  EXPECT_EQ(n.find("zONE_4"), TEXT_NAME_PRESENT);
  EXPECT_EQ(n.find("Zone-4"), TEXT_NAME_ABSENT);
}

TEST(AttributeNames, ATableThatCouldNotKeepANameKnowsNothingUntilCleared) {
  names_table n;
  // Names of 1000 characters, 1001 bytes each with their ends.
  auto long_name = [](int i) {
    const std::string digits = std::to_string(i);
    return digits + std::string(1000 - digits.size(), 'q');
  };
  int added = 0;
  while (!n.t.incomplete && added < 1000) text_names_add(&n.t, long_name(added++).c_str());
  // The bound is on the bytes of one object's names: the name past it made the table incomplete.
  EXPECT_EQ(added, TEXT_NAMES_MAX_BYTES / 1001 + 1);
  EXPECT_EQ(n.find(long_name(0)), TEXT_NAME_UNKNOWN);
  EXPECT_EQ(n.find("never"), TEXT_NAME_UNKNOWN);
  text_names_clear(&n.t);
  EXPECT_EQ(n.find(long_name(0)), TEXT_NAME_ABSENT);
  text_names_add(&n.t, "again");
  EXPECT_EQ(n.find("AGAIN"), TEXT_NAME_PRESENT);
}

using ManyAttributes = TextFixture;

// Objects of thousands of attributes each, the names of one object repeated by the next in
// another letter case; the data files and the exported text are pinned by size and checksum.
TEST_F(ManyAttributes, AnImportOfObjectsWithThousandsOfAttributesWritesTheSameText) {
  std::string t;
  for (int object = 0; object < 3; ++object) {
    t += "Object: wide-" + std::to_string(object) + "\n";
    for (int i = 0; i < 6000; ++i) {
      const std::string name = object % 2 == 0 ? many_name(i) : swapped_case(many_name(i));
      t += "  " + name + " : " + std::to_string(i * (object + 1)) + "\n";
    }
  }
  ASSERT_EQ(import_new(t), 1) << objdb_result();
  ASSERT_EQ(objdb_close_file(objfile.c_str()), 1);
  expect_files(dir, {{"obj.d01", 438, 0x8c5eee5783f9d7f9ull}, {"obj.d02", 643263, 0x1465ebef8c6be4b5ull}});
  const std::string out = path("wide.txt");
  ASSERT_EQ(objdb_export(objfile.c_str(), out.c_str(), ""), 1) << objdb_result();
  expect_files(dir, {{"wide.txt", 590916, 0x714c8734cf9187e3ull}});
}

TEST_F(ManyAttributes, ANameGivenTwiceAmongThousandsIsRefused) {
  struct repeat_case {
    int at;  // which name the last line gives again
    bool other_case;
  };
  for (const repeat_case c : {repeat_case{0, false}, {2999, true}, {1500, true}}) {
    SCOPED_TRACE("name " + std::to_string(c.at) + (c.other_case ? ", other case" : ""));
    std::string t = "Object: wide\n";
    for (int i = 0; i < 3000; ++i) t += "  " + many_name(i) + " : 1\n";
    const std::string again = c.other_case ? swapped_case(many_name(c.at)) : many_name(c.at);
    t += "  " + again + " : 2\nObject: after\n";
    EXPECT_EQ(import_new(t), 0);
    EXPECT_EQ(objdb_result(), OBJ_R_ATTRIBUTE_EXISTS);
    EXPECT_FALSE(object_exists("after"));
    EXPECT_EQ(read_value(objfile, "wide", many_name(c.at).c_str()).number, 1.0);
    ASSERT_EQ(objdb_close_file(objfile.c_str()), 1);
  }
}

}  // namespace
