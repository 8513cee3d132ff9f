// The convenience family on object files: the wrappers answering with result codes (0 only for a
// call that succeeded, 26 for a text file that is missing), -1 for an empty attribute name with
// nothing touched; the typed reads answering 101, 102 or 104 by the kind of the value, over
// parents and along type chains, numbers written as text; the attribute test, count, find and
// element removal, with the limits of their fixed texts refused before anything changes.
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <string>

#include "api/af3_limits.h"
#include "api/api_fixture.h"
#include "objstore/obj_codes.h"
#include "util32.h"
#include "objdb/objdb_calls.h"

namespace {

// Gives each test a new, empty object file X that its creation leaves open. x holds the base path
// without an extension; the parts on disk are named from it, such as ".d01".
struct Af3 : ApiFixture {
  std::string x;
  void SetUp() override {
    // The base set-up has to come first: it makes the scratch directory that path() points into
    // and starts the library, without which creating X would answer OBJ_R_NOT_STARTED.
    ApiFixture::SetUp();
    x = path("X");
    ASSERT_EQ(objdb_simple_create_file(x.c_str()), OBJ_OK);
  }
  // A typed read's code and outs, the outs prefilled so that a cleared one shows.
  struct typed {
    // Either the kind of the value found (OBJDB_AF3_TEXT, OBJDB_AF3_LIST, OBJDB_AF3_NUMBER) or the
    // result code of a read that failed.
    int code;
    std::string text;
    // Stays 0.0 for texts, lists and failed reads, so 0.0 means a stored zero only together with
    // OBJDB_AF3_NUMBER.
    double number;
  };
  // Reads through objdb_simple_get, which asks the object and the parents of its object file but
  // not the type chain. The outs start as "old" and 9.0, so an expected "" or 0.0 can only come
  // from the call itself. With format 0 a number gives no text; with 1 it is also written into
  // text.
  static typed read9(const std::string& objfile, const char* object, const char* attribute,
                     int format = 0) {
    typed t{0, "", 0.0};
    char text[OBJ_TEXT_BYTES] = "old";
    double number = 9.0;
    t.code = objdb_simple_get(objfile.c_str(), object, attribute, text, &number, format);
    t.text = text;
    t.number = number;
    return t;
  }
};

// ---- Wrappers -----------------------------------------------------------------------------

TEST_F(Af3, WrappersAnswerWithTheResultCodeOfTheirCall) {
  const char* f = x.c_str();
  EXPECT_EQ(objdb_simple_create_object(f, "rose"), OBJ_OK);
  EXPECT_EQ(objdb_simple_create_object(f, "rose"), OBJ_R_OBJECT_EXISTS);
  EXPECT_EQ(objdb_simple_create_typed_object(f, "tulip", "rose"), OBJ_OK);
  // The type given at creation is kept on the object itself and reads back as the text of its
  // attribute "type".
  EXPECT_EQ(read_value(x, "tulip", "type").text, "rose");
  EXPECT_EQ(objdb_simple_add_attribute(f, "rose", "colour"), OBJ_OK);
  EXPECT_EQ(objdb_simple_add_attribute(f, "rose", "colour"), OBJ_R_ATTRIBUTE_EXISTS);
  // "lily" was not created: a missing object has its own code, distinct from that of a missing
  // attribute.
  EXPECT_EQ(objdb_simple_add_attribute(f, "lily", "colour"), OBJ_R_NO_OBJECT);
  EXPECT_EQ(objdb_simple_delete_attribute(f, "rose", "colour"), OBJ_OK);
  EXPECT_EQ(objdb_simple_delete_attribute(f, "rose", "colour"), OBJ_R_NO_ATTRIBUTE);
  EXPECT_EQ(objdb_simple_delete_object(f, "tulip"), OBJ_OK);
  EXPECT_EQ(objdb_simple_delete_object(f, "tulip"), OBJ_R_NO_OBJECT);
  // The sense is turned round against the other wrappers: 1 means found here, while the same
  // number returned as a result code is OBJ_R_NO_OBJECT.
  EXPECT_EQ(objdb_simple_object_exists(f, "rose"), 1);  // a flag
  EXPECT_EQ(objdb_simple_object_exists(f, "tulip"), 0);
  EXPECT_EQ(objdb_simple_open_file(path("none").c_str()), OBJ_R_FILE_D01);
  // The wrapper opens the object file it is given, so a missing one shows up here with the same
  // code as in an explicit open.
  EXPECT_EQ(objdb_simple_create_object(path("none").c_str(), "rose"), OBJ_R_FILE_D01);
  _qe_af3_23();
}

TEST_F(Af3, OpenCloseAndReadOnly) {
  const char* f = x.c_str();
  ASSERT_EQ(objdb_simple_create_object(f, "rose"), OBJ_OK);
  EXPECT_EQ(objdb_simple_close_file_compacting(f), OBJ_OK);
  EXPECT_EQ(objdb_file_is_open(f), 0);
  EXPECT_EQ(objdb_simple_open_file_read_only(f), OBJ_OK);
  // Must leave nothing behind: the same call after the writable reopening below expects OBJ_OK,
  // and would get OBJ_R_ATTRIBUTE_EXISTS had this one stored the attribute.
  EXPECT_EQ(objdb_simple_add_attribute(f, "rose", "colour"), OBJ_R_READ_ONLY);
  // Closed before the next open, since the read-only state belongs to the opening and not to the
  // files on disk.
  EXPECT_EQ(objdb_simple_close_file(f), OBJ_OK);
  EXPECT_EQ(objdb_simple_open_file(f), OBJ_OK);
  EXPECT_EQ(objdb_simple_add_attribute(f, "rose", "colour"), OBJ_OK);
}

TEST_F(Af3, ACallThatSucceedsWithoutAnOperationGivesZeroNotAnEarlierCode) {
  const char* f = x.c_str();
  const std::string y = path("Y");
  ASSERT_EQ(objdb_simple_create_file(y.c_str()), OBJ_OK);
  // X is closed here so that both later closes of it find nothing to do and run no operation that
  // would set a new code.
  ASSERT_EQ(objdb_simple_close_file(f), OBJ_OK);
  ASSERT_EQ(objdb_simple_delete_object(y.c_str(), "rose"), OBJ_R_NO_OBJECT);  // the last code is 1
  EXPECT_EQ(objdb_simple_close_file(f), OBJ_OK);  // X is not open: nothing to close
  // Puts a nonzero last code back before the next wrapper. Without it, a wrapper that merely
  // passed on the library's last code could still answer 0 and go unnoticed.
  ASSERT_EQ(objdb_simple_delete_object(y.c_str(), "rose"), OBJ_R_NO_OBJECT);
  EXPECT_EQ(objdb_simple_close_file_compacting(f), OBJ_OK);
  ASSERT_EQ(objdb_simple_delete_object(y.c_str(), "rose"), OBJ_R_NO_OBJECT);
  EXPECT_EQ(objdb_simple_create_file(y.c_str()), OBJ_OK);  // Y is open: nothing to create
  // The wrapper's answer and the library's last code are two things: the creation answered 0, yet
  // objdb_result still reports the failed deletion.
  EXPECT_EQ(objdb_result(), OBJ_R_NO_OBJECT);    // the code itself stays as it was
}

TEST_F(Af3, ImportAndExportOfText) {
  const std::string text = path("in.txt");
  // The value of "tags" runs over two lines, the comma at the end of the first carrying it on;
  // "flow" is to arrive as a number, not as a text.
  std::ofstream(text) << "Object: pump\n  flow : 12.5\n  tags : a,\n         b\n";
  const std::string y = path("Y");
  // Y does not exist yet; the import creates it.
  EXPECT_EQ(objdb_simple_import_new(text.c_str(), y.c_str()), OBJ_OK);
  EXPECT_EQ(read9(y, "pump", "flow").number, 12.5);
  const std::string out = path("out.txt");
  EXPECT_EQ(objdb_simple_export_all(out.c_str(), y.c_str()), OBJ_OK);
  const std::string exported = read_file(out);
  // Looks for the names alone, so the layout of the exported text may change without breaking this
  // test.
  EXPECT_NE(exported.find("pump"), std::string::npos);
  EXPECT_NE(exported.find("flow"), std::string::npos);
  EXPECT_EQ(objdb_simple_export_all(out.c_str(), path("none").c_str()), OBJ_R_FILE_D01);
}

TEST_F(Af3, AnImportOfAMissingTextFileIsNotReportedAsSuccess) {
  // Leaves 0 as the last code on purpose: the import fails before any operation sets a new one,
  // and a wrapper passing on the old code would claim success.
  ASSERT_EQ(objdb_simple_create_object(x.c_str(), "rose"), OBJ_OK);  // the last code is 0
  EXPECT_EQ(objdb_simple_import_new(path("missing.txt").c_str(), path("Y").c_str()), OBJ_R_TEXT_OPEN);
  // The missing text is noticed before the target is created, so no empty object file stays
  // behind.
  EXPECT_FALSE(path_exists(path("Y.d01")));
}

TEST_F(Af3, AttributeNamesAndTheirOutsClearedFirst) {
  const char* f = x.c_str();
  ASSERT_EQ(objdb_simple_create_object(f, "rose"), OBJ_OK);
  char out[OBJ_TEXT_BYTES] = "old";
  // An object without attributes is answered like the end of the walk, by OBJ_R_NO_ATTRIBUTE with
  // an empty out.
  EXPECT_EQ(objdb_simple_first_attribute(f, "rose", out), OBJ_R_NO_ATTRIBUTE);
  EXPECT_STREQ(out, "");
  ASSERT_EQ(objdb_simple_add_attribute(f, "rose", "a"), OBJ_OK);
  ASSERT_EQ(objdb_simple_add_attribute(f, "rose", "b"), OBJ_OK);
  EXPECT_EQ(objdb_simple_first_attribute(f, "rose", out), OBJ_OK);
  EXPECT_STREQ(out, "b");  // newest first
  // Carries on the walk begun by objdb_simple_first_attribute, so the two belong together in this
  // order: "b", then "a", then OBJ_R_NO_ATTRIBUTE.
  EXPECT_EQ(objdb_simple_next_attribute(f, "rose", out), OBJ_OK);
  EXPECT_STREQ(out, "a");
  std::strcpy(out, "old");
  EXPECT_EQ(objdb_simple_next_attribute(f, "rose", out), OBJ_R_NO_ATTRIBUTE);
  EXPECT_STREQ(out, "");
  // All names at once, as a newline-separated list; the checks below ask for its members and leave
  // their order open.
  EXPECT_EQ(objdb_simple_attribute_names(f, "rose", out), OBJ_OK);
  EXPECT_EQ(objdb_list_count(out), 2);
  EXPECT_EQ(objdb_list_has(out, "a"), 1);
  EXPECT_EQ(objdb_list_has(out, "b"), 1);
}

TEST_F(Af3, AttributeNamesComeFromAParentWhenTheObjectHasNoneHere) {
  const std::string p = path("P");
  ASSERT_EQ(objdb_simple_create_file(p.c_str()), OBJ_OK);
  ASSERT_EQ(objdb_simple_create_object(p.c_str(), "rose"), OBJ_OK);
  ASSERT_EQ(objdb_simple_add_attribute(p.c_str(), "rose", "scent"), OBJ_OK);
  // X has no "rose" at all, so whatever is found under that name from here on comes from P.
  ASSERT_EQ(objdb_set_parents(x.c_str(), p.c_str()), 1);
  char out[OBJ_TEXT_BYTES] = "old";
  EXPECT_EQ(objdb_simple_attribute_names(x.c_str(), "rose", out), OBJ_OK);
  EXPECT_STREQ(out, "scent");
  // The walk looks into the given object file alone, whereas the list of names above also asks the
  // parents; the two can therefore disagree about the same object.
  EXPECT_EQ(objdb_simple_first_attribute(x.c_str(), "rose", out), OBJ_R_NO_OBJECT);  // objfile alone
}

TEST_F(Af3, SetWithAKindAndTheEmptyAttributeNameRefused) {
  const char* f = x.c_str();
  ASSERT_EQ(objdb_simple_create_object(f, "rose"), OBJ_OK);
  // The kind letter picks the argument that is stored: "x" takes the text as list elements, "c"
  // takes it as one text, and "f" takes the number.
  EXPECT_EQ(objdb_simple_add_value(f, "rose", "tags", "x", "a\nb", 0.0), OBJ_OK);
  EXPECT_EQ(objdb_simple_add_value(f, "rose", "tags", "x", "c", 0.0), OBJ_OK);  // added to the list
  EXPECT_EQ(read9(x, "rose", "tags").text, "a\nb\nc");
  EXPECT_EQ(objdb_simple_add_value(f, "rose", "height", "f", "", 2.5), OBJ_OK);
  EXPECT_EQ(read9(x, "rose", "height").number, 2.5);
  EXPECT_EQ(objdb_simple_add_value(f, "rose", "colour", "c", "red", 0.0), OBJ_OK);
  EXPECT_EQ(read9(x, "rose", "colour").text, "red");

  // An empty or null name: -1, and not even the object file is opened.
  const std::string y = path("Y");
  // Y is created and closed again so that an opening by the refused calls would show in
  // objdb_file_is_open.
  ASSERT_EQ(objdb_simple_create_file(y.c_str()), OBJ_OK);
  ASSERT_EQ(objdb_simple_close_file(y.c_str()), OBJ_OK);
  EXPECT_EQ(objdb_simple_add_value(y.c_str(), "rose", "", "c", "red", 0.0), OBJDB_AF3_NO_ATTRIBUTE_NAME);
  EXPECT_EQ(objdb_simple_add_value(y.c_str(), "rose", nullptr, "c", "red", 0.0),
            OBJDB_AF3_NO_ATTRIBUTE_NAME);
  EXPECT_EQ(objdb_file_is_open(y.c_str()), 0);
  // tags, height and colour: the second call for "tags" extended the existing value and made no
  // further attribute.
  EXPECT_EQ(objdb_simple_count_attributes(f, "rose"), 3);
}

TEST_F(Af3, BeforeLibraryStartEveryWrapperAnswersNotStarted) {
  objdb_end();
  EXPECT_EQ(objdb_simple_create_file(x.c_str()), OBJ_R_NOT_STARTED);
  EXPECT_EQ(objdb_simple_create_object(x.c_str(), "rose"), OBJ_R_NOT_STARTED);
  EXPECT_EQ(objdb_simple_add_value(x.c_str(), "rose", "a", "c", "v", 0.0), OBJ_R_NOT_STARTED);
  EXPECT_EQ(read9(x, "rose", "a").code, OBJ_R_NOT_STARTED);
  // This wrapper returns a count and not a code, so without a started library it answers 0, the
  // same as for an object without attributes.
  EXPECT_EQ(objdb_simple_count_attributes(x.c_str(), "rose"), 0);
  // Started again because TearDown ends the library after each test.
  ASSERT_EQ(objdb_start(), 1);
}

// ---- Typed reads --------------------------------------------------------------------------

struct Af3Reads : Af3 {
  // Adds "flower" with "smell", and "rose" of type "flower" with a text, a list, an empty text and
  // three numbers. Tests below rely on these six attributes, on their values and on "smell" being
  // absent from "rose", so an addition here changes their expected counts.
  void SetUp() override {
    Af3::SetUp();
    const char* f = x.c_str();
    ASSERT_EQ(objdb_simple_create_object(f, "flower"), OBJ_OK);
    ASSERT_EQ(objdb_simple_add_value(f, "flower", "smell", "c", "sweet", 0.0), OBJ_OK);
    ASSERT_EQ(objdb_simple_create_typed_object(f, "rose", "flower"), OBJ_OK);
    // Two conventions meet here: these plain export calls answer 1 for success, the objdb_simple
    // ones OBJ_OK, which is 0.
    ASSERT_EQ(objdb_add_text(f, "rose", "colour", "red"), 1);
    ASSERT_EQ(objdb_set_list(f, "rose", "tags", "a\nb"), 1);
    ASSERT_EQ(objdb_set_number(f, "rose", "height", 12.5), 1);
    ASSERT_EQ(objdb_simple_add_attribute(f, "rose", "note"), OBJ_OK);  // the empty text
    // Numbers stored under other kind letters: every letter but "c" and "x" marks a number.
    ASSERT_EQ(objdb_simple_add_value(f, "rose", "count", "n", "", 7.0), OBJ_OK);
    // The case of the letter matters: "C" stores a number, "c" a text.
    ASSERT_EQ(objdb_simple_add_value(f, "rose", "weight", "C", "", 0.25), OBJ_OK);
  }
};

TEST_F(Af3Reads, TheCodeNamesTheKindOfTheValue) {
  // Each row gives both outs, also the one its kind does not use: a text has to clear the number
  // and a number the text.
  const struct {
    const char* attribute;
    int code;
    const char* text;
    double number;
  } cases[] = {
      {"colour", OBJDB_AF3_TEXT, "red", 0.0},
      {"note", OBJDB_AF3_TEXT, "", 0.0},
      {"tags", OBJDB_AF3_LIST, "a\nb", 0.0},
      {"type", OBJDB_AF3_TEXT, "flower", 0.0},
      {"height", OBJDB_AF3_NUMBER, "", 12.5},  // no text without the format flag
      {"count", OBJDB_AF3_NUMBER, "", 7.0},
      {"weight", OBJDB_AF3_NUMBER, "", 0.25},
      {"missing", OBJ_R_NO_ATTRIBUTE, "", 0.0},
      {"smell", OBJ_R_NO_ATTRIBUTE, "", 0.0},  // only through the type chain
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.attribute);
    const typed t = read9(x, "rose", c.attribute);
    EXPECT_EQ(t.code, c.code);
    EXPECT_EQ(t.text, c.text);
    EXPECT_EQ(t.number, c.number);
  }
  EXPECT_EQ(read9(x, "lily", "colour").code, OBJ_R_NO_OBJECT);
}

