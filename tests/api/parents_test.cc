// The parent registry and the searches over parents that a host makes: registering, replacing
// and removing parents and the lists refused because they do not fit; the object test, the
// attribute names and the value read into the library tried in the parents in order, with
// found_objfile naming where the search ended; parents left closed when the object file itself
// answers, and the parents of a parent never tried; the value read written elsewhere with its
// kind.
#include <string>

#include "api/api_fixture.h"
#include "api/ld_parents.h"
#include "objstore/obj_codes.h"
#include "util32.h"
#include "objdb/objdb_calls.h"

namespace {

// ---- The registry ---------------------------------------------------------------------------

struct ParentRegistry : ApiFixture {
  static std::string registered(const char* objfile) {
    const char* parents = objdb_parents(objfile);
    return parents != nullptr ? parents : "<none>";
  }
};

TEST_F(ParentRegistry, RegisterReplaceAndRemove) {
  EXPECT_EQ(registered("x"), "<none>");
  ASSERT_EQ(objdb_set_parents("x", "a\nb"), 1);
  EXPECT_EQ(registered("x"), "a\nb");
  ASSERT_EQ(objdb_set_parents("x", "c"), 1);  // a second registration replaces the first
  EXPECT_EQ(registered("x"), "c");
  ASSERT_EQ(objdb_set_parents("y", "a"), 1);
  EXPECT_EQ(objdb_remove_parents("x"), 1);
  EXPECT_EQ(registered("x"), "<none>");
  EXPECT_EQ(objdb_remove_parents("x"), 0);
  EXPECT_EQ(registered("y"), "a");
}

TEST_F(ParentRegistry, EmptyOrNullParentsRegisterNothing) {
  EXPECT_EQ(objdb_set_parents("x", ""), 0);
  EXPECT_EQ(objdb_set_parents("x", nullptr), 0);
  EXPECT_EQ(registered("x"), "<none>");
  EXPECT_EQ(objdb_set_parents(nullptr, "a"), 0);
}

TEST_F(ParentRegistry, AListThatDoesNotFitIsRefusedWhole) {
  ASSERT_EQ(objdb_set_parents("x", "kept"), 1);
  const std::string name(100, 'p');
  std::string longest;  // 2559 bytes: the longest list a search can walk
  while (longest.size() + name.size() + 1 <= 2559) longest += name + "\n";
  longest += std::string(2559 - longest.size(), 'q');
  ASSERT_EQ(longest.size(), 2559u);
  const struct {
    std::string parents;
    int ok;
  } cases[] = {
      {longest + "r", 0},                  // 2560 bytes with its terminator do not fit
      {std::string(512, 'n'), 0},          // a name that does not fit found_objfile
      {"a\n" + std::string(512, 'n'), 0},  // likewise as a later element
      {std::string(511, 'n'), 1},
      {longest, 1},
  };
  std::string now = "kept";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.parents.size());
    obj_request_block()->result = OBJ_OK;
    ASSERT_EQ(objdb_set_parents("x", c.parents.c_str()), c.ok);
    if (c.ok == 1) {
      now = c.parents;
    } else {
      EXPECT_EQ(objdb_result(), OBJ_R_TOO_LONG);
    }
    EXPECT_EQ(registered("x"), now);  // a refused list leaves the entry as it was
  }
}

TEST_F(ParentRegistry, NothingIsRegisteredOrSearchedBeforeStart) {
  objdb_end();
  EXPECT_EQ(objdb_set_parents("x", "a"), 0);
  EXPECT_EQ(objdb_parents("x"), nullptr);
  EXPECT_EQ(objdb_remove_parents("x"), 0);
  EXPECT_EQ(objdb_object_exists("x", "rose"), 0);
  EXPECT_EQ(objdb_fetch_value("x", "rose", "colour"), 0);
  char out[64] = "old";
  EXPECT_EQ(objdb_attribute_names("x", "rose", out, sizeof out), 0);
  EXPECT_EQ(objdb_result(), OBJ_R_NOT_STARTED);
}

