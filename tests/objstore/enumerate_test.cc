// Tests of the enumeration operations: attribute names as a list (op 9) and as a first/next walk
// (ops 10, 11), all object names (op 12) and the type closure (op 27): their orders, deleted and
// damaged records passed over, the codes for nothing found, and result lists that do not fit
// their buffer refused with 14 and left empty, never written past.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/data/record_cache_off.h"
#include "engine/data/rec_file_io.h"
#include "object_calls.h"
#include "objstore/obj_conditions.h"
#include "objstore/obj_enumerate.h"
#include "objstore/obj_record_format.h"

namespace {

struct Enumerate : ObjectCalls {
  // A result buffer with guard bytes behind the part the operation is given.
  static constexpr int GUARD = 16;
  std::vector<char> buffer;

  // Runs a list operation (9 or 12) with a result buffer of size bytes; the list is in
  // request->list_out afterwards.
  int run_list(int32_t op, const char* object, int32_t size) {
    buffer.assign(static_cast<size_t>(size + GUARD), '#');
    request->list_out = buffer.data();
    request->list_out_size = size;
    if (object != nullptr) std::snprintf(request->object_name, OBJ_NAME_BYTES, "%s", object);
    call(base, op);
    return request->result;
  }
  std::string listed() const { return request->list_out; }
  bool guard_intact() const {
    for (size_t i = buffer.size() - GUARD; i < buffer.size(); ++i)
      if (buffer[i] != '#') return false;
    return true;
  }

  // The names walked by op 10 and then op 11 until it fails, and the code that ended the walk.
  std::vector<std::string> walk(const char* object, int* end_code) {
    std::vector<std::string> names;
    int rc = run(OBJ_OP_FIRST_ATTRIBUTE, object);
    while (rc == OBJ_OK) {
      names.emplace_back(request->attribute_name);
      rc = run(OBJ_OP_NEXT_ATTRIBUTE, object);
    }
    *end_code = rc;
    return names;
  }

  int closure(const char* object) { return run(OBJ_OP_TYPE_CLOSURE, object); }
};

using strings = std::vector<std::string>;

// A raw attribute record of the object with id owner whose name length runs past its record.
std::vector<uint8_t> damaged_attribute(int32_t owner) {
  std::vector<uint8_t> body(ATTR_RECORD_TEXT + 3, 0);
  attr_record_build(body.data(), owner, 0, OBJ_KIND_TEXT, "zz", "", 0.0);
  rec_put_u16(body.data() + ATTR_RECORD_NAME_LEN, 200);
  return body;
}

// ---- Op 9 -----------------------------------------------------------------------------------

TEST_F(Enumerate, AttributeNamesComeNewestFirstWithoutDeletedOrDamagedRecords) {
  ASSERT_EQ(create("o"), OBJ_OK);
  ASSERT_EQ(create("other"), OBJ_OK);
  for (const char* name : {"a", "b", "c", "d"}) ASSERT_EQ(set_value("o", name, "v"), OBJ_OK);
  ASSERT_EQ(set_value("other", "x", "v"), OBJ_OK);
  ASSERT_EQ(run(OBJ_OP_DELETE_ATTRIBUTE, "o", "c"), OBJ_OK);
  ASSERT_EQ(set_value("o", "a", "again"), OBJ_OK);  // rewritten: moves to the front
  ASSERT_NO_FATAL_FAILURE(write_raw(desc()->attr_file_no, damaged_attribute(id_of("o"))));

  EXPECT_EQ(run_list(OBJ_OP_LIST_ATTRIBUTES, "o", 100), OBJ_OK);
  EXPECT_EQ(listed(), "a\nd\nb");
  int end = 0;
  EXPECT_EQ(walk("o", &end), (strings{"a", "d", "b"}));
  EXPECT_EQ(end, OBJ_R_NO_ATTRIBUTE);
  EXPECT_STREQ(request->attribute_name, "");  // the failing step leaves no name behind
}

TEST_F(Enumerate, AttributeNamesOfAnObjectWithoutLiveAttributesOrOfNoObject) {
  ASSERT_EQ(create("bare"), OBJ_OK);
  ASSERT_EQ(create("emptied"), OBJ_OK);
  ASSERT_EQ(set_value("emptied", "a", "v"), OBJ_OK);
  ASSERT_EQ(run(OBJ_OP_DELETE_ATTRIBUTE, "emptied", "a"), OBJ_OK);
  struct row {
    const char* object;
    int code;
  } rows[] = {{"bare", OBJ_R_NO_ATTRIBUTE}, {"emptied", OBJ_R_NO_ATTRIBUTE},
              {"missing", OBJ_R_NO_OBJECT}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.object);
    EXPECT_EQ(run_list(OBJ_OP_LIST_ATTRIBUTES, r.object, 100), r.code);
    EXPECT_EQ(listed(), "");
    EXPECT_EQ(run(OBJ_OP_FIRST_ATTRIBUTE, r.object), r.code);
    EXPECT_STREQ(request->attribute_name, "");
  }
}