TEST_F(Af3Reads, TheInheritingReadFollowsTheTypeChain) {
  char text[OBJ_TEXT_BYTES] = "old";
  double number = 9.0;
  // "rose" has no "smell" of its own; its type "flower" supplies it. The plain read of the same
  // attribute answers OBJ_R_NO_ATTRIBUTE.
  EXPECT_EQ(objdb_simple_get_inherited(x.c_str(), "rose", "smell", text, &number, 0), OBJDB_AF3_TEXT);
  EXPECT_STREQ(text, "sweet");
  EXPECT_EQ(number, 0.0);
  EXPECT_EQ(objdb_simple_get_inherited(x.c_str(), "rose", "colour", text, &number, 0), OBJDB_AF3_TEXT);
  EXPECT_STREQ(text, "red");
  // The text still holds "red" from the read before, so the empty result below shows that a failed
  // read clears it.
  EXPECT_EQ(objdb_simple_get_inherited(x.c_str(), "rose", "missing", text, &number, 0), OBJ_R_NO_ATTRIBUTE);
  EXPECT_STREQ(text, "");
}

TEST_F(Af3Reads, AValueMissingHereIsReadFromAParent) {
  const std::string p = path("P");
  ASSERT_EQ(objdb_simple_create_file(p.c_str()), OBJ_OK);
  ASSERT_EQ(objdb_simple_create_object(p.c_str(), "rose"), OBJ_OK);
  ASSERT_EQ(objdb_set_number(p.c_str(), "rose", "age", 3.0), 1);
  ASSERT_EQ(objdb_set_parents(x.c_str(), p.c_str()), 1);
  // "rose" exists in X but lacks "age", so the search goes on to the parent for a missing
  // attribute too, and not just for a missing object.
  const typed t = read9(x, "rose", "age", 1);
  EXPECT_EQ(t.code, OBJDB_AF3_NUMBER);
  EXPECT_EQ(t.number, 3.0);
  EXPECT_EQ(t.text, "3.");
}

