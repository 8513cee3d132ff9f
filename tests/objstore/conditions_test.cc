// Tests of the condition filter, ops 13 and 14: the matching rules by the kind of the stored
// value (texts exactly, lists by containment of the wanted elements, numbers by their value,
// presence for an empty wanted value, the type text), the form of a condition (blanks, colon,
// name), several conditions together, the last condition examined left in the request, deleted
// objects passed over, op 13's name list, and result lists or conditions that do not fit.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/data/record_cache_off.h"
#include "engine/data/rec_file_io.h"
#include "object_calls.h"

namespace {

struct Conditions : ObjectCalls {
  std::vector<char> out;
  std::vector<std::string> texts;  // the condition texts of the last select
  std::vector<char*> array;        // pointers to them, ended by an empty text
  std::vector<char> names;         // op 13's name list

  void set_conditions(const std::vector<std::string>& conditions) {
    texts = conditions;
    texts.emplace_back("");
    array.clear();
    for (std::string& t : texts) array.push_back(t.data());
    request->conditions = array.data();
  }

  // Op 14 with the conditions and a result buffer of size bytes; the list is in request->list_out.
  int select_all(const std::vector<std::string>& conditions, int32_t size = 1000) {
    set_conditions(conditions);
    out.assign(static_cast<size_t>(size) + 1, '#');
    request->list_out = out.data();
    request->list_out_size = size;
    request->name_list = nullptr;
    call(base, OBJ_OP_SELECT_ALL);
    return request->result;
  }

  // Op 13 with the name list (a copy, which the operation consumes).
  int select_listed(const std::string& name_list, const std::vector<std::string>& conditions,
                    int32_t size = 1000) {
    set_conditions(conditions);
    out.assign(static_cast<size_t>(size) + 1, '#');
    request->list_out = out.data();
    request->list_out_size = size;
    names.assign(name_list.begin(), name_list.end());
    names.push_back('\0');
    request->name_list = names.data();
    call(base, OBJ_OP_SELECT_LISTED);
    return request->result;
  }

  std::string listed() const { return request->list_out; }
};

// Three objects with values of every kind:
//   p: type q; n the number 5, t the text "5", s the text "5.0", w the text "Red",
//      e the empty text, l the list a, b, c
//   q: type p, r; n the number 6, w the text "red"
//   r: no type, no attributes
struct Matching : Conditions {
  void SetUp() override {
    Conditions::SetUp();
    ASSERT_EQ(create("p", "q"), OBJ_OK);
    ASSERT_EQ(create("q", "p\nr"), OBJ_OK);
    ASSERT_EQ(create("r"), OBJ_OK);
    ASSERT_EQ(set_number("p", "n", 5.0), OBJ_OK);
    ASSERT_EQ(set_value("p", "t", "5"), OBJ_OK);
    ASSERT_EQ(set_value("p", "s", "5.0"), OBJ_OK);
    ASSERT_EQ(set_value("p", "w", "Red"), OBJ_OK);
    ASSERT_EQ(set_value("p", "e", ""), OBJ_OK);
    ASSERT_EQ(set_value("p", "l", "a\nb\nc", OBJ_KIND_LIST), OBJ_OK);
    ASSERT_EQ(set_number("q", "n", 6.0), OBJ_OK);
    ASSERT_EQ(set_value("q", "w", "red"), OBJ_OK);
  }
};

TEST_F(Matching, OneConditionByTheKindOfTheStoredValue) {
  struct row {
    const char* condition;
    const char* selected;
  } rows[] = {
      // Numbers compare by value, texts exactly.
      {"n:5", "p"},
      {"n:5.0", "p"},
      {"n:5e0", "p"},
      {"n:6", "q"},
      {"n:five", ""},  // not a number: equal to no number
      {"t:5", "p"},
      {"s:5", ""},     // the text "5.0" is not the text "5"
      {"t:5.0", ""},
      {"w:Red", "p"},  // case-sensitive
      {"w:red", "q"},
      // An empty wanted value asks for presence only, whatever the value.
      {"n:", "p\nq"},
      {"e:", "p"},
      {"w: ", "p\nq"},
      {"missing:", ""},
      // A list holds when it contains every wanted element.
      {"l:a", "p"},
      {"l:c\na", "p"},
      {"l:a\nb\nc", "p"},
      {"l:a\nd", ""},
      {"l:ab", ""},
      // The type text: a text with one element, a list with more; an empty type is absent.
      {"type:q", "p"},
      {"type:r", "q"},
      {"type:p\nr", "q"},
      {"type:", "p\nq"},
      {"TYPE:q", "p"},
      // Blanks around both parts do not count; attribute names ignore letter case.
      {"  w  :  Red\t", "p"},
      {"W:Red", "p"},
      // No colon, or no name before it: holds for nothing.
      {"w", ""},
      {"  :Red", ""},
      {":", ""},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.condition);
    EXPECT_EQ(select_all({r.condition}), r.selected[0] ? OBJ_OK : OBJ_R_NO_OBJECT);
    EXPECT_EQ(listed(), r.selected);
  }
}