TEST_F(Enumerate, AttributeListThatDoesNotFitItsBufferIsRefusedAndLeftEmpty) {
  ASSERT_EQ(create("o"), OBJ_OK);
  ASSERT_EQ(set_value("o", "ab", "v"), OBJ_OK);
  ASSERT_EQ(set_value("o", "cd", "v"), OBJ_OK);  // the list is "cd\nab": 6 bytes with its end
  EXPECT_EQ(run_list(OBJ_OP_LIST_ATTRIBUTES, "o", 6), OBJ_OK);
  EXPECT_EQ(listed(), "cd\nab");
  EXPECT_TRUE(guard_intact());
  for (int32_t size : {5, 3, 1}) {
    SCOPED_TRACE(size);
    EXPECT_EQ(run_list(OBJ_OP_LIST_ATTRIBUTES, "o", size), OBJ_R_TOO_LONG);
    EXPECT_EQ(listed(), "");
    EXPECT_TRUE(guard_intact());
  }
  EXPECT_EQ(run_list(OBJ_OP_LIST_ATTRIBUTES, "o", 0), OBJ_R_TOO_LONG);  // no room at all
  EXPECT_TRUE(guard_intact());
}

// ---- Ops 10 and 11 --------------------------------------------------------------------------

TEST_F(Enumerate, WalkEndsAfterTheLastAttributeAndStartsAgainWithOp10) {
  ASSERT_EQ(create("o"), OBJ_OK);
  ASSERT_EQ(set_value("o", "only", "v"), OBJ_OK);
  ASSERT_EQ(run(OBJ_OP_FIRST_ATTRIBUTE, "o"), OBJ_OK);
  EXPECT_STREQ(request->attribute_name, "only");
  EXPECT_EQ(run(OBJ_OP_NEXT_ATTRIBUTE, "o"), OBJ_R_NO_ATTRIBUTE);
  EXPECT_STREQ(request->attribute_name, "");
  ASSERT_EQ(run(OBJ_OP_FIRST_ATTRIBUTE, "o"), OBJ_OK);
  EXPECT_STREQ(request->attribute_name, "only");
  EXPECT_EQ(run(OBJ_OP_NEXT_ATTRIBUTE, "missing"), OBJ_R_NO_OBJECT);
}

TEST_F(Enumerate, WalkDoesNotRunIntoTheAttributesOfTheNextObject) {
  // Objects created one after the other have neighbouring ids, so their key entries touch.
  ASSERT_EQ(create("first"), OBJ_OK);
  ASSERT_EQ(create("second"), OBJ_OK);
  ASSERT_EQ(set_value("first", "f1", "v"), OBJ_OK);
  ASSERT_EQ(set_value("second", "s1", "v"), OBJ_OK);
  ASSERT_EQ(set_value("second", "s2", "v"), OBJ_OK);
  int end = 0;
  EXPECT_EQ(walk("first", &end), (strings{"f1"}));
  EXPECT_EQ(end, OBJ_R_NO_ATTRIBUTE);
  EXPECT_EQ(walk("second", &end), (strings{"s2", "s1"}));
  EXPECT_EQ(end, OBJ_R_NO_ATTRIBUTE);
}