TEST_F(Af3Reads, NumbersAsTextWith16SignificantDigits) {
  // Trailing zeros go but the point stays, and exponents have at least three digits. 0.05 lies
  // below 0.1 and becomes "5.e-002"; 1e16 has 17 digits before the point and becomes "1.e+016".
  // The largest double, 1.7976931348623157e308, is rounded at the 16th digit, so its final 57
  // becomes 6.
  const struct {
    double number;
    const char* text;
  } cases[] = {
      {12.5, "12.5"},
      {3.0, "3."},  // the point stays
      {-314150.0, "-314150."},
      {0.0, "0."},
      {0.1, "0.1"},  // the plain form from 0.1 ...
      {0.05, "5.e-002"},
      {1.0 / 3.0, "0.3333333333333333"},
      {2.0 / 3.0, "0.6666666666666666"},
      {1234567890123456.0, "1234567890123456."},  // ... up to 16 digits before the point
      {1e16, "1.e+016"},
      {-2.5e-300, "-2.5e-300"},
      {1.7976931348623157e308, "1.797693134862316e+308"},
      {123456.789, "123456.789"},
      {std::numeric_limits<double>::infinity(), "inf"},
      {-std::numeric_limits<double>::infinity(), "-inf"},
      {std::nan(""), "nan"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    ASSERT_EQ(objdb_set_number(x.c_str(), "rose", "height", c.number), 1);
    // Only code and text are compared below: a not-a-number value is unequal even to itself, so
    // comparing the number would fail that row.
    const typed t = read9(x, "rose", "height", 1);
    EXPECT_EQ(t.code, OBJDB_AF3_NUMBER);
    EXPECT_EQ(t.text, c.text);
  }
}

TEST_F(Af3Reads, TheFormatFlagLeavesTextsAlone) {
  EXPECT_EQ(read9(x, "rose", "colour", 1).text, "red");
  EXPECT_EQ(read9(x, "rose", "tags", 1).text, "a\nb");
}

TEST_F(Af3Reads, TheAttributeTestSaysNoOnlyForAMissingAttribute) {
  EXPECT_EQ(objdb_simple_has_attribute(x.c_str(), "rose", "colour"), 1);
  EXPECT_EQ(objdb_simple_has_attribute(x.c_str(), "rose", "note"), 1);
  EXPECT_EQ(objdb_simple_has_attribute(x.c_str(), "rose", "height"), 1);
  EXPECT_EQ(objdb_simple_has_attribute(x.c_str(), "rose", "missing"), 0);
  // Any failure other than a missing attribute counts as yes, so a 1 alone does not prove that the
  // object exists.
  EXPECT_EQ(objdb_simple_has_attribute(x.c_str(), "lily", "colour"), 1);  // no such object: 1
}

// ---- Count and find -------------------------------------------------------------------------

TEST_F(Af3Reads, CountOfTheAttributesInTheObjectFileAlone) {
  // colour, tags, height, note, count and weight. "type" can be read like an attribute but is not
  // counted.
  EXPECT_EQ(objdb_simple_count_attributes(x.c_str(), "rose"), 6);
  EXPECT_EQ(objdb_simple_count_attributes(x.c_str(), "flower"), 1);
  ASSERT_EQ(objdb_simple_create_object(x.c_str(), "bare"), OBJ_OK);
  EXPECT_EQ(objdb_simple_count_attributes(x.c_str(), "bare"), 0);
  // A missing object and one without attributes both give 0; objdb_simple_object_exists tells them
  // apart.
  EXPECT_EQ(objdb_simple_count_attributes(x.c_str(), "lily"), 0);
  const std::string p = path("P");
  ASSERT_EQ(objdb_simple_create_file(p.c_str()), OBJ_OK);
  ASSERT_EQ(objdb_simple_create_object(p.c_str(), "bare"), OBJ_OK);
  ASSERT_EQ(objdb_simple_add_attribute(p.c_str(), "bare", "a"), OBJ_OK);
  ASSERT_EQ(objdb_set_parents(x.c_str(), p.c_str()), 1);
  EXPECT_EQ(objdb_simple_count_attributes(x.c_str(), "bare"), 0);  // parents are not asked
}

TEST_F(Af3Reads, CountRefusesANameOverItsText) {
  // One byte of the fixed text is needed for the terminating zero, so the longest name that fits
  // is one character shorter than the constant.
  const std::string longest(AF3_COUNT_NAME_BYTES - 1, 'n');
  ASSERT_EQ(objdb_simple_add_attribute(x.c_str(), "flower", longest.c_str()), OBJ_OK);
  EXPECT_EQ(objdb_simple_count_attributes(x.c_str(), "flower"), 2);
  ASSERT_EQ(objdb_simple_add_attribute(x.c_str(), "flower", (longest + "n").c_str()), OBJ_OK);
  // The limit belongs to the count, not to the store: adding the name succeeded. One name too long
  // makes the whole answer -1 instead of a partial count.
  EXPECT_EQ(objdb_simple_count_attributes(x.c_str(), "flower"), -1);
}

TEST_F(Af3Reads, FindTheFirstAttributeWhoseValueHoldsTheElement) {
  // Memory blocks in use before the search; the same number at the end shows that those taken for
  // the names were given back.
  const int32_t blocks_before = qe_fblocks_in_use();
  ASSERT_EQ(objdb_set_list(x.c_str(), "rose", "more", "z\nb"), 1);  // newest: walked first
  const struct {
    const char* element;
    // Empty where no attribute holds the element.
    const char* name;
  } cases[] = {
      {"b", "more"},     // in tags too, but more comes first
      {"a", "tags"},
      {"red", "colour"}, // a text is a list of one element
      {"12.5", "height"},  // numbers as text
      {"7.", "count"},
      {"sweet", ""},     // only through the type chain: not looked at
      {"nothing", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.element);
    char out[AF3_FIND_NAME_BYTES] = "old";
    // Finding nothing is also OBJ_OK, so a caller has to look at the name and not at the code.
    // Numbers are compared in their written form: 7.0 is found as "7." with its point.
    EXPECT_EQ(objdb_simple_attribute_holding(x.c_str(), "rose", c.element, out), OBJ_OK);
    EXPECT_STREQ(out, c.name);
  }
  char out[AF3_FIND_NAME_BYTES] = "old";
  EXPECT_EQ(objdb_simple_attribute_holding(x.c_str(), "lily", "a", out), OBJ_OK);
  EXPECT_STREQ(out, "");
  EXPECT_EQ(qe_fblocks_in_use(), blocks_before);
}

TEST_F(Af3Reads, FindRefusesWhatDoesNotFitItsTexts) {
  const int32_t blocks_before = qe_fblocks_in_use();
  // The longest value and element the search takes, with one byte left for the terminating zero.
  const std::string longest(AF3_FIND_VALUE_BYTES - 1, 'v');
  ASSERT_EQ(objdb_set_text(x.c_str(), "flower", "long", longest.c_str()), 1);
  char out[AF3_FIND_NAME_BYTES] = "old";
  // "long" is newer than "smell" and walked first; at exactly the limit it is passed over without
  // a refusal.
  EXPECT_EQ(objdb_simple_attribute_holding(x.c_str(), "flower", "sweet", out), OBJ_OK);
  EXPECT_STREQ(out, "smell");
  EXPECT_EQ(objdb_simple_attribute_holding(x.c_str(), "flower", longest.c_str(), out), OBJ_OK);
  EXPECT_STREQ(out, "long");
  // Here the element itself is one character too long, which is refused whatever the values are.
  EXPECT_EQ(objdb_simple_attribute_holding(x.c_str(), "flower", (longest + "v").c_str(), out), OBJ_R_TOO_LONG);
  EXPECT_STREQ(out, "");

  // A value over 399 characters before a match refuses; after the match it is not reached.
  ASSERT_EQ(objdb_set_text(x.c_str(), "flower", "long", (longest + "v").c_str()), 1);
  std::strcpy(out, "old");
  EXPECT_EQ(objdb_simple_attribute_holding(x.c_str(), "flower", "sweet", out), OBJ_R_TOO_LONG);
  EXPECT_STREQ(out, "");
  // The newest attribute comes first in the walk, so its match ends the search before the
  // oversized "long" is read.
  ASSERT_EQ(objdb_add_text(x.c_str(), "flower", "latest", "sweet"), 1);
  EXPECT_EQ(objdb_simple_attribute_holding(x.c_str(), "flower", "sweet", out), OBJ_OK);
  EXPECT_STREQ(out, "latest");

  // A name over 399 characters is refused while the names are collected.
  ASSERT_EQ(objdb_simple_add_attribute(x.c_str(), "rose", std::string(AF3_FIND_NAME_BYTES, 'n').c_str()),
            OBJ_OK);
  EXPECT_EQ(objdb_simple_attribute_holding(x.c_str(), "rose", "red", out), OBJ_R_TOO_LONG);
  EXPECT_STREQ(out, "");
  EXPECT_EQ(qe_fblocks_in_use(), blocks_before);
}

TEST_F(Af3Reads, FindWithoutMemoryForTheNamesReleasesWhatItTook) {
  const int32_t blocks_before = qe_fblocks_in_use();
  char out[AF3_FIND_NAME_BYTES] = "old";
  qe_falloc_fail_after(2);  // the third name finds no block
  // Running out of memory shares OBJ_R_TOO_LONG with the length limits. The two names already
  // collected have to be released on this path.
  EXPECT_EQ(objdb_simple_attribute_holding(x.c_str(), "rose", "red", out), OBJ_R_TOO_LONG);
  // Ends the forced failure before anything else asks for memory.
  qe_falloc_fail_after(-1);
  EXPECT_STREQ(out, "");
  EXPECT_EQ(qe_fblocks_in_use(), blocks_before);
}

// ---- Removing an element from a list value ------------------------------------------------------

TEST_F(Af3Reads, RemoveStoresTheShortenedList) {
  // Removing "b" from "a\nb\nc" closes the gap to "a\nc". An element that is not there still
  // rewrites the value, which gains a newline at its end. Removing the sole element leaves an
  // empty list and keeps the attribute.
  const struct {
    const char* before;
    const char* element;
    int kind_code;  // of the value read back
    const char* after;
  } cases[] = {
      {"a\nb\nc", "b", OBJDB_AF3_LIST, "a\nc"},
      {"a\nb\nc", "x", OBJDB_AF3_LIST, "a\nb\nc\n"},  // not there: newlines after all
      {"a\nb", "a", OBJDB_AF3_LIST, "b"},
      {"a", "a", OBJDB_AF3_LIST, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.before) + "|" + c.element);
    // Stored as a text, although it holds newlines; the kind checked below is therefore the work
    // of the removal, which writes its result back as a list.
    ASSERT_EQ(objdb_set_text(x.c_str(), "rose", "tags", c.before), 1);
    EXPECT_EQ(objdb_simple_remove_element(x.c_str(), "rose", "tags", c.element), OBJ_OK);
    value_read v = read_value(x, "rose", "tags");
    EXPECT_EQ(v.kind, OBJ_KIND_LIST);
    EXPECT_EQ(v.text, c.after);
  }
  EXPECT_EQ(objdb_simple_count_attributes(x.c_str(), "rose"), 6);  // no attribute more or less
}