TEST_F(Matching, EveryConditionMustHoldAndTheLastOneExaminedStaysInTheRequest) {
  EXPECT_EQ(select_all({"n:", "w:red"}), OBJ_OK);
  EXPECT_EQ(listed(), "q");
  // The last object, r, fails the first condition: that one was examined last.
  EXPECT_STREQ(request->attribute_name, "n");
  EXPECT_STREQ(request->value, "");

  EXPECT_EQ(select_all({" n : 5 ", "l:b", "  type : q "}), OBJ_OK);
  EXPECT_EQ(listed(), "p");
  EXPECT_STREQ(request->attribute_name, "n");  // from r again, trimmed
  EXPECT_STREQ(request->value, "5");

  EXPECT_EQ(select_listed("p", {" n : 5 ", "l:b", "  type : q "}), OBJ_OK);
  EXPECT_STREQ(request->attribute_name, "type");  // p met all three
  EXPECT_STREQ(request->value, "q");

  EXPECT_EQ(select_all({"n:5", "w:red"}), OBJ_R_NO_OBJECT);
  EXPECT_EQ(listed(), "");
}

TEST_F(Matching, NoConditionsAdmitEveryObjectAndLeaveTheFieldsAlone) {
  std::snprintf(request->attribute_name, OBJ_TEXT_BYTES, "kept");
  std::snprintf(request->value, OBJ_TEXT_BYTES, "kept too");
  EXPECT_EQ(select_all({}), OBJ_OK);
  EXPECT_EQ(listed(), "p\nq\nr");
  EXPECT_STREQ(request->attribute_name, "kept");
  EXPECT_STREQ(request->value, "kept too");
  // A null array is an empty one.
  out.assign(100, '#');
  request->list_out = out.data();
  request->list_out_size = 100;
  request->conditions = nullptr;
  call(base, OBJ_OP_SELECT_ALL);
  EXPECT_EQ(request->result, OBJ_OK);
  EXPECT_EQ(listed(), "p\nq\nr");
}

TEST_F(Matching, DeletedObjectsAndAttributesArePassedOver) {
  ASSERT_EQ(run(OBJ_OP_DELETE_OBJECT, "q"), OBJ_OK);
  ASSERT_EQ(run(OBJ_OP_DELETE_ATTRIBUTE, "p", "w"), OBJ_OK);
  EXPECT_EQ(select_all({}), OBJ_OK);
  EXPECT_EQ(listed(), "p\nr");
  EXPECT_EQ(select_all({"w:"}), OBJ_R_NO_OBJECT);
  EXPECT_EQ(select_listed("q\np", {"n:"}), OBJ_OK);
  EXPECT_EQ(listed(), "p");
}