TEST_F(Enumerate, WalkWorksOnAReadOnlyObjectFile) {
  ASSERT_EQ(create("o"), OBJ_OK);
  ASSERT_EQ(set_value("o", "a", "v"), OBJ_OK);
  ASSERT_EQ(set_value("o", "b", "v"), OBJ_OK);
  ASSERT_NO_FATAL_FAILURE(reopen(OBJ_OP_CLOSE, OBJ_OP_OPEN_READ));
  int end = 0;
  EXPECT_EQ(walk("o", &end), (strings{"b", "a"}));
  EXPECT_EQ(run_list(OBJ_OP_LIST_ATTRIBUTES, "o", 100), OBJ_OK);
  EXPECT_EQ(listed(), "b\na");
  EXPECT_EQ(run_list(OBJ_OP_LIST_OBJECTS, nullptr, 100), OBJ_OK);
  EXPECT_EQ(listed(), "o");
}

// ---- The walk in physical order --------------------------------------------------------------

// A short damaged record read right after a long one: the walk clears the work area as far as
// the long record reached, so the fields of the short one, which claim more than it holds, run
// into zeros and it is seen to be damaged, instead of being taken as sound with the long
// record's bytes in place of its own. The record after it is read whole again, and the selection
// that walks the same records finds the long value only where it is stored.
TEST_F(Enumerate, AShortDamagedRecordReadAfterALongOneIsSeenDamaged) {
  for (const char* name : {"long", "short", "after"}) ASSERT_EQ(create(name), OBJ_OK);
  const std::string long_value(3000, 'r');
  ASSERT_EQ(set_value("long", "colour", long_value.c_str()), OBJ_OK);
  // "colour" and "rrr", with a value length that claims the 3000 bytes of the record before.
  std::vector<uint8_t> damaged(OBJ_ATTRIBUTE_REC_BYTES, 0);
  attr_record_build(damaged.data(), id_of("short"), 1, OBJ_KIND_TEXT, "colour", "rrr", 0.0);
  rec_put_u16(damaged.data() + ATTR_RECORD_VALUE_LEN, 3000);
  damaged.resize(ATTR_RECORD_TEXT + 6 + 3);
  ASSERT_NO_FATAL_FAILURE(write_raw(desc()->attr_file_no, damaged));
  ASSERT_EQ(set_value("after", "colour", "red"), OBJ_OK);

  struct seen {
    int32_t owner;
    bool sound;
    std::string value;  // of a sound record
  };
  std::vector<seen> records;
  // Nothing else writes into the work area while the walk goes on: the ids are taken first.
  const int32_t long_id = id_of("long"), short_id = id_of("short"), after_id = id_of("after");
  obj_record_walk walk;
  obj_record_walk_begin(&walk, desc()->attr_file_no, request->attribute_rec,
                        OBJ_ATTRIBUTE_REC_BYTES);
  const uint8_t* rec = request->attribute_rec;
  int rc = 0;
  int deleted = 0;
  while ((rc = obj_record_walk_step(request, &walk, &deleted)) == 0) {
    ASSERT_EQ(deleted, 0);
    const bool sound = attr_record_is_sound(rec);
    records.push_back({attr_record_object_id(rec), sound,
                       sound ? std::string(attr_record_value(rec),
                                           size_t(attr_record_text_value_len(rec)))
                             : std::string()});
    if (attr_record_object_id(rec) == short_id) {
      // Nothing of the long record is left past the short one.
      const auto past = std::find_if(rec + damaged.size(), rec + OBJ_ATTRIBUTE_REC_BYTES,
                                     [](uint8_t b) { return b != 0; });
      EXPECT_EQ(past - rec, OBJ_ATTRIBUTE_REC_BYTES);
    }
  }
  EXPECT_TRUE(obj_record_walk_ended(&walk, rc)) << rc;
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0].owner, long_id);
  EXPECT_TRUE(records[0].sound);
  EXPECT_TRUE(records[0].value == long_value);
  EXPECT_EQ(records[1].owner, short_id);
  EXPECT_FALSE(records[1].sound);
  EXPECT_EQ(records[2].owner, after_id);
  EXPECT_TRUE(records[2].sound);
  EXPECT_EQ(records[2].value, "red");

  const std::string condition = "colour:" + long_value;
  char* conditions[] = {const_cast<char*>(condition.c_str()), nullptr};
  request->conditions = conditions;
  buffer.assign(100, '\0');
  request->list_out = buffer.data();
  request->list_out_size = 100;
  EXPECT_EQ(obj_op_select_all(request), OBJ_OK);
  request->conditions = nullptr;
  EXPECT_EQ(listed(), "long");
}

