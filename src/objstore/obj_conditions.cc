// The condition filter of ops 13 and 14: splitting a condition into attribute name and wanted
// value, finding the stored value of an object (an attribute record, or the type text), and
// comparing the two by the kind of the stored value.
//
// Op 14 tests every object. Rather than looking each object's attributes up through the ".d04"
// key, it first reads the attribute records of ".d02" once in physical order and notes, per
// object id and condition, whether the object has the attribute and whether its value answers
// the condition; the newest live record of a name decides, as in a lookup (records are appended,
// so the one read last is the newest). The walk over ".d01" then answers each object from those
// notes. Where the pass cannot stand in for the lookups (more conditions or larger ids than its
// table takes, a record too long to read) op 14 looks each object up as op 13 does; an engine
// failure during the pass fails the selection as a failed lookup does.
#include "objstore/obj_conditions.h"

#include <cstring>
#include <vector>

#include "objdb/rec_data.h"
#include "engine/data/rec_codes.h"
#include "objstore/obj_codes.h"
#include "objstore/obj_enumerate.h"
#include "objstore/obj_lookup.h"
#include "objstore/obj_record_format.h"
#include "qelista.h"
#include "util32.h"

namespace {

constexpr int OBJ_CONDITION_SEPARATOR = ':';
constexpr size_t OBJ_CONDITION_PART_MAX = OBJ_TEXT_BYTES - 1;  // attribute_name and value

// True at the end of the conditions array: a null array, a null entry or an empty text.
bool conditions_end(char* const* conditions, int i) {
  return conditions == nullptr || conditions[i] == nullptr || conditions[i][0] == '\0';
}

// True when both parts of every condition fit attribute_name and value.
bool conditions_fit(const obj_request* request) {
  for (int i = 0; !conditions_end(request->conditions, i); ++i) {
    const char* text = request->conditions[i];
    char* next = nullptr;
    const size_t name_len =
        static_cast<size_t>(list_get_first_element_length(text, &next, OBJ_CONDITION_SEPARATOR));
    if (name_len > OBJ_CONDITION_PART_MAX) return false;
    if (next != nullptr && std::strlen(next) > OBJ_CONDITION_PART_MAX) return false;
  }
  return true;
}

// Puts the trimmed parts of condition text into name and value (the parts fit; see
// conditions_fit). False when the condition cannot hold: no colon, or no name before it.
bool split_parts(const char* text, char* name, char* value) {
  char* next = nullptr;
  const size_t name_len =
      static_cast<size_t>(list_get_first_element_length(text, &next, OBJ_CONDITION_SEPARATOR));
  std::memcpy(name, text, name_len);
  name[name_len] = '\0';
  text_remove_initial_and_trailing_blanks(name);
  if (next == nullptr) {
    value[0] = '\0';
    return false;
  }
  std::memcpy(value, next, std::strlen(next) + 1);
  text_remove_initial_and_trailing_blanks(value);
  return name[0] != '\0';
}

// The same into the request's attribute_name and value, where the caller sees the parts of the
// last condition examined.
bool split_condition(obj_request* request, const char* text) {
  return split_parts(text, request->attribute_name, request->value);
}

// True when the stored value (kind, text or number) answers the wanted value in value.
bool value_holds(const char* wanted, char kind, const char* stored, size_t stored_len,
                 double number) {
  if (wanted[0] == '\0') return true;
  if (kind == OBJ_KIND_TEXT)
    return std::strlen(wanted) == stored_len && std::memcmp(wanted, stored, stored_len) == 0;
  if (kind == OBJ_KIND_LIST) return list_is_sublist(stored, wanted) != 0;
  double wanted_number = 0.0;
  return convert_todouble(wanted, &wanted_number) == UTIL32_OK && wanted_number == number;
}

// How one object stands to the conditions.
enum test_outcome {
  TEST_HOLDS = 0,   // every condition examined holds
  TEST_FAILS = 1,   // a condition does not hold
  TEST_BROKEN = 2,  // a lookup ended because the engine failed: the answer is not known
};

// Whether the value of the sound attribute record in rec answers wanted.
bool record_holds(uint8_t* rec, const char* wanted) {
  const char kind = attr_record_kind(rec);
  const size_t value_len = static_cast<size_t>(attr_record_text_value_len(rec));
  // The value text ends where the record's own terminator belongs; it is set here so that a
  // record without one still reads as its value_len bytes (the sound record fits the area).
  rec[ATTR_RECORD_TEXT + attr_record_name_len(rec) + value_len] = 0;
  return value_holds(wanted, kind, attr_record_value(rec), value_len, attr_record_number(rec));
}

// ---- Answers from one pass over the attribute records ---------------------------------------

constexpr int OBJ_SCAN_CONDITIONS_MAX = 8;    // conditions one pass answers (2 bits each)
constexpr int32_t OBJ_SCAN_IDS_MAX = 1 << 22; // object ids the pass's table takes (8 MiB)

// Per object id, two bits per condition: the object has the attribute, and its value answers.
// The parts of each condition are split once for the whole selection: split says whether the
// condition can hold at all (a colon with a name before it), is_type whether it tests the type
// text.
struct attribute_answers {
  int count = 0;
  bool names_attribute[OBJ_SCAN_CONDITIONS_MAX] = {};
  bool split[OBJ_SCAN_CONDITIONS_MAX] = {};
  bool is_type[OBJ_SCAN_CONDITIONS_MAX] = {};
  size_t name_len[OBJ_SCAN_CONDITIONS_MAX] = {};
  char first_folded[OBJ_SCAN_CONDITIONS_MAX] = {};  // the name's first letter, folded
  std::vector<char> name[OBJ_SCAN_CONDITIONS_MAX];
  std::vector<char> wanted[OBJ_SCAN_CONDITIONS_MAX];
  std::vector<uint16_t> by_id;
};

uint16_t has_bit(int i) { return static_cast<uint16_t>(1u << (2 * i)); }
uint16_t holds_bit(int i) { return static_cast<uint16_t>(2u << (2 * i)); }

// The conditions that name the attribute of the record in rec, one bit each. Taken before the
// record is checked, so that a record no condition uses is passed over unchecked: its name is
// read only as far as a condition's name reaches, within the work area whatever the record
// holds, and the first letters decide most records.
uint32_t conditions_naming(const attribute_answers* a, const uint8_t* rec) {
  const size_t name_len = attr_record_name_len(rec);
  const char* name = attr_record_name(rec);
  uint32_t naming = 0;
  for (int i = 0; i < a->count; ++i) {
    if (!a->names_attribute[i] || a->name_len[i] != name_len ||
        obj_fold_char(name[0]) != a->first_folded[i] ||
        !obj_equal_folded(name, a->name[i].data(), name_len))
      continue;
    naming |= 1u << i;
  }
  return naming;
}

// Notes what the sound, live attribute record in rec says for each condition naming it (the
// bits of naming): false when its owner's id is past the table.
bool note_record(attribute_answers* a, uint8_t* rec, uint32_t naming) {
  const int32_t id = attr_record_object_id(rec);
  if (id < 0 || id >= OBJ_SCAN_IDS_MAX) return false;
  if (a->by_id.size() <= static_cast<size_t>(id)) a->by_id.resize(static_cast<size_t>(id) + 1);
  uint16_t& bits = a->by_id[static_cast<size_t>(id)];
  for (int i = 0; i < a->count; ++i) {
    if ((naming & (1u << i)) == 0) continue;
    bits = static_cast<uint16_t>((bits & ~(has_bit(i) | holds_bit(i))) | has_bit(i));
    if (record_holds(rec, a->wanted[i].data())) bits |= holds_bit(i);
  }
  return true;
}

enum gather_outcome {
  GATHERED = 0,     // the answers stand for the lookups
  USE_LOOKUPS = 1,  // too many conditions, an id past the table, a record too long to read
  GATHER_BROKEN = 2,  // the engine failed reading the records: the selection is not known
};

// Reads every attribute record in physical order into the answers.
gather_outcome gather_answers(obj_request* request, attribute_answers* a) {
  for (int i = 0; !conditions_end(request->conditions, i); ++i) {
    if (i == OBJ_SCAN_CONDITIONS_MAX) return USE_LOOKUPS;
    a->name[i].assign(OBJ_TEXT_BYTES, '\0');
    a->wanted[i].assign(OBJ_TEXT_BYTES, '\0');
    a->split[i] = split_parts(request->conditions[i], a->name[i].data(), a->wanted[i].data());
    a->is_type[i] = obj_is_type_name(a->name[i].data());
    a->names_attribute[i] = a->split[i] && !a->is_type[i];
    a->name_len[i] = std::strlen(a->name[i].data());
    a->first_folded[i] = obj_fold_char(a->name[i][0]);
    a->count = i + 1;
  }
  // The walk clears the area before each read as far as the record before reached, as a lookup
  // clears it, so that a record shorter than its fields claim shows zeros where it ends and is
  // not taken as sound.
  obj_record_walk walk;
  obj_record_walk_begin(&walk, request->objfile->attr_file_no, request->attribute_rec,
                        OBJ_ATTRIBUTE_REC_BYTES);
  uint8_t* rec = request->attribute_rec;
  int deleted = 0;
  for (;;) {
    const int rc = obj_record_walk_step(request, &walk, &deleted);
    if (obj_record_walk_ended(&walk, rc)) return GATHERED;
    if (rc == REC_E_RECORD_TOO_LONG) return USE_LOOKUPS;  // a lookup passes it over
    if (rc != 0) return GATHER_BROKEN;
    if (deleted) continue;
    const uint32_t naming = conditions_naming(a, rec);
    if (naming == 0 || !attr_record_is_sound(rec)) continue;
    if (!note_record(a, rec, naming)) return USE_LOOKUPS;
  }
}

// Whether the type text of the live object in object_rec answers wanted: an empty type text is
// no value.
bool type_holds(const uint8_t* object_rec, const char* wanted) {
  const char* type = obj_record_type(object_rec);
  if (type[0] == '\0') return false;
  const char kind = list_is(type) ? OBJ_KIND_LIST : OBJ_KIND_TEXT;
  return value_holds(wanted, kind, type, std::strlen(type), 0.0);
}

// Whether the condition whose parts are in attribute_name and value holds for the live object
// in object_rec. The object stays in object_rec; attribute_rec is used by the lookup.
test_outcome condition_holds(obj_request* request) {
  const char* wanted = request->value;
  if (obj_is_type_name(request->attribute_name))
    return type_holds(request->object_rec, wanted) ? TEST_HOLDS : TEST_FAILS;
  if (obj_find_attribute(request, request->attribute_name) != OBJ_OK)
    return obj_lookup_broke(request) ? TEST_BROKEN : TEST_FAILS;
  return record_holds(request->attribute_rec, wanted) ? TEST_HOLDS : TEST_FAILS;
}

// Whether the object meets every condition. found tells whether the object is in object_rec;
// a missing object meets only an empty set of conditions.
test_outcome meets_conditions(obj_request* request, bool found) {
  for (int i = 0; !conditions_end(request->conditions, i); ++i) {
    if (!split_condition(request, request->conditions[i]) || !found) return TEST_FAILS;
    const test_outcome outcome = condition_holds(request);
    if (outcome != TEST_HOLDS) return outcome;
  }
  return TEST_HOLDS;
}

// Whether the live object in object_rec meets every condition, answered from the pass over the
// attribute records and the parts split once (attribute_answers), without a lookup: as
// meets_conditions, except that the parts are not put into attribute_name and value each time;
// *last is set to the index of the last condition examined, whose parts the caller puts there
// when the selection ends.
bool meets_answered(const obj_request* request, const attribute_answers* a, int* last) {
  const int32_t id = obj_record_id(request->object_rec);
  const bool known = id >= 0 && static_cast<size_t>(id) < a->by_id.size();
  const uint16_t bits = known ? a->by_id[static_cast<size_t>(id)] : 0;
  for (int i = 0; i < a->count; ++i) {
    *last = i;
    if (!a->split[i]) return false;
    const bool holds = a->is_type[i] ? type_holds(request->object_rec, a->wanted[i].data())
                                     : (bits & holds_bit(i)) != 0;
    if (!holds) return false;
  }
  return true;
}

// The names of op 13's name_list, taken off one by one: read from a cursor, the list moved down
// once where the operation stops, so that taking n names costs the list's length rather than n
// times it.
struct name_cursor {
  char* list;  // name_list
  char* next;  // the first name not yet taken
};

// Takes the next name into name (OBJ_NAME_BYTES): false, the cursor staying, when it is longer
// than any object name can be.
bool take_name(name_cursor* c, char* name) {
  const char* newline = std::strchr(c->next, '\n');
  const size_t length = newline != nullptr ? static_cast<size_t>(newline - c->next)
                                           : std::strlen(c->next);
  if (length + 1 > static_cast<size_t>(OBJ_NAME_BYTES)) return false;
  std::memcpy(name, c->next, length);
  name[length] = '\0';
  c->next += newline != nullptr ? length + 1 : length;
  return true;
}

// Leaves in the list the names not yet taken.
void leave_rest(name_cursor* c) {
  if (c->next != c->list) std::memmove(c->list, c->next, std::strlen(c->next) + 1);
}

// Ends a selection that cannot be answered: the list is emptied.
int selection_broken(obj_request* request) {
  request->list_out[0] = '\0';
  return OBJ_R_WALK;
}

// The outcome of a selection: 0 when something was listed, else 1.
int listed_or_none(const obj_request* request) {
  return request->list_out[0] != '\0' ? OBJ_OK : OBJ_R_NO_OBJECT;
}

}  // namespace

