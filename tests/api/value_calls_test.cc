// The value reads by wanted kind: one try in one object file and what each wanted kind takes
// from it; the search over parents, where a value of the wrong kind (or an empty text) sends
// the search on to the next parent; the outs after a failed search; the mode word; and type
// inheritance carried into the parents through the type closures read on the way.
#include <string>
#include <vector>

#include "api/api_fixture.h"
#include "api/ld_parents.h"
#include "objstore/obj_codes.h"
#include "objdb/objdb_calls.h"

namespace {

// The outs of one read, prefilled so that an out left alone shows.
struct outs {
  char text[OBJ_TEXT_BYTES] = "old";
  char kind[2] = {'z', '\0'};
  double number = 9.0;
};

// ---- One try: _qe_ld_44 -----------------------------------------------------------------------

struct OneTry : ApiFixture {
  std::string x;
  void SetUp() override {
    ApiFixture::SetUp();
    x = path("X");
    ASSERT_EQ(objdb_create_file(x.c_str()), 1);
    ASSERT_EQ(objdb_create_object(x.c_str(), "rose", ""), 1);
    ASSERT_EQ(objdb_set_number(x.c_str(), "rose", "height", 2.5), 1);
    ASSERT_EQ(objdb_add_text(x.c_str(), "rose", "colour", "red"), 1);
    ASSERT_EQ(objdb_set_list(x.c_str(), "rose", "tags", "a\nb"), 1);
    ASSERT_EQ(objdb_add_attribute(x.c_str(), "rose", "note"), 1);  // the empty text
  }
};

TEST_F(OneTry, EachWantedKindTakesItsPartOfTheValue) {
  const struct {
    const char* attribute;
    int wanted;
    int ok;
    const char* text;  // the text out afterwards
    double number;     // the number out afterwards
    char kind;         // the kind out afterwards ('z': not written)
  } cases[] = {
      {"height", OBJDB_WANT_NUMBER, 1, "", 2.5, 'z'},
      {"colour", OBJDB_WANT_NUMBER, 0, "", 0, 'z'},
      {"tags", OBJDB_WANT_NUMBER, 0, "", 0, 'z'},
      {"height", OBJDB_WANT_TEXT, 0, "", 0, 'z'},
      {"colour", OBJDB_WANT_TEXT, 1, "red", 0, 'z'},
      {"tags", OBJDB_WANT_TEXT, 1, "a\nb", 0, 'z'},
      {"note", OBJDB_WANT_TEXT, 0, "", 0, 'z'},
      {"height", OBJDB_WANT_TEXT_OR_NUMBER, 1, "", 2.5, 'z'},
      {"colour", OBJDB_WANT_TEXT_OR_NUMBER, 1, "red", 0, 'z'},
      {"note", OBJDB_WANT_TEXT_OR_NUMBER, 0, "", 0, 'z'},
      {"height", OBJDB_WANT_ANY, 1, "", 2.5, 'f'},
      {"tags", OBJDB_WANT_ANY, 1, "a\nb", 0, 'x'},
      {"note", OBJDB_WANT_ANY, 1, "", 0, 'c'},
      {"missing", OBJDB_WANT_ANY, 0, "", 0, 'z'},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.attribute) + " wanted " + std::to_string(c.wanted));
    obj_request_block()->op = OBJ_OP_READ_VALUE;
    outs out;
    EXPECT_EQ(objdb_get_in_file(x.c_str(), "rose", c.attribute, out.text, out.kind, &out.number,
                        c.wanted),
              c.ok);
    EXPECT_STREQ(out.text, c.text);
    EXPECT_DOUBLE_EQ(out.number, c.number);
    EXPECT_EQ(out.kind[0], c.kind);
  }
  // A number read leaves no text of an earlier read behind.
  obj_request_block()->op = OBJ_OP_READ_VALUE;
  outs out;
  ASSERT_EQ(objdb_get_in_file(x.c_str(), "rose", "colour", out.text, out.kind, &out.number, 3), 1);
  ASSERT_EQ(objdb_get_in_file(x.c_str(), "rose", "height", out.text, out.kind, &out.number, 2), 1);
  EXPECT_STREQ(out.text, "");
}