// ---- Searches ---------------------------------------------------------------------------------

// X has the parents A and B; A has its own parent C, which a search from X never reaches.
//   X: rose (scent "sweet", note ""), oak
//   A: rose (colour "", height ""), tulip
//   B: rose (colour "red", height 1.5, tags a/b, note "from B"), lily
//   C: rose (thorns "many"), fern
// Only X is open when a test starts.
struct ParentSearch : ApiFixture {
  std::string x, a, b, c;

  void SetUp() override {
    ApiFixture::SetUp();
    x = path("X");
    a = path("A");
    b = path("B");
    c = path("C");
    for (const std::string* of : {&x, &a, &b, &c}) ASSERT_EQ(objdb_create_file(of->c_str()), 1);
    ASSERT_EQ(objdb_create_object(x.c_str(), "rose", ""), 1);
    ASSERT_EQ(objdb_add_text(x.c_str(), "rose", "scent", "sweet"), 1);
    ASSERT_EQ(objdb_add_attribute(x.c_str(), "rose", "note"), 1);
    ASSERT_EQ(objdb_create_object(x.c_str(), "oak", ""), 1);
    ASSERT_EQ(objdb_create_object(a.c_str(), "rose", ""), 1);
    ASSERT_EQ(objdb_add_attribute(a.c_str(), "rose", "colour"), 1);
    ASSERT_EQ(objdb_add_attribute(a.c_str(), "rose", "height"), 1);
    ASSERT_EQ(objdb_create_object(a.c_str(), "tulip", ""), 1);
    ASSERT_EQ(objdb_create_object(b.c_str(), "rose", ""), 1);
    ASSERT_EQ(objdb_add_text(b.c_str(), "rose", "colour", "red"), 1);
    ASSERT_EQ(objdb_set_number(b.c_str(), "rose", "height", 1.5), 1);
    ASSERT_EQ(objdb_set_list(b.c_str(), "rose", "tags", "a\nb"), 1);
    ASSERT_EQ(objdb_add_text(b.c_str(), "rose", "note", "from B"), 1);
    ASSERT_EQ(objdb_create_object(b.c_str(), "lily", ""), 1);
    ASSERT_EQ(objdb_create_object(c.c_str(), "rose", ""), 1);
    ASSERT_EQ(objdb_add_text(c.c_str(), "rose", "thorns", "many"), 1);
    ASSERT_EQ(objdb_create_object(c.c_str(), "fern", ""), 1);
    ASSERT_EQ(objdb_set_parents(x.c_str(), (a + "\n" + b).c_str()), 1);
    ASSERT_EQ(objdb_set_parents(a.c_str(), c.c_str()), 1);
    close_parents();
  }

  void close_parents() {
    for (const std::string* of : {&a, &b, &c}) ASSERT_EQ(objdb_close_file_compacting(of->c_str()), 1);
  }

  // Which of the parents are open, as letters: "" for none, "AB" for A and B.
  std::string open_parents() const {
    std::string open;
    if (objdb_file_is_open(a.c_str())) open += "A";
    if (objdb_file_is_open(b.c_str())) open += "B";
    if (objdb_file_is_open(c.c_str())) open += "C";
    return open;
  }

  // The letter of the object file that found_objfile names.
  std::string found() const {
    for (const std::string* of : {&x, &a, &b, &c}) {
      if (*of == found_objfile) return of->substr(of->size() - 1);
    }
    return std::string("?") + found_objfile;
  }
};