TEST_F(Af3Reads, RemoveOnAValueFromAParentStoresItHere) {
  const std::string p = path("P");
  ASSERT_EQ(objdb_simple_create_file(p.c_str()), OBJ_OK);
  ASSERT_EQ(objdb_simple_create_object(p.c_str(), "rose"), OBJ_OK);
  ASSERT_EQ(objdb_set_list(p.c_str(), "rose", "zones", "n\ns\ne"), 1);
  ASSERT_EQ(objdb_set_parents(x.c_str(), p.c_str()), 1);
  // The list is read through the parent but written to X, which from then on has its own "zones"
  // in place of the one in P.
  EXPECT_EQ(objdb_simple_remove_element(x.c_str(), "rose", "zones", "s"), OBJ_OK);
  EXPECT_EQ(read_value(x, "rose", "zones").text, "n\ne");
  EXPECT_EQ(read_value(p, "rose", "zones").text, "n\ns\ne");  // the parent keeps its own
}

TEST_F(Af3Reads, RemoveRefusesAndChangesNothing) {
  const std::string longest(AF3_REMOVE_VALUE_BYTES - 1, 'v');
  // The last row is refused for its result and not its input: "x" is not in the value of 399
  // characters, so the rewritten list would gain a newline and reach 400.
  const struct {
    const char* why;
    std::string value;
    std::string element;
    const char* attribute;
    int code;
  } cases[] = {
      {"empty attribute name", "a\nb", "a", "", OBJDB_AF3_NO_ATTRIBUTE_NAME},
      {"no such attribute", "a\nb", "a", "missing", OBJ_R_NO_ATTRIBUTE},
      {"element of 100", "a\nb", std::string(AF3_REMOVE_ELEMENT_BYTES, 'e'), "tags",
       OBJ_R_TOO_LONG},
      {"value of 400", longest + "v", "v", "tags", OBJ_R_TOO_LONG},
      {"new list of 400", longest, "x", "tags", OBJ_R_TOO_LONG},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    // The value is set anew for each row, so the comparison after the call shows whether the
    // refused removal touched it.
    ASSERT_EQ(objdb_set_text(x.c_str(), "rose", "tags", c.value.c_str()), 1);
    EXPECT_EQ(objdb_simple_remove_element(x.c_str(), "rose", c.attribute, c.element.c_str()), c.code);
    EXPECT_EQ(read_value(x, "rose", "tags").text, c.value);
    EXPECT_EQ(read_value(x, "rose", "missing").ok, 0);  // nothing created
  }
  // At the limits it is done: a value of 399, an element of 99.
  ASSERT_EQ(objdb_set_text(x.c_str(), "rose", "tags", ("a\n" + longest.substr(2)).c_str()), 1);
  // "a\n" and 397 times "v" make the 399 characters that still fit; taking out "a" with its
  // newline leaves the 397.
  EXPECT_EQ(objdb_simple_remove_element(x.c_str(), "rose", "tags", "a"), OBJ_OK);
  EXPECT_EQ(read_value(x, "rose", "tags").text, longest.substr(2));
  const std::string element(AF3_REMOVE_ELEMENT_BYTES - 1, 'e');
  ASSERT_EQ(objdb_set_text(x.c_str(), "rose", "tags", ("a\n" + element).c_str()), 1);
  EXPECT_EQ(objdb_simple_remove_element(x.c_str(), "rose", "tags", element.c_str()), OBJ_OK);
  // Removing the last element leaves the newline that stood before it, whereas removing the first
  // takes its newline along.
  EXPECT_EQ(read_value(x, "rose", "tags").text, "a\n");
}

TEST_F(Af3Reads, RemoveOnAReadOnlyObjectFileLeavesTheValue) {
  // The fixture left X open for writing, so it is closed before being opened read-only.
  ASSERT_EQ(objdb_simple_close_file(x.c_str()), OBJ_OK);
  ASSERT_EQ(objdb_simple_open_file_read_only(x.c_str()), OBJ_OK);
  // "a" is in the list, so a removal that got through would show in the value read below.
  EXPECT_EQ(objdb_simple_remove_element(x.c_str(), "rose", "tags", "a"), OBJ_R_READ_ONLY);
  EXPECT_EQ(read_value(x, "rose", "tags").text, "a\nb");
}

}  // namespace