TEST_F(OneTry, TheModeWordInAnyCaseFollowsTheTypeChain) {
  ASSERT_EQ(objdb_create_object(x.c_str(), "flower", ""), 1);
  ASSERT_EQ(objdb_add_text(x.c_str(), "flower", "leaves", "green"), 1);
  ASSERT_EQ(objdb_create_object(x.c_str(), "daisy", "flower"), 1);
  const struct {
    const char* word;
    int inherits;
  } cases[] = {
      {"inherit", 1}, {"INHERIT", 1}, {"InHeRiT", 1},
      {"inherits", 0}, {"inheri", 0}, {"", 0}, {nullptr, 0}, {"no", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.word != nullptr ? c.word : "(null)");
    EXPECT_EQ(objdb_set_search_mode(c.word) == 0, c.inherits == 1);
    EXPECT_EQ(obj_request_block()->inherit_mode, c.inherits == 1 ? OBJ_INHERIT : OBJ_NO_INHERIT);
    char text[OBJ_TEXT_BYTES] = "old";
    EXPECT_EQ(objdb_get_text(x.c_str(), "daisy", "leaves", text, c.word), c.inherits);
    EXPECT_STREQ(text, c.inherits == 1 ? "green" : "");
  }
}

// ---- Over parents: _qe_ld_45 and its forms ------------------------------------------------------

// X has the parents A and B.
//   X: rose (size 3, weight "heavy", shade "")
//   A: rose (size "big", weight "", shade "dark")
//   B: rose (size 7, weight 12)
struct ValueSearch : ApiFixture {
  std::string x, a, b;

  void SetUp() override {
    ApiFixture::SetUp();
    x = path("X");
    a = path("A");
    b = path("B");
    for (const std::string* of : {&x, &a, &b}) {
      ASSERT_EQ(objdb_create_file(of->c_str()), 1);
      ASSERT_EQ(objdb_create_object(of->c_str(), "rose", ""), 1);
    }
    ASSERT_EQ(objdb_set_number(x.c_str(), "rose", "size", 3), 1);
    ASSERT_EQ(objdb_add_text(x.c_str(), "rose", "weight", "heavy"), 1);
    ASSERT_EQ(objdb_add_attribute(x.c_str(), "rose", "shade"), 1);
    ASSERT_EQ(objdb_add_text(a.c_str(), "rose", "size", "big"), 1);
    ASSERT_EQ(objdb_add_attribute(a.c_str(), "rose", "weight"), 1);
    ASSERT_EQ(objdb_add_text(a.c_str(), "rose", "shade", "dark"), 1);
    ASSERT_EQ(objdb_set_number(b.c_str(), "rose", "size", 7), 1);
    ASSERT_EQ(objdb_set_number(b.c_str(), "rose", "weight", 12), 1);
    ASSERT_EQ(objdb_set_parents(x.c_str(), (a + "\n" + b).c_str()), 1);
    for (const std::string* of : {&a, &b}) ASSERT_EQ(objdb_close_file_compacting(of->c_str()), 1);
  }

  std::string found() const {
    for (const std::string* of : {&x, &a, &b}) {
      if (*of == found_objfile) return of->substr(of->size() - 1);
    }
    return std::string("?") + found_objfile;
  }
};

TEST_F(ValueSearch, AValueOfTheWrongKindSendsTheSearchOn) {
  const struct {
    const char* attribute;
    int wanted;
    const char* found;
    const char* text;
    double number;
  } cases[] = {
      {"size", OBJDB_WANT_TEXT, "A", "big", 0},       // X's number is passed over
      {"size", OBJDB_WANT_NUMBER, "X", "", 3},
      {"weight", OBJDB_WANT_NUMBER, "B", "", 12},     // X's text and A's empty text passed over
      {"weight", OBJDB_WANT_TEXT_OR_NUMBER, "X", "heavy", 0},
      {"shade", OBJDB_WANT_TEXT_OR_NUMBER, "A", "dark", 0},  // an empty text is no value
      {"shade", OBJDB_WANT_ANY, "X", "", 0},          // but it is some value
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.attribute) + " wanted " + std::to_string(c.wanted));
    outs out;
    EXPECT_EQ(objdb_search_value(x.c_str(), "rose", c.attribute, out.text, out.kind, &out.number, "no",
                        c.wanted),
              1);
    EXPECT_EQ(found(), c.found);
    EXPECT_STREQ(out.text, c.text);
    EXPECT_DOUBLE_EQ(out.number, c.number);
    EXPECT_EQ(objdb_file_is_open(b.c_str()), std::string(c.found) == "B" ? 1 : 0);
    for (const std::string* of : {&a, &b}) ASSERT_EQ(objdb_close_file_compacting(of->c_str()), 1);
  }
}

