// Tests of the object operations 1-5 (create, delete, test an object; add and delete an
// attribute by name): their results, what they leave in the data files, the "type" name that
// ops 4 and 5 leave alone, read-only object files, and the refusal of arguments that do not fit
// their fields before anything is written.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/data/rec_file_io.h"
#include "object_calls.h"
#include "support/child_process.h"
#include "util32.h"

namespace {

using ObjectOps = ObjectCalls;

TEST_F(ObjectOps, CreateWritesOneRecordAndRefusesALiveName) {
  EXPECT_EQ(create("pump"), OBJ_OK);
  EXPECT_EQ(run(OBJ_OP_TEST_OBJECT, "pump"), OBJ_OK);
  EXPECT_EQ(create("pump", "other\ntypes"), OBJ_R_OBJECT_EXISTS);
  std::vector<stored_record> objects = object_records();
  ASSERT_EQ(objects.size(), 1u);
  EXPECT_EQ(objects[0].length, 135);
  EXPECT_EQ(read("pump", "type"), OBJ_R_NO_ATTRIBUTE);  // still the empty type text
  EXPECT_EQ(desc()->last_id, 1);                        // the refused create took no id
}

TEST_F(ObjectOps, CreateOverANameHeldOnlyByADeletedRecordTakesTheRecycledId) {
  ASSERT_EQ(create("a"), OBJ_OK);
  ASSERT_EQ(create("b"), OBJ_OK);
  ASSERT_EQ(run(OBJ_OP_DELETE_OBJECT, "a"), OBJ_OK);
  EXPECT_EQ(create("a", "b"), OBJ_OK);
  EXPECT_EQ(id_of("a"), 1);
  EXPECT_EQ(text_of("a", "type"), "b");
}

TEST_F(ObjectOps, DeleteRemovesTheObjectWithItsAttributesAndRecyclesItsId) {
  ASSERT_EQ(create("o"), OBJ_OK);
  ASSERT_EQ(create("neighbour"), OBJ_OK);
  ASSERT_EQ(set_value("o", "a", "1"), OBJ_OK);
  ASSERT_EQ(set_value("o", "b", "2"), OBJ_OK);
  ASSERT_EQ(set_value("o", "a", "3"), OBJ_OK);  // leaves a deleted record of a behind
  ASSERT_EQ(set_value("neighbour", "a", "n"), OBJ_OK);
  const int32_t id = id_of("o");

  EXPECT_EQ(run(OBJ_OP_DELETE_OBJECT, "o"), OBJ_OK);
  EXPECT_EQ(run(OBJ_OP_TEST_OBJECT, "o"), OBJ_R_NO_OBJECT);
  EXPECT_EQ(live(object_records()), 1);
  EXPECT_EQ(live(attribute_records()), 1);  // only the neighbour's attribute is left
  EXPECT_EQ(text_of("neighbour", "a"), "n");
  EXPECT_EQ(desc()->change_state, OBJFILE_REWRITTEN);
  EXPECT_EQ(desc()->free_id_count, 1);
  // A new object under the recycled id has none of the old attributes.
  ASSERT_EQ(create("fresh"), OBJ_OK);
  EXPECT_EQ(id_of("fresh"), id);
  EXPECT_TRUE(attribute_order("fresh").empty());
}

TEST_F(ObjectOps, DeleteOfAnObjectWithoutAttributesAndOfAMissingOne) {
  ASSERT_EQ(create("bare"), OBJ_OK);
  EXPECT_EQ(run(OBJ_OP_DELETE_OBJECT, "bare"), OBJ_OK);
  EXPECT_EQ(desc()->free_id_count, 1);
  EXPECT_EQ(desc()->change_state, OBJFILE_REWRITTEN);
  EXPECT_EQ(run(OBJ_OP_DELETE_OBJECT, "bare"), OBJ_R_NO_OBJECT);
  EXPECT_EQ(run(OBJ_OP_DELETE_OBJECT, "never"), OBJ_R_NO_OBJECT);
  EXPECT_EQ(desc()->free_id_count, 1);
}

// An attribute record the walk cannot read (longer than the work area) may belong to the
// object: its id must not be handed to a new object, which would take the record over.
TEST_F(ObjectOps, DeleteDoesNotRecycleTheIdWhenAnAttributeRecordCouldNotBeRead) {
  ASSERT_EQ(create("o"), OBJ_OK);
  ASSERT_EQ(set_value("o", "a", "1"), OBJ_OK);
  const int32_t id = id_of("o");
  std::vector<uint8_t> huge(7000, 'h');
  attr_record_build(huge.data(), id, 0, 'c', "huge", "", 0.0);
  write_raw(desc()->attr_file_no, huge);

  EXPECT_EQ(run(OBJ_OP_DELETE_OBJECT, "o"), OBJ_OK);
  EXPECT_EQ(run(OBJ_OP_TEST_OBJECT, "o"), OBJ_R_NO_OBJECT);
  EXPECT_EQ(desc()->free_id_count, 0);
  ASSERT_EQ(create("next"), OBJ_OK);
  EXPECT_NE(id_of("next"), id);
}

TEST_F(ObjectOps, AddAttributeWritesAnEmptyTextOnceAndLeavesAnExistingOneAlone) {
  ASSERT_EQ(create("o"), OBJ_OK);
  EXPECT_EQ(run(OBJ_OP_ADD_ATTRIBUTE, "o", "colour"), OBJ_OK);
  EXPECT_EQ(read("o", "colour"), OBJ_OK);
  EXPECT_STREQ(request->value, "");
  EXPECT_EQ(request->value_type, OBJ_KIND_TEXT);
  ASSERT_EQ(attribute_records().size(), 1u);
  EXPECT_EQ(attribute_records()[0].length, 23 + 6);

  ASSERT_EQ(set_value("o", "colour", "red"), OBJ_OK);
  EXPECT_EQ(run(OBJ_OP_ADD_ATTRIBUTE, "o", "Colour"), OBJ_R_ATTRIBUTE_EXISTS);
  EXPECT_EQ(text_of("o", "colour"), "red");
  EXPECT_EQ(run(OBJ_OP_ADD_ATTRIBUTE, "missing", "colour"), OBJ_R_NO_OBJECT);
}

TEST_F(ObjectOps, DeleteAttributeRemovesItAndReportsAMissingOne) {
  ASSERT_EQ(create("o"), OBJ_OK);
  ASSERT_EQ(set_value("o", "a", "1"), OBJ_OK);
  ASSERT_EQ(set_value("o", "b", "2"), OBJ_OK);
  EXPECT_EQ(run(OBJ_OP_DELETE_ATTRIBUTE, "o", "A"), OBJ_OK);
  EXPECT_EQ(read("o", "a"), OBJ_R_NO_ATTRIBUTE);
  EXPECT_EQ(text_of("o", "b"), "2");
  EXPECT_EQ(desc()->change_state, OBJFILE_REWRITTEN);
  EXPECT_EQ(run(OBJ_OP_DELETE_ATTRIBUTE, "o", "a"), OBJ_R_NO_ATTRIBUTE);
  EXPECT_EQ(run(OBJ_OP_DELETE_ATTRIBUTE, "none", "b"), OBJ_R_NO_OBJECT);
}

TEST_F(ObjectOps, TypeInAnyCaseIsLeftAloneByAddAndDeleteAttribute) {
  ASSERT_EQ(create("o", "t"), OBJ_OK);
  const size_t objects = object_records().size();
  for (const char* name : {"type", "TYPE", "tYpE"}) {
    EXPECT_EQ(run(OBJ_OP_ADD_ATTRIBUTE, "o", name), OBJ_OK) << name;
    EXPECT_EQ(run(OBJ_OP_DELETE_ATTRIBUTE, "o", name), OBJ_OK) << name;
  }
  EXPECT_TRUE(attribute_records().empty());
  EXPECT_EQ(object_records().size(), objects);
  EXPECT_EQ(text_of("o", "type"), "t");
  // "types" is an attribute like any other.
  EXPECT_EQ(run(OBJ_OP_ADD_ATTRIBUTE, "o", "types"), OBJ_OK);
  EXPECT_EQ(attribute_records().size(), 1u);
}

TEST_F(ObjectOps, ReadOnlyObjectFileIsTestedButNotChanged) {
  ASSERT_EQ(create("o"), OBJ_OK);
  ASSERT_NO_FATAL_FAILURE(reopen(OBJ_OP_CLOSE, OBJ_OP_OPEN_READ));
  EXPECT_EQ(run(OBJ_OP_TEST_OBJECT, "o"), OBJ_OK);
  EXPECT_EQ(create("o"), OBJ_R_READ_ONLY);  // refused before the existence test
  EXPECT_EQ(create("p"), OBJ_R_READ_ONLY);
  EXPECT_EQ(run(OBJ_OP_DELETE_OBJECT, "o"), OBJ_R_READ_ONLY);
  EXPECT_EQ(run(OBJ_OP_TEST_OBJECT, "p"), OBJ_R_NO_OBJECT);
  EXPECT_EQ(run(OBJ_OP_TEST_OBJECT, "o"), OBJ_OK);
}

// ---- Failing engine writes ------------------------------------------------------------------

TEST_F(ObjectOps, FailingEngineWritesGiveTheOperationsCodeWithTheEngineCodeBeside) {
  ASSERT_EQ(create("o"), OBJ_OK);
  ASSERT_EQ(set_value("o", "a", "1"), OBJ_OK);
  struct row {
    const char* what;
    int32_t op;
    const char* object;
    const char* attribute;
    int expected;
  } rows[] = {
      {"create: the object record", OBJ_OP_CREATE_OBJECT, "new", "", OBJ_R_OBJECT_CREATE},
      {"delete object: the mark", OBJ_OP_DELETE_OBJECT, "o", nullptr, OBJ_R_OBJECT_WRITE},
      {"add attribute: the record", OBJ_OP_ADD_ATTRIBUTE, "o", "b", OBJ_R_ATTRIBUTE_WRITE},
      {"delete attribute: the mark", OBJ_OP_DELETE_ATTRIBUTE, "o", "a", OBJ_R_ATTRIBUTE_WRITE},
  };
  for (const row& r : rows) {
    // After the failed write of the row before, the next call repairs the object file first; a
    // read lets that happen before the fault is armed for this row's own write.
    EXPECT_EQ(run(OBJ_OP_TEST_OBJECT, "o"), OBJ_OK) << r.what;
    rec_io_fail_nth(REC_IO_OP_WRITE, 1, REC_IO_FAULT_FAIL);
    EXPECT_EQ(run(r.op, r.object, r.attribute), r.expected) << r.what;
    EXPECT_LT(request->engine_result, 0) << r.what;
    rec_io_clear_faults();
  }
  EXPECT_EQ(run(OBJ_OP_TEST_OBJECT, "new"), OBJ_R_NO_OBJECT);  // the failed create made nothing
  EXPECT_EQ(desc()->last_id, 2);  // the id of the failed create stays used
  EXPECT_EQ(run(OBJ_OP_TEST_OBJECT, "o"), OBJ_OK);
  EXPECT_EQ(text_of("o", "a"), "1");
  EXPECT_EQ(read("o", "b"), OBJ_R_NO_ATTRIBUTE);
}

// ---- Arguments that do not fit ------------------------------------------------------------

struct too_long_case {
  const char* what;
  int32_t op;
  bool unterminated_object;  // object_name without a terminator in its 128 bytes
  bool unterminated_name;    // attribute_name without a terminator in its 6144 bytes
  const char* type;          // for op 1: the type text, when not the unterminated name
};

TEST_F(ObjectOps, ArgumentsThatDoNotFitAreRefusedWith14AndNothingIsWritten) {
  ASSERT_EQ(create("o"), OBJ_OK);
  const std::string long_element(128, 'e');
  const std::string long_second = "ok\n" + long_element + "\nok";
  const too_long_case cases[] = {
      {"object name of 128 bytes, create", OBJ_OP_CREATE_OBJECT, true, false, ""},
      {"object name, delete", OBJ_OP_DELETE_OBJECT, true, false, nullptr},
      {"object name, test", OBJ_OP_TEST_OBJECT, true, false, nullptr},
      {"object name, add attribute", OBJ_OP_ADD_ATTRIBUTE, true, false, nullptr},
      {"object name, delete attribute", OBJ_OP_DELETE_ATTRIBUTE, true, false, nullptr},
      {"attribute name of 6144 bytes, add", OBJ_OP_ADD_ATTRIBUTE, false, true, nullptr},
      {"attribute name, delete", OBJ_OP_DELETE_ATTRIBUTE, false, true, nullptr},
      {"type text of 6144 bytes, create", OBJ_OP_CREATE_OBJECT, false, true, nullptr},
      {"type element of 128 bytes", OBJ_OP_CREATE_OBJECT, false, false, long_element.c_str()},
      {"second type element of 128 bytes", OBJ_OP_CREATE_OBJECT, false, false,
       long_second.c_str()},
  };
  const size_t objects = object_records().size();
  const size_t attributes = attribute_records().size();
  const int32_t last_id = desc()->last_id;
  for (const too_long_case& c : cases) {
    // A new object for create, the existing one otherwise.
    std::snprintf(request->object_name, OBJ_NAME_BYTES, "%s",
                  c.op == OBJ_OP_CREATE_OBJECT ? "o2" : "o");
    std::snprintf(request->attribute_name, OBJ_TEXT_BYTES, "%s", c.type ? c.type : "a");
    if (c.unterminated_object) std::memset(request->object_name, 'o', OBJ_NAME_BYTES);
    if (c.unterminated_name) std::memset(request->attribute_name, 't', OBJ_TEXT_BYTES);
    request->op = c.op;
    EXPECT_EQ(obj_call(base.c_str()), 0) << c.what;
    EXPECT_EQ(request->result, OBJ_R_TOO_LONG) << c.what;
  }
  EXPECT_EQ(object_records().size(), objects);
  EXPECT_EQ(attribute_records().size(), attributes);
  EXPECT_EQ(desc()->last_id, last_id);
  // The longest that fits: a name of 127 bytes and a type element of 127 bytes.
  const std::string name127(127, 'n');
  const std::string type127(127, 't');
  EXPECT_EQ(create(name127.c_str(), type127.c_str()), OBJ_OK);
  EXPECT_EQ(text_of(name127.c_str(), "type"), type127);
}

TEST_F(ObjectOps, OperationsReleaseEveryBlockTheyTake) {
  const int32_t before = qe_fblocks_in_use();
  ASSERT_EQ(create("a", "b"), OBJ_OK);
  ASSERT_EQ(create("b"), OBJ_OK);
  ASSERT_EQ(set_value("b", "v", "x", OBJ_KIND_LIST), OBJ_OK);
  ASSERT_EQ(add_value("b", "v", "y", OBJ_KIND_LIST), OBJ_OK);
  ASSERT_EQ(add_value("a", "type", "c"), OBJ_OK);
  ASSERT_EQ(text_of("a", "v", OBJ_INHERIT), "x\ny");
  ASSERT_EQ(read("a", "w", OBJ_INHERIT), OBJ_R_NO_ATTRIBUTE);
  ASSERT_EQ(run(OBJ_OP_DELETE_OBJECT, "b"), OBJ_OK);
  EXPECT_EQ(qe_fblocks_in_use(), before);
}

// With locking off the key nodes that creates and sets change wait in the node cache. A writer
// killed with many of them held loses no call that returned: the next open finds the writer
// mark and builds the index files anew from the records.
TEST_F(ObjectOps, AWriterKilledWithKeyNodesHeldLosesNoReturnedCall) {
  base = dir + "/killed";  // the calls below work on this object file
  const int objects = 400;
  child_run child = start_in_child([&] {
    if (objfile_open(base.c_str(), OBJ_OP_CREATE_FILE) != 1) return 1;
    for (int i = 0; i < objects; ++i) {
      const std::string name = "object-" + std::to_string(i);
      if (create(name.c_str(), "kind") != OBJ_OK) return 2;
      if (set_value(name.c_str(), "colour", std::to_string(i).c_str()) != OBJ_OK) return 3;
    }
    ::kill(::getpid(), SIGKILL);  // every call above has returned; nothing is closed
    return 4;
  });
  ASSERT_GT(child.pid, 0);
  EXPECT_EQ(finish_child(child), INT32_MIN) << "the child was killed";
  ASSERT_TRUE(path_exists(base + ".open")) << "the writer mark was left";
  for (int i = 0; i < objects; ++i) {
    const std::string name = "object-" + std::to_string(i);
    EXPECT_EQ(text_of(name.c_str(), "colour"), std::to_string(i)) << name;
    EXPECT_EQ(text_of(name.c_str(), "type"), "kind") << name;
  }
}

}  // namespace