int obj_op_select_all(obj_request* request) {
  obj_list_end end;
  int rc = obj_list_out_begin(request, &end);
  if (rc != OBJ_OK) return rc;
  if (!conditions_fit(request)) return OBJ_R_TOO_LONG;
  attribute_answers gathered;
  const attribute_answers* answers = nullptr;
  if (!conditions_end(request->conditions, 0)) {
    const gather_outcome outcome = gather_answers(request, &gathered);
    if (outcome == GATHER_BROKEN) return selection_broken(request);
    if (outcome == GATHERED) answers = &gathered;
  }
  char name[OBJ_NAME_BYTES];
  obj_record_walk walk;
  obj_scan_begin(request, &walk);
  // With answers: the last condition examined for the last live object, whose parts every way
  // out leaves in attribute_name and value, as the test of each object in turn leaves them.
  int last = -1;
  auto leave = [&](int code) {
    if (last >= 0) split_condition(request, request->conditions[last]);
    return code;
  };
  obj_scan_step step = obj_scan_object(request, &walk);
  for (; step == OBJ_SCAN_LIVE || step == OBJ_SCAN_SKIPPED; step = obj_scan_object(request, &walk)) {
    if (step != OBJ_SCAN_LIVE) continue;
    if (answers != nullptr) {
      if (!meets_answered(request, answers, &last)) continue;
      rc = obj_list_out_add(request, &end, obj_record_name(request->object_rec));
      if (rc != OBJ_OK) return leave(rc);
      continue;
    }
    std::memcpy(name, obj_record_name(request->object_rec), OBJ_NAME_BYTES);
    const test_outcome outcome = meets_conditions(request, true);
    if (outcome == TEST_BROKEN) return selection_broken(request);
    if (outcome == TEST_FAILS) continue;
    rc = obj_list_out_add(request, &end, name);
    if (rc != OBJ_OK) return rc;
  }
  if (step == OBJ_SCAN_FAILED) {
    request->list_out[0] = '\0';
    return leave(OBJ_R_NO_OBJECT);
  }
  return leave(listed_or_none(request));
}