TEST_F(ParentSearch, ObjectTestTriesTheParentsInOrder) {
  const struct {
    const char* object;
    int ok;
    const char* found;  // where the search ended
    const char* opened; // the parents it opened
  } cases[] = {
      {"oak", 1, "X", ""},       // X answers: no parent is opened
      {"tulip", 1, "A", "A"},
      {"lily", 1, "B", "AB"},
      {"fern", 0, "B", "AB"},    // only in C, the parent of A: never tried
      {"nothing", 0, "B", "AB"},
  };
  for (const auto& t : cases) {
    SCOPED_TRACE(t.object);
    EXPECT_EQ(objdb_object_exists(x.c_str(), t.object), t.ok);
    EXPECT_EQ(found(), t.found);
    EXPECT_EQ(open_parents(), t.opened);
    if (t.ok == 0) {
      EXPECT_EQ(objdb_result(), OBJ_R_NO_OBJECT);  // the last try's code
    }
    close_parents();
  }
}

TEST_F(ParentSearch, ValueReadIntoTheLibraryTakesTheFirstParentHoldingAValue) {
  obj_request* request = obj_request_block();
  const struct {
    const char* attribute;
    int ok;
    const char* found;
    const char* opened;
    int32_t result;
    char kind;          // checked on success
    const char* text;   // for texts and lists
    double number;      // for numbers
  } cases[] = {
      {"scent", 1, "X", "", OBJ_OK, 'c', "sweet", 0},
      // A holds colour and height as empty texts: those tries fail and B answers.
      {"colour", 1, "B", "AB", OBJ_OK, 'c', "red", 0},
      {"height", 1, "B", "AB", OBJ_OK, 'f', "", 1.5},
      {"tags", 1, "B", "AB", OBJ_OK, 'x', "a\nb", 0},
      // X holds note as an empty text: that is X's answer, no parent is asked.
      {"note", 0, "X", "", OBJ_OK, 0, nullptr, 0},
      // Only in C, the parent of A.
      {"thorns", 0, "B", "AB", OBJ_R_NO_ATTRIBUTE, 0, nullptr, 0},
  };
  for (const auto& t : cases) {
    SCOPED_TRACE(t.attribute);
    ASSERT_EQ(objdb_set_search_mode("no"), 1);
    EXPECT_EQ(objdb_fetch_value(x.c_str(), "rose", t.attribute), t.ok);
    EXPECT_EQ(found(), t.found);
    EXPECT_EQ(open_parents(), t.opened);
    EXPECT_EQ(objdb_result(), t.result);
    if (t.ok == 1) {
      EXPECT_EQ(request->value_type, t.kind);
      if (t.kind == 'f') {
        EXPECT_DOUBLE_EQ(request->number_value, t.number);
      } else {
        EXPECT_STREQ(request->value, t.text);
      }
    }
    close_parents();
  }
}

TEST_F(ParentSearch, TheValueReadIsWrittenElsewhereWithItsKind) {
  const struct {
    const char* attribute;
    char kind;
    const char* text;
    double number;
  } cases[] = {
      {"colour", 'c', "red", 0},
      {"tags", 'x', "a\nb", 0},
      {"height", 'f', "", 1.5},
  };
  for (const auto& t : cases) {
    SCOPED_TRACE(t.attribute);
    ASSERT_EQ(objdb_fetch_value(x.c_str(), "rose", t.attribute), 1);
    ASSERT_EQ(objdb_store_fetched_value(x.c_str(), "oak", t.attribute), 1);
    auto copied = read_value(x, "oak", t.attribute);
    ASSERT_EQ(copied.ok, 1);
    EXPECT_EQ(copied.kind, t.kind);
    if (t.kind == 'f') {
      EXPECT_DOUBLE_EQ(copied.number, t.number);
    } else {
      EXPECT_EQ(copied.text, t.text);
    }
  }
}