// Op 14 answers attributes from one pass over ".d02"; op 13 over every object looks each one up
// through ".d04". Both must select the same objects in the same order and leave the same parts
// in the request, whatever the data: attributes set again, deleted, named in another letter
// case, two live records of one name (a set whose mark of the old record failed: the newer one
// counts), deleted objects, and more conditions than one pass answers.
TEST_F(Matching, OpFourteenSelectsAsLookupsOfEveryObjectDo) {
  const char* colours[] = {"red", "blue", "Red", "5"};
  for (int i = 0; i < 40; ++i) {
    const std::string o = "o" + std::to_string(i);
    ASSERT_EQ(create(o.c_str(), i % 3 == 0 ? "kind\nred" : "kind"), OBJ_OK);
    ASSERT_EQ(set_value(o.c_str(), i % 2 ? "Colour" : "colour", colours[i % 4]), OBJ_OK);
    if (i % 5 == 0) {
      ASSERT_EQ(set_number(o.c_str(), "n", i % 10), OBJ_OK);
    }
    if (i % 7 == 0) {
      ASSERT_EQ(set_value(o.c_str(), "colour", "green"), OBJ_OK);
    }
    if (i % 11 == 0) {
      ASSERT_EQ(run(OBJ_OP_DELETE_ATTRIBUTE, o.c_str(), "colour"), OBJ_OK);
    }
    if (i % 13 == 4) {
      ASSERT_EQ(run(OBJ_OP_DELETE_OBJECT, o.c_str()), OBJ_OK);
    }
  }
  // o1 gets a second live colour record: the mark of its old "blue" record fails (the second
  // write: the new record's key node waits in the node cache).
  rec_io_fail_nth(REC_IO_OP_WRITE, 2, REC_IO_FAULT_FAIL);
  EXPECT_EQ(set_value("o1", "colour", "violet"), OBJ_R_ATTRIBUTE_WRITE);
  rec_io_clear_faults();
  // A record of o3 that ends after its owner's id, read just after o1's longer "violet" record:
  // it has an empty name and no value, whatever the record before it held.
  ASSERT_EQ(run(OBJ_OP_TEST_OBJECT, "o3"), OBJ_OK);
  std::vector<uint8_t> short_record(OBJ_ATTRIBUTE_REC_BYTES, 0);
  attr_record_set_object_id(short_record.data(), obj_record_id(request->object_rec));
  ASSERT_EQ(rec_write_record(desc()->attr_file_no, short_record.data(), ATTR_RECORD_ATTR_NO, 'y',
                             request->session),
            0);
  // Likewise an object record that ends inside its type text, read just after one with a longer
  // type: its type is the two letters it holds.
  ASSERT_EQ(create("tt-holder", "ttlonger"), OBJ_OK);
  std::vector<uint8_t> short_object(OBJ_OBJECT_REC_BYTES, 0);
  std::memcpy(short_object.data() + OBJ_RECORD_NAME, "qqqq", 4);
  std::memcpy(short_object.data() + OBJ_RECORD_TYPE, "tt", 2);
  ASSERT_EQ(rec_write_record(desc()->obj_file_no, short_object.data(), OBJ_RECORD_TYPE + 2, 'y',
                             request->session),
            0);
  ASSERT_EQ(select_all({}), OBJ_OK);
  std::string every = listed();
  const std::vector<std::vector<std::string>> condition_sets = {
      {"colour:red"},
      {"COLOUR:blue"},
      {"colour:violet"},
      {"colour:"},
      {"n:5", "colour:"},
      {"colour:5"},
      {"n:0"},
      {"type:red", "colour:red"},
      {"colour:blue", "type:kind"},
      {"nothing:"},
      {"colour", "n:"},
      {"type:tt"},
      {"colour:red", "colour:red", "colour:red", "colour:red", "colour:red", "colour:red",
       "colour:red", "colour:red", "colour:red"},
  };
  for (const auto& conditions : condition_sets) {
    SCOPED_TRACE(conditions.front() + " (" + std::to_string(conditions.size()) + ")");
    const int all_rc = select_all(conditions);
    const std::string all = listed();
    const std::string name = request->attribute_name, value = request->value;
    EXPECT_EQ(select_listed(every, conditions), all_rc);
    EXPECT_EQ(listed(), all);
    EXPECT_EQ(request->attribute_name, name);
    EXPECT_EQ(request->value, value);
  }
  ASSERT_EQ(select_all({"colour:violet"}), OBJ_OK);
  EXPECT_EQ(listed(), "o1");
  ASSERT_EQ(select_all({"type:tt"}), OBJ_OK);
  EXPECT_EQ(listed(), "qqqq");
}

// ---- Op 13 ----------------------------------------------------------------------------------

TEST_F(Matching, ListedNamesKeepTheirOrderAndAreConsumed) {
  EXPECT_EQ(select_listed("r\nq\np", {"n:"}), OBJ_OK);
  EXPECT_EQ(listed(), "q\np");
  EXPECT_STREQ(request->name_list, "");
  // A name that is no object meets only an empty set of conditions.
  EXPECT_EQ(select_listed("ghost\np", {}), OBJ_OK);
  EXPECT_EQ(listed(), "ghost\np");
  EXPECT_EQ(select_listed("ghost", {"n:"}), OBJ_R_NO_OBJECT);
  EXPECT_EQ(listed(), "");
  // An empty name list stands for every object.
  EXPECT_EQ(select_listed("", {"w:"}), OBJ_OK);
  EXPECT_EQ(listed(), "p\nq");
}

TEST_F(Matching, ALargeNameListComesOutWholeAndInOrder) {
  std::string names, expected;
  for (int i = 0; i < 20000; ++i) {
    const std::string name = i % 3 == 0 ? "p" : i % 3 == 1 ? "ghost" + std::to_string(i) : "q";
    names += (i > 0 ? "\n" : "") + name;
    if (i % 3 != 1) expected += (expected.empty() ? "" : "\n") + name;
  }
  ASSERT_EQ(select_listed(names, {"n:"}, static_cast<int32_t>(expected.size()) + 1), OBJ_OK);
  EXPECT_TRUE(listed() == expected) << listed().size() << " bytes";
  EXPECT_STREQ(request->name_list, "");
}

TEST_F(Matching, ListedNameLongerThanAnyObjectNameIsRefused) {
  const std::string too_long(OBJ_NAME_MAX + 1, 'x');
  EXPECT_EQ(select_listed("p\n" + too_long + "\nq", {}), OBJ_R_TOO_LONG);
  EXPECT_EQ(listed(), "");
  EXPECT_EQ(request->name_list, too_long + "\nq");  // taken off up to the name refused
  const std::string longest(OBJ_NAME_MAX, 'x');  // fits; no such object
  EXPECT_EQ(select_listed("p\n" + longest, {}), OBJ_OK);
  EXPECT_EQ(listed(), "p\n" + longest);
}