// ---- Op 12 ----------------------------------------------------------------------------------

TEST_F(Enumerate, ObjectNamesComeInStorageOrderWithoutDeletedOrDamagedRecords) {
  for (const char* name : {"m", "b", "z", "a"}) ASSERT_EQ(create(name), OBJ_OK);
  ASSERT_EQ(run(OBJ_OP_DELETE_OBJECT, "z"), OBJ_OK);
  ASSERT_EQ(set_value("b", "type", "a"), OBJ_OK);  // the object record is written anew
  std::vector<uint8_t> unterminated(OBJ_RECORD_TYPE + 1, 'q');  // name runs past its field
  ASSERT_NO_FATAL_FAILURE(write_raw(desc()->obj_file_no, unterminated));

  EXPECT_EQ(run_list(OBJ_OP_LIST_OBJECTS, nullptr, 100), OBJ_OK);
  EXPECT_EQ(listed(), "m\na\nb");
  // Compaction keeps the order.
  ASSERT_NO_FATAL_FAILURE(reopen());
  EXPECT_EQ(run_list(OBJ_OP_LIST_OBJECTS, nullptr, 100), OBJ_OK);
  EXPECT_EQ(listed(), "m\na\nb");
}

TEST_F(Enumerate, ALargeListComesOutWholeAndInStorageOrder) {
  // Names of every length from 1 to 127, so that each append starts where the list ends.
  std::string expected;
  for (int i = 0; i < 6000; ++i) {
    const std::string number = std::to_string(i);
    const size_t length = std::max(number.size(), static_cast<size_t>(1 + i % 127));
    const std::string name = std::string(length - number.size(), 'a' + i % 26) + number;
    if (i > 0) expected += '\n';
    expected += name;
    ASSERT_EQ(create(name.c_str()), OBJ_OK) << name;
  }
  const int32_t exact = static_cast<int32_t>(expected.size()) + 1;
  ASSERT_EQ(run_list(OBJ_OP_LIST_OBJECTS, nullptr, exact), OBJ_OK);
  EXPECT_TRUE(listed() == expected) << "a list of " << listed().size() << " bytes";
  EXPECT_TRUE(guard_intact());
  EXPECT_EQ(run_list(OBJ_OP_LIST_OBJECTS, nullptr, exact - 1), OBJ_R_TOO_LONG);
  EXPECT_EQ(listed(), "");
  EXPECT_TRUE(guard_intact());
}

TEST_F(Enumerate, NoObjectNamesGiveOne) {
  EXPECT_EQ(run_list(OBJ_OP_LIST_OBJECTS, nullptr, 100), OBJ_R_NO_OBJECT);  // empty data file
  EXPECT_EQ(listed(), "");
  ASSERT_EQ(create("gone"), OBJ_OK);
  ASSERT_EQ(run(OBJ_OP_DELETE_OBJECT, "gone"), OBJ_OK);
  EXPECT_EQ(run_list(OBJ_OP_LIST_OBJECTS, nullptr, 100), OBJ_R_NO_OBJECT);  // only deleted
  EXPECT_EQ(listed(), "");
}