TEST_F(ParentSearch, AttributeNamesComeFromTheFirstObjectFileWhereTheObjectHasSome) {
  ASSERT_EQ(objdb_create_object(b.c_str(), "oak", ""), 1);
  ASSERT_EQ(objdb_add_attribute(b.c_str(), "oak", "bark"), 1);
  ASSERT_EQ(objdb_add_attribute(b.c_str(), "oak", "acorns"), 1);
  close_parents();
  const struct {
    const char* object;
    int size;
    int ok;
    const char* names;
    const char* found;
    const char* opened;
  } cases[] = {
      {"rose", 64, 1, "note\nscent", "X", ""},  // the attribute written last comes first
      {"oak", 64, 1, "acorns\nbark", "B", "AB"},  // none in X, oak missing in A
      {"tulip", 64, 0, "", "B", "AB"},              // in A without attributes
      {"oak", 5, 0, "", "B", "AB"},                 // the list does not fit the size given
  };
  for (const auto& t : cases) {
    SCOPED_TRACE(std::string(t.object) + " " + std::to_string(t.size));
    const int32_t blocks = qe_fblocks_in_use();
    char out[64] = "old";
    EXPECT_EQ(objdb_attribute_names(x.c_str(), t.object, out, t.size), t.ok);
    EXPECT_STREQ(out, t.names);
    EXPECT_EQ(found(), t.found);
    EXPECT_EQ(open_parents(), t.opened);
    EXPECT_EQ(qe_fblocks_in_use(), blocks);
    close_parents();
  }
  char out[8] = "old";
  EXPECT_EQ(objdb_attribute_names(x.c_str(), "rose", out, 0), 0);
  EXPECT_EQ(objdb_result(), OBJ_R_TOO_LONG);
  EXPECT_EQ(objdb_attribute_names(x.c_str(), "rose", nullptr, 64), 0);
  EXPECT_EQ(objdb_result(), OBJ_R_TOO_LONG);
}

TEST_F(ParentSearch, AParentThatCannotBeOpenedIsPassedOver) {
  const std::string gone = path("gone");
  ASSERT_EQ(objdb_set_parents(x.c_str(), (gone + "\n" + b).c_str()), 1);
  EXPECT_EQ(objdb_object_exists(x.c_str(), "lily"), 1);
  EXPECT_EQ(found(), "B");
  EXPECT_EQ(objdb_fetch_value(x.c_str(), "rose", "colour"), 1);
  EXPECT_STREQ(obj_request_block()->value, "red");
  // With the missing parent last, its open failure is the code of the failed search.
  ASSERT_EQ(objdb_set_parents(x.c_str(), (b + "\n" + gone).c_str()), 1);
  EXPECT_EQ(objdb_object_exists(x.c_str(), "fern"), 0);
  EXPECT_EQ(objdb_result(), OBJ_R_FILE_D01);
  EXPECT_EQ(std::string(found_objfile), gone);
}

// The loaders pass found_objfile itself as the object file of the next search: the walk over
// that object file's parents overwrites it while the search runs.
TEST_F(ParentSearch, ASearchMayStartFromFoundObjfileItself) {
  ASSERT_EQ(objdb_set_parents(a.c_str(), b.c_str()), 1);
  ASSERT_EQ(objdb_object_exists(x.c_str(), "tulip"), 1);
  ASSERT_EQ(found(), "A");
  ASSERT_EQ(objdb_create_object(b.c_str(), "tulip", ""), 1);
  ASSERT_EQ(objdb_add_text(b.c_str(), "tulip", "colour", "yellow"), 1);
  EXPECT_EQ(objdb_fetch_value(found_objfile, "tulip", "colour"), 1);
  EXPECT_EQ(found(), "B");
  EXPECT_STREQ(obj_request_block()->value, "yellow");
}

TEST_F(ParentSearch, AnObjfileNameThatDoesNotFitIsRefused) {
  const std::string long_name(512, 'n');
  EXPECT_EQ(objdb_object_exists(long_name.c_str(), "rose"), 0);
  EXPECT_EQ(objdb_result(), OBJ_R_TOO_LONG);
  EXPECT_STREQ(found_objfile, "");
  EXPECT_EQ(objdb_fetch_value(x.c_str(), std::string(128, 'o').c_str(), "colour"), 0);
  EXPECT_EQ(objdb_result(), OBJ_R_TOO_LONG);
  EXPECT_EQ(open_parents(), "");
}

}  // namespace