// ---- What does not fit ------------------------------------------------------------------------

TEST_F(Matching, ResultListThatDoesNotFitItsBufferIsRefusedAndLeftEmpty) {
  // "p\nq\nr" takes 6 bytes with its end.
  EXPECT_EQ(select_all({}, 6), OBJ_OK);
  EXPECT_EQ(listed(), "p\nq\nr");
  EXPECT_EQ(select_all({}, 5), OBJ_R_TOO_LONG);
  EXPECT_EQ(listed(), "");
  EXPECT_EQ(out[5], '#');  // nothing written past the buffer
  EXPECT_EQ(select_listed("r\nq\np", {}, 5), OBJ_R_TOO_LONG);
  EXPECT_EQ(listed(), "");
  EXPECT_EQ(out[5], '#');
  EXPECT_EQ(select_all({}, 0), OBJ_R_TOO_LONG);
  EXPECT_EQ(out[0], '#');
}

TEST_F(Matching, ConditionWhosePartsDoNotFitTheirFieldsIsRefused) {
  const std::string long_part(OBJ_TEXT_BYTES, 'v');
  for (const std::string& condition : {"w:" + long_part, long_part + ":v", long_part}) {
    SCOPED_TRACE(condition.size());
    EXPECT_EQ(select_all({"n:", condition}), OBJ_R_TOO_LONG);
    EXPECT_EQ(listed(), "");
    EXPECT_EQ(select_listed("p", {condition}), OBJ_R_TOO_LONG);
  }
  // The longest parts that fit are examined.
  const std::string longest(OBJ_TEXT_BYTES - 1, 'v');
  EXPECT_EQ(select_all({"w:" + longest}), OBJ_R_NO_OBJECT);
  EXPECT_EQ(std::string(request->value), longest);
}

TEST_F(Matching, AFailedReadNeverGivesPartOfASelectionAsAllOfIt) {
  const record_cache_off reads_reach_the_file;  // each read can be made to fail
  struct row {
    const char* names;  // null: op 14
    std::vector<std::string> conditions;
    const char* selected;
  } rows[] = {
      {nullptr, {"n:", "w:"}, "p\nq"},
      {nullptr, {"type:"}, "p\nq"},
      {"r\nq\np", {"n:"}, "q\np"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.names ? r.names : "all");
    auto select = [&] {
      return r.names ? select_listed(r.names, r.conditions) : select_all(r.conditions);
    };
    const int64_t before = rec_io_call_count(REC_IO_OP_READ);
    ASSERT_EQ(select(), OBJ_OK);
    ASSERT_EQ(listed(), r.selected);
    const int64_t reads = rec_io_call_count(REC_IO_OP_READ) - before;
    ASSERT_GT(reads, 0);
    for (int64_t nth = 1; nth <= reads; ++nth) {
      SCOPED_TRACE(nth);
      rec_io_fail_nth(REC_IO_OP_READ, static_cast<int>(nth), REC_IO_FAULT_FAIL);
      const int rc = select();
      rec_io_clear_faults();
      EXPECT_NE(rc, OBJ_OK);
      EXPECT_EQ(listed(), "");
    }
    EXPECT_EQ(select(), OBJ_OK);  // nothing lasting
    EXPECT_EQ(listed(), r.selected);
  }
}

TEST_F(Matching, SelectsWorkOnAReadOnlyObjectFile) {
  ASSERT_NO_FATAL_FAILURE(reopen(OBJ_OP_CLOSE, OBJ_OP_OPEN_READ));
  EXPECT_EQ(select_all({"l:b"}), OBJ_OK);
  EXPECT_EQ(listed(), "p");
  EXPECT_EQ(select_listed("q\nr", {"type:"}), OBJ_OK);
  EXPECT_EQ(listed(), "q");
}

TEST_F(Conditions, EmptyKeysAreNoFailure) {
  // No object at all: the name key is empty.
  EXPECT_EQ(select_all({}), OBJ_R_NO_OBJECT);
  EXPECT_EQ(listed(), "");
  EXPECT_EQ(select_listed("ghost", {"a:"}), OBJ_R_NO_OBJECT);
  // Objects without a single attribute record: the owner key is empty.
  ASSERT_EQ(create("o", "t"), OBJ_OK);
  EXPECT_EQ(select_all({"a:"}), OBJ_R_NO_OBJECT);
  EXPECT_EQ(select_listed("o\nghost", {"a:"}), OBJ_R_NO_OBJECT);
  EXPECT_EQ(select_all({"type:t"}), OBJ_OK);
  EXPECT_EQ(listed(), "o");
}

}  // namespace