TEST_F(ValueSearch, TheFourFormsReadTheirKinds) {
  outs any;
  ASSERT_EQ(objdb_get_any(x.c_str(), "rose", "weight", any.text, any.kind, &any.number, "no"), 1);
  EXPECT_STREQ(any.text, "heavy");
  EXPECT_STREQ(any.kind, "c");
  ASSERT_EQ(objdb_get_any(x.c_str(), "rose", "size", any.text, any.kind, &any.number, "no"), 1);
  EXPECT_STREQ(any.kind, "f");
  EXPECT_DOUBLE_EQ(any.number, 3);

  double number = 0;
  ASSERT_EQ(objdb_get_number(x.c_str(), "rose", "weight", &number, "no"), 1);
  EXPECT_DOUBLE_EQ(number, 12);

  char text[OBJ_TEXT_BYTES];
  ASSERT_EQ(objdb_get_text(x.c_str(), "rose", "size", text, "no"), 1);
  EXPECT_STREQ(text, "big");

  ASSERT_EQ(objdb_get_text_or_number(x.c_str(), "rose", "shade", text, &number, "no"), 1);
  EXPECT_STREQ(text, "dark");
  EXPECT_DOUBLE_EQ(number, 0);
}

TEST_F(ValueSearch, AFailedSearchLeavesEmptyOutsAndTheKindAlone) {
  outs out;
  EXPECT_EQ(objdb_search_value(x.c_str(), "rose", "missing", out.text, out.kind, &out.number, "no",
                      OBJDB_WANT_ANY),
            0);
  EXPECT_STREQ(out.text, "");
  EXPECT_DOUBLE_EQ(out.number, 0);
  EXPECT_EQ(out.kind[0], 'z');
  EXPECT_EQ(objdb_result(), OBJ_R_NO_ATTRIBUTE);
  EXPECT_EQ(found(), "B");

  // A text out of a read that found the wrong kind is cleared too.
  outs wrong;
  EXPECT_EQ(objdb_search_value(x.c_str(), "rose", "weight", wrong.text, wrong.kind, &wrong.number, "no",
                      OBJDB_WANT_TEXT),
            1);
  EXPECT_EQ(objdb_search_value(x.c_str(), "rose", "size", wrong.text, wrong.kind, &wrong.number, "no",
                      OBJDB_WANT_NUMBER),
            1);
  EXPECT_STREQ(wrong.text, "");
}

TEST_F(ValueSearch, NamesThatDoNotFitAreRefused) {
  outs out;
  const std::string long_object(128, 'o');
  EXPECT_EQ(objdb_search_value(x.c_str(), long_object.c_str(), "size", out.text, out.kind, &out.number,
                      "no", OBJDB_WANT_ANY),
            0);
  EXPECT_EQ(objdb_result(), OBJ_R_TOO_LONG);
  EXPECT_STREQ(out.text, "");
  const std::string long_objfile(512, 'f');
  EXPECT_EQ(objdb_get_any(long_objfile.c_str(), "rose", "size", out.text, out.kind, &out.number, "no"),
            0);
  EXPECT_EQ(objdb_result(), OBJ_R_TOO_LONG);
  EXPECT_EQ(objdb_file_is_open(a.c_str()), 0);
}

}  // namespace

// ---- Type inheritance carried into parents ---------------------------------------------------

// X holds daisy with the type chain daisy -> flower -> plant and no leaf attribute anywhere; its
// parents A and B are made anew for each case from the objects listed.
struct TypesIntoParents : ApiFixture {
  struct object {
    const char* name;
    const char* type;
    const char* leaf;  // null: no leaf attribute
  };

  std::string x;
  int made = 0;

  void SetUp() override {
    ApiFixture::SetUp();
    x = path("X");
    ASSERT_EQ(objdb_create_file(x.c_str()), 1);
    ASSERT_EQ(objdb_create_object(x.c_str(), "daisy", "flower"), 1);
    ASSERT_EQ(objdb_create_object(x.c_str(), "flower", "plant"), 1);
    ASSERT_EQ(objdb_create_object(x.c_str(), "plant", ""), 1);
  }

