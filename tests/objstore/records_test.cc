// Tests of the object and attribute records: their bytes and lengths, the checks that keep a
// damaged record from leading a reader outside its work area, the lookups by name (deleted and
// damaged records passed over, letter case), the order of an object's attributes, and the
// hand-out and recycling of object ids through the free-id stack.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "object_calls.h"
#include "objstore/obj_ids.h"
#include "objstore/objfile_header_format.h"

namespace {

// ---- Record bytes -------------------------------------------------------------------------

TEST(ObjectRecordBytes, FieldsLieAtTheirOffsetsAndTheLengthFollowsTheType) {
  std::vector<uint8_t> rec(OBJ_OBJECT_REC_BYTES, 0xEE);
  obj_record_set_id(rec.data(), 0x01020304);
  obj_record_set_attr_count(rec.data(), 0x0506);
  obj_record_set_name(rec.data(), "pump");
  std::strcpy(obj_record_type(rec.data()), "machine\npart");

  const uint8_t head[] = {0x04, 0x03, 0x02, 0x01, 0x06, 0x05, 'p', 'u', 'm', 'p', 0};
  EXPECT_EQ(std::memcmp(rec.data(), head, sizeof head), 0);
  for (int i = 11; i < OBJ_RECORD_TYPE; ++i) ASSERT_EQ(rec[i], 0) << "name field byte " << i;
  EXPECT_EQ(std::memcmp(&rec[134], "machine\npart", 13), 0);
  EXPECT_EQ(obj_record_length(rec.data()), 135 + 12);
  EXPECT_EQ(obj_record_id(rec.data()), 0x01020304);
  EXPECT_EQ(obj_record_attr_count(rec.data()), 0x0506);

  obj_record_type(rec.data())[0] = '\0';
  EXPECT_EQ(obj_record_length(rec.data()), 135);
}

TEST(AttributeRecordBytes, TextRecordOfAWithBcIs26Bytes) {
  std::vector<uint8_t> rec(OBJ_ATTRIBUTE_REC_BYTES, 0xEE);
  attr_record_build(rec.data(), 0x0A0B0C0D, 0x0102, 'c', "a", "bc", 99.0);
  const uint8_t expected[26] = {0, 0, 0, 0, 0, 0, 0, 0,   // number: not used by kind c
                                0x0D, 0x0C, 0x0B, 0x0A,   // object_id
                                0x02, 0x01,               // attr_no
                                1, 0, 2, 0,               // name_len, value_len
                                'c', 0, 0, 0,             // kind, spare
                                'a', 'b', 'c', 0};
  EXPECT_EQ(attr_record_length(rec.data()), 26);
  EXPECT_EQ(std::memcmp(rec.data(), expected, sizeof expected), 0);
  EXPECT_TRUE(attr_record_is_sound(rec.data()));
}

TEST(AttributeRecordBytes, NumberRecordIs23PlusNameAndHoldsTheDoubleLittleEndian) {
  std::vector<uint8_t> rec(OBJ_ATTRIBUTE_REC_BYTES, 0xEE);
  attr_record_build(rec.data(), 7, 3, 'f', "mass", "ignored", 1.5);
  EXPECT_EQ(attr_record_length(rec.data()), 23 + 4);
  const uint8_t one_and_a_half[8] = {0, 0, 0, 0, 0, 0, 0xF8, 0x3F};
  EXPECT_EQ(std::memcmp(rec.data(), one_and_a_half, 8), 0);
  EXPECT_EQ(attr_record_number(rec.data()), 1.5);
  EXPECT_EQ(std::memcmp(&rec[22], "mass", 5), 0);  // name and the zero byte, no value text
  // A letter other than c and x is a number too, stored unchanged.
  attr_record_build(rec.data(), 7, 3, 'q', "n", "ignored", 2.0);
  EXPECT_EQ(attr_record_kind(rec.data()), 'q');
  EXPECT_EQ(attr_record_length(rec.data()), 24);
}

// A record read into a zero-filled work area: header fields as given, then the text bytes.
std::vector<uint8_t> read_attribute(uint16_t name_len, uint16_t value_len, char kind,
                                    const std::string& text) {
  std::vector<uint8_t> rec(OBJ_ATTRIBUTE_REC_BYTES, 0);
  rec_put_u16(&rec[ATTR_RECORD_NAME_LEN], name_len);
  rec_put_u16(&rec[ATTR_RECORD_VALUE_LEN], value_len);
  rec[ATTR_RECORD_KIND] = static_cast<uint8_t>(kind);
  std::memcpy(&rec[ATTR_RECORD_TEXT], text.data(), text.size());
  return rec;
}

TEST(AttributeRecordBytes, LengthsRunningPastTheRecordMakeItUnsound) {
  struct row {
    uint16_t name_len, value_len;
    char kind;
    std::string text;
    bool sound;
  } rows[] = {
      {1, 2, 'c', "abc", true},
      {1, 3, 'c', "abc", false},      // value runs into the zero byte after the record
      {4, 2, 'x', "abc", false},      // name runs past the record
      {1, 60000, 'f', "a", true},     // a number's value_len means nothing
      {60000, 0, 'f', "a", false},    // beyond the work area
      {6000, 144, 'c', std::string(6144, 'z'), false},  // 6144 bytes: no room for the zero
      {6000, 143, 'c', std::string(6143, 'z'), true},   // 6143 bytes: the most there is
  };
  for (const row& r : rows) {
    std::vector<uint8_t> rec = read_attribute(r.name_len, r.value_len, r.kind, r.text);
    EXPECT_EQ(attr_record_is_sound(rec.data()), r.sound)
        << r.name_len << "/" << r.value_len << " " << r.kind;
  }
}

TEST(ObjectRecordBytes, NameOrTypeWithoutTerminatorMakesItUnsound) {
  std::vector<uint8_t> rec(OBJ_OBJECT_REC_BYTES, 0);
  EXPECT_TRUE(obj_record_is_sound(rec.data()));
  std::memset(&rec[OBJ_RECORD_TYPE], 't', OBJ_RECORD_TYPE_BYTES);
  EXPECT_FALSE(obj_record_is_sound(rec.data()));
  rec[OBJ_OBJECT_REC_BYTES - 1] = 0;
  EXPECT_TRUE(obj_record_is_sound(rec.data()));
  std::memset(&rec[OBJ_RECORD_NAME], 'n', OBJ_RECORD_NAME_BYTES);
  EXPECT_FALSE(obj_record_is_sound(rec.data()));
}

// ---- Records in the object file ------------------------------------------------------------

using Records = ObjectCalls;

TEST_F(Records, WrittenLengthsAre135PlusTypeAnd23PlusNameAndValue) {
  ASSERT_EQ(create("o"), OBJ_OK);
  ASSERT_EQ(create("p", "o\nq"), OBJ_OK);
  ASSERT_EQ(set_value("o", "a", "bc"), OBJ_OK);
  ASSERT_EQ(set_number("o", "mass", 2.5), OBJ_OK);
  ASSERT_EQ(set_value("o", "l", "x\ny", OBJ_KIND_LIST), OBJ_OK);

  std::vector<stored_record> objects = object_records();
  ASSERT_EQ(objects.size(), 2u);
  EXPECT_EQ(objects[0].length, 135);
  EXPECT_EQ(objects[1].length, 135 + 3);
  std::vector<stored_record> attributes = attribute_records();
  ASSERT_EQ(attributes.size(), 3u);
  EXPECT_EQ(attributes[0].length, 26);
  EXPECT_EQ(attributes[1].length, 23 + 4);
  EXPECT_EQ(attributes[2].length, 23 + 1 + 3);
}

TEST_F(Records, DeletedObjectIsFoundAsDeletedUntilTheCloseWithRebuild) {
  ASSERT_EQ(create("gone"), OBJ_OK);
  ASSERT_EQ(create("later"), OBJ_OK);
  ASSERT_EQ(create("kept"), OBJ_OK);
  ASSERT_EQ(run(OBJ_OP_DELETE_OBJECT, "gone"), OBJ_OK);
  request->objfile = desc();
  EXPECT_EQ(obj_find_object(request, "gone"), OBJ_FIND_ONLY_DELETED);
  EXPECT_EQ(obj_find_object(request, "never"), OBJ_R_NO_OBJECT);
  EXPECT_EQ(run(OBJ_OP_TEST_OBJECT, "gone"), OBJ_R_NO_OBJECT);

  ASSERT_NO_FATAL_FAILURE(reopen(OBJ_OP_CLOSE));  // without rebuild the deleted record stays
  request->objfile = desc();
  EXPECT_EQ(obj_find_object(request, "gone"), OBJ_FIND_ONLY_DELETED);

  // A deletion in this opening makes the close rebuild, which drops both deleted records.
  ASSERT_EQ(run(OBJ_OP_DELETE_OBJECT, "later"), OBJ_OK);
  ASSERT_NO_FATAL_FAILURE(reopen(OBJ_OP_CLOSE_REBUILD));
  request->objfile = desc();
  EXPECT_EQ(obj_find_object(request, "gone"), OBJ_R_NO_OBJECT);
  EXPECT_EQ(obj_find_object(request, "later"), OBJ_R_NO_OBJECT);
  EXPECT_EQ(obj_find_object(request, "kept"), OBJ_OK);
  EXPECT_EQ(object_records().size(), 1u);
}

TEST_F(Records, NewestLiveRecordOfANameWinsOverDeletedOnes) {
  ASSERT_EQ(create("o", "t1"), OBJ_OK);
  ASSERT_EQ(run(OBJ_OP_DELETE_OBJECT, "o"), OBJ_OK);
  ASSERT_EQ(create("o", "t2"), OBJ_OK);
  ASSERT_EQ(set_value("o", "type", "t3"), OBJ_OK);  // a third record, the second deleted
  EXPECT_EQ(text_of("o", "type"), "t3");
  EXPECT_EQ(live(object_records()), 1);
  EXPECT_EQ(object_records().size(), 3u);
}

TEST_F(Records, ObjectNamesAreCaseSensitiveAttributeNamesAreNot) {
  ASSERT_EQ(create("Plant"), OBJ_OK);
  ASSERT_EQ(create("plant"), OBJ_OK);
  EXPECT_NE(id_of("Plant"), id_of("plant"));
  EXPECT_EQ(create("PLANT"), OBJ_OK);
  EXPECT_EQ(create("plant"), OBJ_R_OBJECT_EXISTS);

  ASSERT_EQ(set_value("plant", "Colour", "green"), OBJ_OK);
  EXPECT_EQ(run(OBJ_OP_ADD_ATTRIBUTE, "plant", "colour"), OBJ_R_ATTRIBUTE_EXISTS);
  EXPECT_EQ(text_of("plant", "COLOUR"), "green");
  EXPECT_EQ(read("Plant", "colour"), OBJ_R_NO_ATTRIBUTE);
  ASSERT_EQ(set_value("plant", "cOLOUR", "red"), OBJ_OK);  // the same attribute, replaced
  EXPECT_EQ(attribute_order("plant"), std::vector<std::string>{"cOLOUR"});
  EXPECT_EQ(text_of("plant", "colour"), "red");
}

TEST_F(Records, AttributesAreWalkedNewestFirstAndARewrittenOneMovesToTheFront) {
  ASSERT_EQ(create("o"), OBJ_OK);
  ASSERT_EQ(create("other"), OBJ_OK);
  for (const char* name : {"a", "b", "c"}) ASSERT_EQ(set_value("o", name, "v"), OBJ_OK);
  ASSERT_EQ(set_value("other", "z", "v"), OBJ_OK);
  EXPECT_EQ(attribute_order("o"), (std::vector<std::string>{"c", "b", "a"}));
  ASSERT_EQ(set_value("o", "a", "w"), OBJ_OK);
  EXPECT_EQ(attribute_order("o"), (std::vector<std::string>{"a", "c", "b"}));
  EXPECT_EQ(attribute_order("other"), std::vector<std::string>{"z"});
}

// ---- Damaged records ---------------------------------------------------------------------

TEST_F(Records, DamagedAttributeRecordsArePassedOverNeverReadPastTheWorkArea) {
  ASSERT_EQ(create("o"), OBJ_OK);
  ASSERT_EQ(set_value("o", "good", "value"), OBJ_OK);
  const int32_t id = id_of("o");
  const int file = desc()->attr_file_no;

  // name_len 10 over a name of 3 bytes: the lengths run past the record.
  std::vector<uint8_t> short_name(OBJ_ATTRIBUTE_REC_BYTES, 0);
  attr_record_build(short_name.data(), id, 0, 'c', "bad", "", 0.0);
  rec_put_u16(&short_name[ATTR_RECORD_NAME_LEN], 10);
  short_name.resize(26);
  write_raw(file, short_name);
  // value_len 6000 over a value of 2 bytes.
  std::vector<uint8_t> short_value(OBJ_ATTRIBUTE_REC_BYTES, 0);
  attr_record_build(short_value.data(), id, 0, 'c', "worse", "xy", 0.0);
  rec_put_u16(&short_value[ATTR_RECORD_VALUE_LEN], 6000);
  short_value.resize(22 + 5 + 2 + 1);
  write_raw(file, short_value);
  // A record longer than the attribute work area.
  std::vector<uint8_t> huge(9000, 'h');
  attr_record_build(huge.data(), id, 0, 'c', "huge", "", 0.0);
  huge[ATTR_RECORD_TEXT + 4] = 'h';
  write_raw(file, huge);

  EXPECT_EQ(read("o", "bad"), OBJ_R_NO_ATTRIBUTE);
  EXPECT_EQ(read("o", "worse"), OBJ_R_NO_ATTRIBUTE);
  EXPECT_EQ(read("o", "huge"), OBJ_R_NO_ATTRIBUTE);
  EXPECT_EQ(text_of("o", "good"), "value");  // found behind the three damaged records
  EXPECT_EQ(attribute_order("o"), std::vector<std::string>{"good"});
}

TEST_F(Records, DamagedObjectRecordsAreNotObjects) {
  ASSERT_EQ(create("fine"), OBJ_OK);
  const int file = desc()->obj_file_no;
  // A type text filling the whole type area with no terminator.
  std::vector<uint8_t> endless(OBJ_OBJECT_REC_BYTES, 't');
  obj_record_set_id(endless.data(), 50);
  obj_record_set_name(endless.data(), "endless");
  write_raw(file, endless);
  // A record longer than the object work area.
  std::vector<uint8_t> huge(8000, 0);
  obj_record_set_id(huge.data(), 51);
  obj_record_set_name(huge.data(), "huge");
  write_raw(file, huge);

  EXPECT_EQ(run(OBJ_OP_TEST_OBJECT, "endless"), OBJ_R_NO_OBJECT);
  EXPECT_EQ(run(OBJ_OP_TEST_OBJECT, "huge"), OBJ_R_NO_OBJECT);
  EXPECT_EQ(read("endless", "type"), OBJ_R_NO_OBJECT);
  EXPECT_EQ(run(OBJ_OP_TEST_OBJECT, "fine"), OBJ_OK);
}

// ---- Ids -------------------------------------------------------------------------------------

TEST_F(Records, IdsOfDeletedObjectsComeBackLastInFirstOut) {
  const char* names[] = {"o1", "o2", "o3", "o4", "o5", "o6", "o7"};
  for (int i = 0; i < 7; ++i) {
    ASSERT_EQ(create(names[i]), OBJ_OK);
    ASSERT_EQ(id_of(names[i]), i + 1);
  }
  ASSERT_EQ(run(OBJ_OP_DELETE_OBJECT, "o4"), OBJ_OK);
  ASSERT_EQ(run(OBJ_OP_DELETE_OBJECT, "o7"), OBJ_OK);
  EXPECT_EQ(desc()->free_id_count, 2);
  // The stack is in ".d05" at once: entries 1 and 2 after the 36-byte header.
  std::vector<uint8_t> d05 = file_bytes(part("d05"));
  ASSERT_GE(d05.size(), 44u);
  EXPECT_EQ(rec_get_i32(&d05[36]), 4);
  EXPECT_EQ(rec_get_i32(&d05[40]), 7);

  ASSERT_EQ(create("n1"), OBJ_OK);
  ASSERT_EQ(create("n2"), OBJ_OK);
  ASSERT_EQ(create("n3"), OBJ_OK);
  EXPECT_EQ(id_of("n1"), 7);
  EXPECT_EQ(id_of("n2"), 4);
  EXPECT_EQ(id_of("n3"), 8);
  EXPECT_EQ(desc()->last_id, 8);
  EXPECT_EQ(desc()->free_id_count, 0);
}

TEST_F(Records, RecycledIdsSurviveTheClose) {
  ASSERT_EQ(create("a"), OBJ_OK);
  ASSERT_EQ(create("b"), OBJ_OK);
  ASSERT_EQ(run(OBJ_OP_DELETE_OBJECT, "a"), OBJ_OK);
  ASSERT_NO_FATAL_FAILURE(reopen(OBJ_OP_CLOSE_REBUILD));
  EXPECT_EQ(desc()->last_id, 2);
  EXPECT_EQ(desc()->free_id_count, 1);
  ASSERT_EQ(create("c"), OBJ_OK);
  EXPECT_EQ(id_of("c"), 1);
}

TEST_F(Records, UnreadableOrImpossibleStackEntriesAreDroppedForANewId) {
  objfile_desc* d = desc();
  request->objfile = d;
  d->last_id = 5;
  // Entry 1 lies beyond the end of a fresh ".d05": it cannot be read.
  d->free_id_count = 1;
  EXPECT_EQ(obj_next_id(request), 6);
  EXPECT_EQ(d->free_id_count, 0);
  // Entries holding ids never handed out (0, negative, above last_id).
  for (int32_t stale : {0, -3, 99}) {
    ASSERT_EQ(objfile_write_free_id(d->header_file, 1, stale), 0);
    d->free_id_count = 1;
    const int32_t before = d->last_id;
    EXPECT_EQ(obj_next_id(request), before + 1) << stale;
    EXPECT_EQ(d->free_id_count, 0);
  }
  ASSERT_EQ(objfile_write_free_id(d->header_file, 1, 3), 0);
  d->free_id_count = 1;
  EXPECT_EQ(obj_next_id(request), 3);
}

TEST_F(Records, ChangeStateMovesFrom0To3OnIdsAndTo2OnDeletes) {
  EXPECT_EQ(desc()->change_state, OBJFILE_UNCHANGED);
  ASSERT_EQ(run(OBJ_OP_TEST_OBJECT, "none"), OBJ_R_NO_OBJECT);
  EXPECT_EQ(desc()->change_state, OBJFILE_UNCHANGED);
  ASSERT_EQ(create("a"), OBJ_OK);
  EXPECT_EQ(desc()->change_state, OBJFILE_IDS_ISSUED);
  ASSERT_EQ(set_value("a", "v", "1"), OBJ_OK);  // a new attribute deletes nothing
  EXPECT_EQ(desc()->change_state, OBJFILE_IDS_ISSUED);
  ASSERT_EQ(set_value("a", "v", "2"), OBJ_OK);  // the old record goes
  EXPECT_EQ(desc()->change_state, OBJFILE_REWRITTEN);
  ASSERT_EQ(create("b"), OBJ_OK);
  EXPECT_EQ(desc()->change_state, OBJFILE_REWRITTEN);  // stays 2 until close
}

TEST_F(Records, FailedPushOnTheFreeIdStackGives17AndKeepsTheCount) {
  objfile_desc* d = desc();
  request->objfile = d;
  FILE* real = d->header_file;
  FILE* read_only = std::fopen(part("d05").c_str(), "rb");
  ASSERT_NE(read_only, nullptr);
  d->header_file = read_only;
  EXPECT_EQ(obj_free_id(request, 3), OBJ_R_HEADER_WRITE);
  EXPECT_EQ(d->free_id_count, 0);
  d->header_file = real;
  std::fclose(read_only);
  EXPECT_EQ(obj_free_id(request, 3), OBJ_OK);
  EXPECT_EQ(d->free_id_count, 1);
}

// While an import holds the counters, ids are handed out without touching ".d05"; the counters
// reach it when they are saved, and a save that cannot write says so.
TEST_F(Records, HeldCountersReachTheHeaderOnlyWhenSaved) {
  objfile_desc* d = desc();
  request->objfile = d;
  const std::vector<uint8_t> before = file_bytes(part("d05"));
  d->counters_held = 1;
  EXPECT_EQ(obj_next_id(request), 1);
  EXPECT_EQ(obj_next_id(request), 2);
  EXPECT_EQ(file_bytes(part("d05")), before);

  FILE* real = d->header_file;
  FILE* read_only = std::fopen(part("d05").c_str(), "rb");
  ASSERT_NE(read_only, nullptr);
  d->header_file = read_only;
  EXPECT_EQ(obj_save_held_counters(d), OBJ_R_HEADER_WRITE);
  d->header_file = real;
  std::fclose(read_only);
  EXPECT_EQ(d->counters_held, 1);  // still held: the import's release writes them

  EXPECT_EQ(obj_save_held_counters(d), OBJ_OK);
  std::vector<uint8_t> saved = file_bytes(part("d05"));
  ASSERT_GE(saved.size(), static_cast<size_t>(OBJFILE_HEADER_BYTES));
  EXPECT_EQ(rec_get_i32(&saved[OBJFILE_HDR_LAST_ID]), 2) << "last_id";
  d->counters_held = 0;
  EXPECT_EQ(obj_save_held_counters(d), OBJ_OK);  // nothing held: nothing to write
  EXPECT_EQ(obj_next_id(request), 3);
  saved = file_bytes(part("d05"));
  EXPECT_EQ(rec_get_i32(&saved[OBJFILE_HDR_LAST_ID]), 3) << "written at once without a hold";
}

}  // namespace
