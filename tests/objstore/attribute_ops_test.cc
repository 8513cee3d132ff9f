// Tests of the value operations: op 6 (add: set, or append to a stored list), op 26 (set), op 7
// (empty) and op 8 (read, with inheritance along the type lists), on attributes and on the
// "type" field, and the refusal of values that do not fit without any change to what is stored.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/data/rec_file_io.h"
#include "object_calls.h"
#include "objstore/obj_attribute_ops.h"
#include "objstore/obj_write.h"
#include "util32.h"

namespace {

using AttributeOps = ObjectCalls;

// ---- Ops 6 and 26 on attributes -------------------------------------------------------------

TEST_F(AttributeOps, AddAppendsAListElementAndReturnsTheListWhileSetReplaces) {
  ASSERT_EQ(create("o"), OBJ_OK);
  ASSERT_EQ(set_value("o", "l", "a\nb", OBJ_KIND_LIST), OBJ_OK);
  EXPECT_EQ(add_value("o", "l", "c", OBJ_KIND_LIST), OBJ_OK);
  EXPECT_STREQ(request->value, "a\nb\nc");  // the combined list comes back
  EXPECT_EQ(text_of("o", "l"), "a\nb\nc");
  EXPECT_EQ(request->value_type, OBJ_KIND_LIST);

  EXPECT_EQ(set_value("o", "l", "c", OBJ_KIND_LIST), OBJ_OK);
  EXPECT_EQ(text_of("o", "l"), "c");
}

TEST_F(AttributeOps, AddToAStoredTextOrNumberOrToNothing) {
  ASSERT_EQ(create("o"), OBJ_OK);
  struct row {
    const char* attribute;
    const char* stored;  // null: a number; "-": no such attribute
    const char* added;
    const char* expected;
  } rows[] = {
      {"text", "t", "u", "t\nu"},         // a text is a one-element list
      {"empty", "", "u", "u"},            // an empty text holds no element
      {"number", nullptr, "u\nv", "u\nv"},  // a number holds no text to combine with
      {"new", "-", "u", "u"},
  };
  for (const row& r : rows) {
    if (r.stored == nullptr) {
      ASSERT_EQ(set_number("o", r.attribute, 4.0), OBJ_OK);
    } else if (std::strcmp(r.stored, "-") != 0) {
      ASSERT_EQ(set_value("o", r.attribute, r.stored), OBJ_OK);
    }
    EXPECT_EQ(add_value("o", r.attribute, r.added, OBJ_KIND_LIST), OBJ_OK) << r.attribute;
    EXPECT_STREQ(request->value, r.expected) << r.attribute;
    EXPECT_EQ(text_of("o", r.attribute), r.expected) << r.attribute;
    EXPECT_EQ(request->value_type, OBJ_KIND_LIST) << r.attribute;
  }
}

TEST_F(AttributeOps, RewrittenAttributeKeepsItsNumberAndMovesToTheFront) {
  ASSERT_EQ(create("o"), OBJ_OK);
  ASSERT_NE(id_of("o"), 0);  // the object in the work area, for a write with attr_no 5
  ASSERT_EQ(obj_write_attribute(request, "a", "1", OBJ_KIND_TEXT, 0.0, 5), OBJ_OK);
  ASSERT_EQ(set_value("o", "b", "2"), OBJ_OK);

  ASSERT_EQ(add_value("o", "A", "one"), OBJ_OK);  // kind c replaces
  EXPECT_EQ(text_of("o", "a"), "one");
  EXPECT_EQ(attribute_order("o"), (std::vector<std::string>{"A", "b"}));
  ASSERT_NE(id_of("o"), 0);
  ASSERT_EQ(obj_find_attribute(request, "a"), OBJ_OK);
  EXPECT_EQ(attr_record_attr_no(request->attribute_rec), 5);
  EXPECT_EQ(live(attribute_records()), 2);
  EXPECT_EQ(attribute_records().size(), 3u);
}

TEST_F(AttributeOps, NumbersAreStoredAndReadWithTheirKind) {
  ASSERT_EQ(create("o"), OBJ_OK);
  ASSERT_EQ(set_number("o", "mass", -12.25), OBJ_OK);
  ASSERT_EQ(run(OBJ_OP_SET_VALUE, "o", "code", nullptr, 'q', 7.0), OBJ_OK);  // any letter
  std::snprintf(request->value, OBJ_TEXT_BYTES, "untouched");
  request->number_value = 0;
  ASSERT_EQ(read("o", "mass"), OBJ_OK);
  EXPECT_EQ(request->number_value, -12.25);
  EXPECT_EQ(request->value_type, OBJ_KIND_NUMBER);
  EXPECT_STREQ(request->value, "untouched");
  ASSERT_EQ(read("o", "code"), OBJ_OK);
  EXPECT_EQ(request->number_value, 7.0);
  EXPECT_EQ(request->value_type, 'q');
  // A number replaced by a text and back.
  ASSERT_EQ(set_value("o", "mass", "heavy"), OBJ_OK);
  EXPECT_EQ(text_of("o", "mass"), "heavy");
  ASSERT_EQ(add_value("o", "mass", nullptr, OBJ_KIND_NUMBER), OBJ_OK);
  ASSERT_EQ(read("o", "mass"), OBJ_OK);
  EXPECT_EQ(request->value_type, OBJ_KIND_NUMBER);
}

TEST_F(AttributeOps, ValueOperationsOnAMissingObject) {
  for (int32_t op : {OBJ_OP_ADD_VALUE, OBJ_OP_SET_VALUE, OBJ_OP_EMPTY_VALUE, OBJ_OP_READ_VALUE})
    EXPECT_EQ(run(op, "missing", "a", "v"), OBJ_R_NO_OBJECT) << op;
  EXPECT_TRUE(attribute_records().empty());
}

// ---- Op 7 -------------------------------------------------------------------------------------

TEST_F(AttributeOps, EmptyLeavesTheAttributeAsAnEmptyText) {
  ASSERT_EQ(create("o"), OBJ_OK);
  ASSERT_EQ(set_value("o", "l", "a\nb", OBJ_KIND_LIST), OBJ_OK);
  EXPECT_EQ(run(OBJ_OP_EMPTY_VALUE, "o", "L"), OBJ_OK);
  ASSERT_EQ(read("o", "l"), OBJ_OK);
  EXPECT_STREQ(request->value, "");
  EXPECT_EQ(request->value_type, OBJ_KIND_TEXT);
  EXPECT_EQ(desc()->change_state, OBJFILE_REWRITTEN);
  EXPECT_EQ(run(OBJ_OP_EMPTY_VALUE, "o", "none"), OBJ_R_NO_ATTRIBUTE);
}

// ---- The type field -------------------------------------------------------------------------

TEST_F(AttributeOps, TypeInAnyCaseIsTheTypeFieldForEveryValueOperation) {
  ASSERT_EQ(create("o", "a"), OBJ_OK);
  EXPECT_EQ(add_value("o", "Type", "b"), OBJ_OK);
  EXPECT_EQ(text_of("o", "type"), "a\nb");
  EXPECT_EQ(request->value_type, OBJ_KIND_LIST);
  EXPECT_EQ(desc()->change_state, OBJFILE_REWRITTEN);

  EXPECT_EQ(set_value("o", "TYPE", "c"), OBJ_OK);
  EXPECT_EQ(text_of("o", "tYpE"), "c");
  EXPECT_EQ(request->value_type, OBJ_KIND_TEXT);

  EXPECT_EQ(run(OBJ_OP_EMPTY_VALUE, "o", "typE"), OBJ_OK);
  EXPECT_EQ(read("o", "type"), OBJ_R_NO_ATTRIBUTE);
  EXPECT_EQ(add_value("o", "type", "d"), OBJ_OK);  // appended to the empty list
  EXPECT_EQ(text_of("o", "type"), "d");

  EXPECT_TRUE(attribute_records().empty());  // never an attribute record
  EXPECT_EQ(live(object_records()), 1);
}

TEST_F(AttributeOps, RewritingTheTypeKeepsTheObjectsIdAndAttributes) {
  ASSERT_EQ(create("o"), OBJ_OK);
  ASSERT_EQ(set_value("o", "a", "1"), OBJ_OK);
  const int32_t id = id_of("o");
  ASSERT_EQ(set_value("o", "type", "t1\nt2"), OBJ_OK);
  EXPECT_EQ(id_of("o"), id);
  EXPECT_EQ(text_of("o", "a"), "1");
  EXPECT_EQ(object_records().size(), 2u);
  EXPECT_EQ(object_records()[1].length, 135 + 5);
}

// ---- Op 8 and inheritance ---------------------------------------------------------------------

// o -> (a, b); a -> (c); c has v; b has v and w; d has nothing.
struct Inheritance : ObjectCalls {
  void SetUp() override {
    ObjectCalls::SetUp();
    ASSERT_EQ(create("o", "missing\na\nb"), OBJ_OK);
    ASSERT_EQ(create("a", "c"), OBJ_OK);
    ASSERT_EQ(create("b"), OBJ_OK);
    ASSERT_EQ(create("c"), OBJ_OK);
    ASSERT_EQ(set_value("c", "v", "from c"), OBJ_OK);
    ASSERT_EQ(set_value("b", "v", "from b"), OBJ_OK);
    ASSERT_EQ(set_value("b", "w", "from b"), OBJ_OK);
    ASSERT_EQ(set_number("a", "n", 3.0), OBJ_OK);
  }
};

TEST_F(Inheritance, DepthFirstAlongTheTypeListsOnlyInInheritMode1) {
  struct row {
    const char* object;
    const char* attribute;
    int32_t mode;
    std::string expected;
  } rows[] = {
      {"o", "v", OBJ_INHERIT, "from c"},     // a's type c comes before b
      {"o", "w", OBJ_INHERIT, "from b"},     // the missing type object is passed over
      {"o", "v", OBJ_NO_INHERIT, "<3>"},
      {"o", "v", 0, "<3>"},                  // as after library start
      {"a", "v", OBJ_INHERIT, "from c"},
      {"b", "v", OBJ_INHERIT, "from b"},     // the object's own value first
      {"o", "nowhere", OBJ_INHERIT, "<3>"},
      {"c", "w", OBJ_INHERIT, "<3>"},        // no type list
      {"o", "type", OBJ_INHERIT, "missing\na\nb"},  // the type is never inherited
      {"a", "type", OBJ_INHERIT, "c"},
      {"b", "type", OBJ_INHERIT, "<3>"},
  };
  for (const row& r : rows)
    EXPECT_EQ(text_of(r.object, r.attribute, r.mode), r.expected)
        << r.object << "." << r.attribute << " mode " << r.mode;
  ASSERT_EQ(read("o", "n", OBJ_INHERIT), OBJ_OK);
  EXPECT_EQ(request->number_value, 3.0);
  EXPECT_EQ(request->value_type, OBJ_KIND_NUMBER);
}

TEST_F(Inheritance, CyclesAndSharedTypesEndWith3) {
  ASSERT_EQ(create("self", "self"), OBJ_OK);
  ASSERT_EQ(create("p", "q"), OBJ_OK);
  ASSERT_EQ(create("q", "r\np"), OBJ_OK);
  ASSERT_EQ(create("r", "p\nq\nself"), OBJ_OK);
  ASSERT_EQ(set_value("self", "found", "in self"), OBJ_OK);
  const int32_t blocks = qe_fblocks_in_use();
  EXPECT_EQ(read("self", "absent", OBJ_INHERIT), OBJ_R_NO_ATTRIBUTE);
  EXPECT_EQ(read("p", "absent", OBJ_INHERIT), OBJ_R_NO_ATTRIBUTE);
  EXPECT_EQ(text_of("p", "found", OBJ_INHERIT), "in self");  // past the cycle p -> q -> r -> p
  EXPECT_EQ(qe_fblocks_in_use(), blocks);
}

TEST_F(AttributeOps, InheritanceThroughALatticeLooksAtEachObjectOnce) {
  // Level k has two objects, each typed by both objects of level k + 1: 2^40 paths, 80 objects.
  const int levels = 40;
  for (int k = levels; k >= 0; --k) {
    for (const char* side : {"l", "r"}) {
      std::string name = side + std::to_string(k);
      std::string type = k == levels ? "" : "l" + std::to_string(k + 1) + "\nr" +
                                                std::to_string(k + 1);
      ASSERT_EQ(create(name.c_str(), type.c_str()), OBJ_OK);
    }
  }
  EXPECT_EQ(read("l0", "absent", OBJ_INHERIT), OBJ_R_NO_ATTRIBUTE);
  ASSERT_EQ(set_value("r40", "deep", "bottom"), OBJ_OK);
  EXPECT_EQ(text_of("l0", "deep", OBJ_INHERIT), "bottom");
}

TEST_F(AttributeOps, InheritanceLooksAtABoundedNumberOfObjects) {
  // A chain o0 -> o1 -> ... ; the value sits at its end.
  auto chain = [&](int length) {
    for (int i = length; i >= 0; --i) {
      std::string name = "c" + std::to_string(length) + "_" + std::to_string(i);
      std::string type = i == length ? "" : "c" + std::to_string(length) + "_" +
                                                std::to_string(i + 1);
      ASSERT_EQ(create(name.c_str(), type.c_str()), OBJ_OK);
    }
    std::string end = "c" + std::to_string(length) + "_" + std::to_string(length);
    ASSERT_EQ(set_value(end.c_str(), "v", "end"), OBJ_OK);
  };
  const int within = OBJ_INHERIT_MAX_OBJECTS - 1;  // the chain's objects and the start
  chain(within);
  EXPECT_EQ(text_of(("c" + std::to_string(within) + "_0").c_str(), "v", OBJ_INHERIT), "end");
  chain(within + 1);
  EXPECT_EQ(read(("c" + std::to_string(within + 1) + "_0").c_str(), "v", OBJ_INHERIT),
            OBJ_R_NO_ATTRIBUTE);
}

TEST_F(AttributeOps, TypeElementsTooLongForAnObjectNameArePassedOver) {
  ASSERT_EQ(create("base"), OBJ_OK);
  ASSERT_EQ(set_value("base", "v", "from base"), OBJ_OK);
  // Such a type text can only come from a damaged or foreign file: write it directly.
  ASSERT_EQ(create("o", "base"), OBJ_OK);
  request->objfile = desc();
  ASSERT_EQ(obj_find_object(request, "o"), OBJ_OK);
  std::vector<uint8_t> rec(request->object_rec, request->object_rec + OBJ_OBJECT_REC_BYTES);
  std::string type = std::string(300, 'x') + "\nbase";
  std::memcpy(obj_record_type(rec.data()), type.c_str(), type.size() + 1);
  ASSERT_EQ(run(OBJ_OP_DELETE_OBJECT, "o"), OBJ_OK);
  rec.resize(static_cast<size_t>(obj_record_length(rec.data())));
  write_raw(desc()->obj_file_no, rec);
  EXPECT_EQ(text_of("o", "v", OBJ_INHERIT), "from base");
}

// ---- Values that do not fit ----------------------------------------------------------------

TEST_F(AttributeOps, ValuesThatDoNotFitAreRefusedWith14AndTheStoredValueStays) {
  ASSERT_EQ(create("o", "t"), OBJ_OK);
  ASSERT_EQ(set_value("o", "l", std::string(6000, 'a').c_str(), OBJ_KIND_LIST), OBJ_OK);
  const size_t attributes = attribute_records().size();
  const size_t objects = object_records().size();
  const std::string long_element(128, 'e');
  // 61 elements of at most 101 bytes: "t\n" + this = 6143 bytes, the most a type text holds.
  std::string fills_type;
  for (int i = 0; i < 60; ++i) fills_type += std::string(101, 'f') + "\n";
  fills_type += std::string(21, 'g');
  ASSERT_EQ(fills_type.size(), 6141u);
  struct row {
    const char* what;
    int32_t op;
    const char* attribute;
    std::string value;
    char kind;
  } rows[] = {
      {"name and value over 6143", OBJ_OP_SET_VALUE, "ab", std::string(6142, 'v'), 'c'},
      {"combined list over 6143", OBJ_OP_ADD_VALUE, "l", std::string(143, 'b'), 'x'},
      {"type element of 128 bytes, add", OBJ_OP_ADD_VALUE, "type", long_element, 'c'},
      {"type element of 128 bytes, set", OBJ_OP_SET_VALUE, "TYPE", "ok\n" + long_element, 'c'},
      {"type list over 6143", OBJ_OP_ADD_VALUE, "type", fills_type + "\ng", 'c'},
  };
  for (const row& r : rows) {
    EXPECT_EQ(run(r.op, "o", r.attribute, r.value.c_str(), r.kind), OBJ_R_TOO_LONG) << r.what;
    EXPECT_EQ(std::string(request->value), r.value) << r.what << ": value unchanged";
  }
  EXPECT_EQ(attribute_records().size(), attributes);
  EXPECT_EQ(object_records().size(), objects);
  EXPECT_EQ(text_of("o", "l"), std::string(6000, 'a'));
  EXPECT_EQ(text_of("o", "type"), "t");

  // Unterminated fields.
  std::snprintf(request->attribute_name, OBJ_TEXT_BYTES, "l");
  std::memset(request->value, 'v', OBJ_TEXT_BYTES);
  request->op = OBJ_OP_SET_VALUE;
  EXPECT_EQ(obj_call(base.c_str()), 0);
  EXPECT_EQ(request->result, OBJ_R_TOO_LONG);
  std::memset(request->attribute_name, 'n', OBJ_TEXT_BYTES);
  for (int32_t op : {OBJ_OP_ADD_VALUE, OBJ_OP_EMPTY_VALUE, OBJ_OP_READ_VALUE}) {
    request->op = op;
    obj_call(base.c_str());
    EXPECT_EQ(request->result, OBJ_R_TOO_LONG) << op;
  }
  EXPECT_EQ(text_of("o", "l"), std::string(6000, 'a'));

  // What just fits.
  EXPECT_EQ(set_value("o", "ab", std::string(6141, 'v').c_str()), OBJ_OK);
  EXPECT_EQ(add_value("o", "l", std::string(141, 'b').c_str(), OBJ_KIND_LIST), OBJ_OK);
  EXPECT_EQ(std::strlen(request->value), 6142u);
  EXPECT_EQ(add_value("o", "type", fills_type.c_str()), OBJ_OK);
  EXPECT_EQ(text_of("o", "type").size(), 6143u);
}

TEST_F(AttributeOps, FailingEngineWritesGiveTheOperationsCode) {
  ASSERT_EQ(create("o", "t"), OBJ_OK);
  ASSERT_EQ(set_value("o", "a", "1"), OBJ_OK);
  struct row {
    const char* what;
    int32_t op;
    const char* attribute;
    int nth_write;  // which engine write fails
    int expected;
    std::string type_after, a_after;
  } rows[] = {
      // The new record is written first (the record in one transfer; its key node waits in the
      // node cache), then the old one is marked deleted: a failed write leaves the old value.
      {"set: writing the new record", OBJ_OP_SET_VALUE, "a", 1, OBJ_R_ATTRIBUTE_WRITE, "t", "1"},
      {"empty: writing the new record", OBJ_OP_EMPTY_VALUE, "a", 1, OBJ_R_ATTRIBUTE_WRITE, "t",
       "1"},
      {"set type: writing the new record", OBJ_OP_SET_VALUE, "type", 1, OBJ_R_OBJECT_WRITE, "t",
       "1"},
      {"add type: writing the new record", OBJ_OP_ADD_VALUE, "Type", 1, OBJ_R_OBJECT_WRITE, "t",
       "1"},
      // A failed mark leaves both records; lookups find the newer one.
      {"set: marking the old record deleted", OBJ_OP_SET_VALUE, "a", 2, OBJ_R_ATTRIBUTE_WRITE,
       "t", "new"},
  };
  for (const row& r : rows) {
    rec_io_fail_nth(REC_IO_OP_WRITE, r.nth_write, REC_IO_FAULT_FAIL);
    EXPECT_EQ(run(r.op, "o", r.attribute, "new"), r.expected) << r.what;
    EXPECT_LT(request->engine_result, 0) << r.what;
    rec_io_clear_faults();
    EXPECT_EQ(text_of("o", "type"), r.type_after) << r.what;
    EXPECT_EQ(text_of("o", "a"), r.a_after) << r.what;
  }
}

TEST_F(AttributeOps, ReadOnlyObjectFileIsReadButNotChanged) {
  ASSERT_EQ(create("o"), OBJ_OK);
  ASSERT_EQ(set_value("o", "a", "1"), OBJ_OK);
  ASSERT_NO_FATAL_FAILURE(reopen(OBJ_OP_CLOSE, OBJ_OP_OPEN_READ));
  EXPECT_EQ(text_of("o", "a"), "1");
  for (int32_t op : {OBJ_OP_ADD_VALUE, OBJ_OP_SET_VALUE, OBJ_OP_EMPTY_VALUE})
    EXPECT_EQ(run(op, "o", "a", "2"), OBJ_R_READ_ONLY) << op;
  EXPECT_EQ(request->engine_result, 0);
  EXPECT_EQ(text_of("o", "a"), "1");
}

// The key nodes that sets change wait in the node cache until the object file closes: a failed
// write of one fails the close, the writer mark stays, and the next open builds the index files
// anew from the records, every one of which reached its file when its call returned.
TEST_F(AttributeOps, AFailedWriteOfAHeldKeyNodeFailsTheCloseAndTheNextOpenRepairs) {
  ASSERT_EQ(create("o", "t"), OBJ_OK);
  for (int i = 0; i < 50; ++i) {
    const std::string name = "a" + std::to_string(i);
    ASSERT_EQ(set_value("o", name.c_str(), std::to_string(i).c_str()), OBJ_OK);
  }
  rec_io_fail_nth(REC_IO_OP_WRITE, 1, REC_IO_FAULT_FAIL);
  EXPECT_EQ(objfile_close(base.c_str(), OBJ_OP_CLOSE), 0);
  rec_io_clear_faults();
  EXPECT_TRUE(path_exists(base + ".open")) << "the writer mark stays";
  ASSERT_EQ(objfile_open(base.c_str(), OBJ_OP_OPEN_WRITE), 1) << request->result;
  for (int i = 0; i < 50; ++i) {
    const std::string name = "a" + std::to_string(i);
    EXPECT_EQ(text_of("o", name.c_str()), std::to_string(i)) << name;
  }
  EXPECT_EQ(text_of("o", "type"), "t");
}

}  // namespace