TEST_F(Enumerate, ObjectListThatDoesNotFitItsBufferIsRefusedAndLeftEmpty) {
  ASSERT_EQ(create("ab"), OBJ_OK);
  ASSERT_EQ(create("cd"), OBJ_OK);
  EXPECT_EQ(run_list(OBJ_OP_LIST_OBJECTS, nullptr, 6), OBJ_OK);
  EXPECT_EQ(listed(), "ab\ncd");
  EXPECT_EQ(run_list(OBJ_OP_LIST_OBJECTS, nullptr, 5), OBJ_R_TOO_LONG);
  EXPECT_EQ(listed(), "");
  EXPECT_TRUE(guard_intact());
}

// ---- Failing reads ----------------------------------------------------------------------------

TEST_F(Enumerate, AFailedReadNeverGivesPartOfAListAsAllOfIt) {
  const record_cache_off reads_reach_the_file;  // each read can be made to fail
  for (const char* name : {"a", "b", "c"}) ASSERT_EQ(create(name), OBJ_OK);
  for (const char* name : {"x", "y", "z"}) ASSERT_EQ(set_value("b", name, "v"), OBJ_OK);
  struct row {
    int32_t op;
    const char* list;
  } rows[] = {{OBJ_OP_LIST_ATTRIBUTES, "z\ny\nx"}, {OBJ_OP_LIST_OBJECTS, "a\nb\nc"}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.op);
    const int64_t before = rec_io_call_count(REC_IO_OP_READ);
    ASSERT_EQ(run_list(r.op, "b", 100), OBJ_OK);
    ASSERT_EQ(listed(), r.list);
    const int64_t reads = rec_io_call_count(REC_IO_OP_READ) - before;
    ASSERT_GT(reads, 0);
    for (int64_t nth = 1; nth <= reads; ++nth) {
      SCOPED_TRACE(nth);
      rec_io_fail_nth(REC_IO_OP_READ, static_cast<int>(nth), REC_IO_FAULT_FAIL);
      const int rc = run_list(r.op, "b", 100);
      rec_io_clear_faults();
      EXPECT_NE(rc, OBJ_OK);
      EXPECT_EQ(listed(), "");
    }
    EXPECT_EQ(run_list(r.op, "b", 100), OBJ_OK);  // nothing lasting
    EXPECT_EQ(listed(), r.list);
  }
}

TEST_F(Enumerate, AFailedReadNeverGivesPartOfATypeClosureAsAllOfIt) {
  const record_cache_off reads_reach_the_file;  // each read can be made to fail
  ASSERT_EQ(create("A", "B"), OBJ_OK);
  ASSERT_EQ(create("B", "A\nC"), OBJ_OK);
  ASSERT_EQ(create("C", "D"), OBJ_OK);
  const int64_t before = rec_io_call_count(REC_IO_OP_READ);
  ASSERT_EQ(closure("A"), OBJ_OK);
  ASSERT_STREQ(request->value, "B\nA\nC\nD");
  const int64_t reads = rec_io_call_count(REC_IO_OP_READ) - before;
  for (int64_t nth = 1; nth <= reads; ++nth) {
    SCOPED_TRACE(nth);
    rec_io_fail_nth(REC_IO_OP_READ, static_cast<int>(nth), REC_IO_FAULT_FAIL);
    const int rc = closure("A");
    rec_io_clear_faults();
    EXPECT_NE(rc, OBJ_OK);
    EXPECT_STREQ(request->value, "");
  }
  EXPECT_EQ(closure("A"), OBJ_OK);
  EXPECT_STREQ(request->value, "B\nA\nC\nD");
}

// ---- Op 27 ----------------------------------------------------------------------------------