  // A new object file holding objects, closed again.
  std::string make(const std::vector<object>& objects) {
    std::string of = path("P" + std::to_string(made++));
    EXPECT_EQ(objdb_create_file(of.c_str()), 1);
    for (const object& o : objects) {
      EXPECT_EQ(objdb_create_object(of.c_str(), o.name, o.type), 1);
      if (o.leaf != nullptr) {
        EXPECT_EQ(objdb_add_text(of.c_str(), o.name, "leaf", o.leaf), 1);
      }
    }
    EXPECT_EQ(objdb_close_file_compacting(of.c_str()), 1);
    return of;
  }
};

TEST_F(TypesIntoParents, EachParentIsAskedForTheObjectThenForTheTypesMetSoFar) {
  const struct {
    const char* why;
    std::vector<object> a;
    std::vector<object> b;
    const char* mode;
    int ok;
    const char* text;
    int found;  // 0 X, 1 A, 2 B
  } cases[] = {
      {"a type of X's chain answers in A", {{"plant", "", "green"}}, {}, "inherit", 1, "green", 1},
      {"no type chain without the word", {{"plant", "", "green"}}, {}, "Inherited", 0, "", 2},
      {"the nearer type first", {{"plant", "", "green"}, {"flower", "", "white"}}, {}, "INHERIT",
       1, "white", 1},
      {"the object itself first", {{"flower", "", "white"}, {"daisy", "", "yellow"}}, {},
       "inherit", 1, "yellow", 1},
      // In A daisy has the type weed, which X does not know: the closure read in A adds it,
      // and B is asked for weed.
      {"a type met in A is asked in B", {{"daisy", "weed", nullptr}}, {{"weed", "", "spiky"}},
       "inherit", 1, "spiky", 2},
      {"without the word B is asked for daisy alone", {{"daisy", "weed", nullptr}},
       {{"weed", "", "spiky"}}, "no", 0, "", 2},
      // Inside a try the read follows the candidate's own chain in that parent.
      {"the chain inside the parent", {{"daisy", "weed", nullptr}, {"weed", "", "soft"}}, {},
       "inherit", 1, "soft", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    const std::string a = make(c.a);
    const std::string b = make(c.b);
    ASSERT_EQ(objdb_set_parents(x.c_str(), (a + "\n" + b).c_str()), 1);
    char text[OBJ_TEXT_BYTES] = "old";
    EXPECT_EQ(objdb_get_text(x.c_str(), "daisy", "leaf", text, c.mode), c.ok);
    EXPECT_STREQ(text, c.text);
    const std::string* where[] = {&x, &a, &b};
    EXPECT_EQ(std::string(found_objfile), *where[c.found]);
  }
}

TEST_F(TypesIntoParents, CandidatesThatDoNotFitEndTheSearch) {
  // X's closure of daisy and the closure read in A together pass the 6144 bytes of the
  // candidates; B, which holds the value for daisy itself, is never reached.
  std::string x_types, a_types;
  for (int i = 0; i < 25; ++i) {
    x_types += std::string(120, 'x') + std::to_string(100 + i) + "\n";
    a_types += std::string(120, 'a') + std::to_string(100 + i) + "\n";
  }
  ASSERT_EQ(objdb_set_text(x.c_str(), "daisy", "type", x_types.c_str()), 1);
  const std::string a = path("A");
  ASSERT_EQ(objdb_create_file(a.c_str()), 1);
  ASSERT_EQ(objdb_create_object(a.c_str(), "daisy", a_types.c_str()), 1);
  const std::string b = make({{"daisy", "", "late"}});
  ASSERT_EQ(objdb_set_parents(x.c_str(), (a + "\n" + b).c_str()), 1);
  char text[OBJ_TEXT_BYTES] = "old";
  EXPECT_EQ(objdb_get_text(x.c_str(), "daisy", "leaf", text, "inherit"), 0);
  EXPECT_EQ(objdb_result(), OBJ_R_TOO_LONG);
  EXPECT_STREQ(text, "");
  EXPECT_EQ(objdb_file_is_open(b.c_str()), 0);
  // Without type inheritance no candidates are gathered and B answers.
  EXPECT_EQ(objdb_get_text(x.c_str(), "daisy", "leaf", text, "no"), 1);
  EXPECT_STREQ(text, "late");
}