int obj_op_select_listed(obj_request* request) {
  if (request->name_list == nullptr || request->name_list[0] == '\0')
    return obj_op_select_all(request);
  obj_list_end end;
  int rc = obj_list_out_begin(request, &end);
  if (rc != OBJ_OK) return rc;
  if (!conditions_fit(request)) return OBJ_R_TOO_LONG;
  name_cursor names = {request->name_list, request->name_list};
  // Every way out leaves name_list as taking the names off one by one leaves it.
  auto leave = [&](int code) {
    leave_rest(&names);
    return code;
  };
  char name[OBJ_NAME_BYTES];
  while (*names.next != '\0') {
    if (!take_name(&names, name)) {
      request->list_out[0] = '\0';  // an element longer than any object name
      return leave(OBJ_R_TOO_LONG);
    }
    bool found = false;
    if (!conditions_end(request->conditions, 0)) {
      found = obj_find_object(request, name) == OBJ_OK;
      if (!found && obj_lookup_broke(request)) return leave(selection_broken(request));
    }
    const test_outcome outcome = meets_conditions(request, found);
    if (outcome == TEST_BROKEN) return leave(selection_broken(request));
    if (outcome == TEST_FAILS) continue;
    rc = obj_list_out_add(request, &end, name);
    if (rc != OBJ_OK) return leave(rc);
  }
  return leave(listed_or_none(request));
}