TEST_F(Enumerate, TypeClosureIsBreadthFirstAndEndsInCycles) {
  struct object {
    const char* name;
    const char* type;
  } objects[] = {
      {"A", "B"},           {"B", "A\nC"},        {"C", ""},  // the B/A/C cycle
      {"P", "Q\nR"},        {"Q", "S\nghost"},    {"R", "T\nS"},
      {"S", "U"},           {"T", ""},            {"U", "P"},
      {"self", "self"},
  };
  for (const object& o : objects) ASSERT_EQ(create(o.name, o.type), OBJ_OK);
  struct row {
    const char* object;
    const char* closure;
  } rows[] = {
      {"A", "B\nA\nC"},
      // Level by level; "ghost" is no object and stays, S is reached twice and listed once,
      // and the way back to P through U puts P itself in.
      {"P", "Q\nR\nS\nghost\nT\nU\nP"},
      {"self", "self"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.object);
    EXPECT_EQ(closure(r.object), OBJ_OK);
    EXPECT_STREQ(request->value, r.closure);
  }
}

TEST_F(Enumerate, TypeClosureOfAnObjectWithoutTypeOrOfNoObject) {
  ASSERT_EQ(create("plain"), OBJ_OK);
  ASSERT_EQ(create("was_typed", "plain"), OBJ_OK);
  ASSERT_EQ(run(OBJ_OP_EMPTY_VALUE, "was_typed", "type"), OBJ_OK);
  ASSERT_EQ(create("deleted", "plain"), OBJ_OK);
  ASSERT_EQ(run(OBJ_OP_DELETE_OBJECT, "deleted"), OBJ_OK);
  struct row {
    const char* object;
    int code;
  } rows[] = {{"plain", OBJ_R_NO_ATTRIBUTE},
              {"was_typed", OBJ_R_NO_ATTRIBUTE},
              {"deleted", OBJ_R_NO_OBJECT},
              {"missing", OBJ_R_NO_OBJECT}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.object);
    std::snprintf(request->value, OBJ_TEXT_BYTES, "stale");
    EXPECT_EQ(closure(r.object), r.code);
    EXPECT_STREQ(request->value, "");
  }
}

TEST_F(Enumerate, TypeClosureThatDoesNotFitTheValueFieldIsRefusedAndLeftEmpty) {
  // 40 names of 127 characters in the type text of top (5119 characters), and 10 more behind
  // the first of them: the closure would need 6399 characters.
  auto long_name = [](char letter, int i) {
    std::string name(OBJ_NAME_MAX, letter);
    name.replace(0, 2, std::to_string(10 + i));
    return name;
  };
  std::string first_types;
  for (int i = 0; i < 10; ++i) first_types += (i ? "\n" : "") + long_name('m', i);
  std::string top_types;
  for (int i = 0; i < 40; ++i) top_types += (i ? "\n" : "") + long_name('n', i);
  ASSERT_EQ(create(long_name('n', 0).c_str(), first_types.c_str()), OBJ_OK);
  ASSERT_EQ(create("top", top_types.c_str()), OBJ_OK);
  EXPECT_EQ(closure("top"), OBJ_R_TOO_LONG);
  EXPECT_STREQ(request->value, "");

  // With a shorter second level the same closure fits.
  first_types = long_name('m', 0);
  ASSERT_EQ(set_value(long_name('n', 0).c_str(), "type", first_types.c_str()), OBJ_OK);
  EXPECT_EQ(closure("top"), OBJ_OK);
  EXPECT_EQ(std::string(request->value), top_types + "\n" + first_types);
}

TEST_F(Enumerate, ObjectNameThatDoesNotEndInItsFieldIsRefused) {
  ASSERT_EQ(create("o", "t"), OBJ_OK);
  for (int32_t op : {OBJ_OP_FIRST_ATTRIBUTE, OBJ_OP_NEXT_ATTRIBUTE, OBJ_OP_TYPE_CLOSURE}) {
    SCOPED_TRACE(op);
    std::memset(request->object_name, 'o', OBJ_NAME_BYTES);
    call(base, op);
    EXPECT_EQ(request->result, OBJ_R_TOO_LONG);
  }
  buffer.assign(100, '#');
  request->list_out = buffer.data();
  request->list_out_size = 100;
  std::memset(request->object_name, 'o', OBJ_NAME_BYTES);
  call(base, OBJ_OP_LIST_ATTRIBUTES);
  EXPECT_EQ(request->result, OBJ_R_TOO_LONG);
}

}  // namespace
