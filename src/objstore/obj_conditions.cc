// The condition filter of ops 13 and 14: splitting a condition into attribute name and wanted
// value, finding the stored value of an object (an attribute record, or the type text), and
// comparing the two by the kind of the stored value.
#include "objstore/obj_conditions.h"

#include <cstring>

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

// Puts the trimmed parts of condition text into attribute_name and value (the parts fit; see
// conditions_fit). False when the condition cannot hold: no colon, or no name before it.
bool split_condition(obj_request* request, const char* text) {
  char* next = nullptr;
  const size_t name_len =
      static_cast<size_t>(list_get_first_element_length(text, &next, OBJ_CONDITION_SEPARATOR));
  std::memcpy(request->attribute_name, text, name_len);
  request->attribute_name[name_len] = '\0';
  text_remove_initial_and_trailing_blanks(request->attribute_name);
  if (next == nullptr) {
    request->value[0] = '\0';
    return false;
  }
  std::memcpy(request->value, next, std::strlen(next) + 1);
  text_remove_initial_and_trailing_blanks(request->value);
  return request->attribute_name[0] != '\0';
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

// Whether the condition whose parts are in attribute_name and value holds for the live object
// in object_rec. The object stays in object_rec; attribute_rec is used.
test_outcome condition_holds(obj_request* request) {
  const char* wanted = request->value;
  if (obj_is_type_name(request->attribute_name)) {
    const char* type = obj_record_type(request->object_rec);
    if (type[0] == '\0') return TEST_FAILS;  // an empty type text is no value
    const char kind = list_is(type) ? OBJ_KIND_LIST : OBJ_KIND_TEXT;
    return value_holds(wanted, kind, type, std::strlen(type), 0.0) ? TEST_HOLDS : TEST_FAILS;
  }
  if (obj_find_attribute(request, request->attribute_name) != OBJ_OK)
    return obj_lookup_broke(request) ? TEST_BROKEN : TEST_FAILS;
  uint8_t* rec = request->attribute_rec;
  const char kind = attr_record_kind(rec);
  const size_t value_len = static_cast<size_t>(attr_record_text_value_len(rec));
  // The value text ends where the record's own terminator belongs; it is set here so that a
  // record without one still reads as its value_len bytes (the sound record fits the area).
  rec[ATTR_RECORD_TEXT + attr_record_name_len(rec) + value_len] = 0;
  return value_holds(wanted, kind, attr_record_value(rec), value_len, attr_record_number(rec))
             ? TEST_HOLDS
             : TEST_FAILS;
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
  int rc = obj_list_out_begin(request);
  if (rc != OBJ_OK) return rc;
  if (!conditions_fit(request)) return OBJ_R_TOO_LONG;
  char name[OBJ_NAME_BYTES];
  obj_scan_step step = obj_scan_first_object(request);
  for (; step == OBJ_SCAN_LIVE || step == OBJ_SCAN_SKIPPED; step = obj_scan_next_object(request)) {
    if (step != OBJ_SCAN_LIVE) continue;
    std::memcpy(name, obj_record_name(request->object_rec), OBJ_NAME_BYTES);
    const test_outcome outcome = meets_conditions(request, true);
    if (outcome == TEST_BROKEN) return selection_broken(request);
    if (outcome == TEST_FAILS) continue;
    rc = obj_list_out_add(request, name);
    if (rc != OBJ_OK) return rc;
  }
  if (step == OBJ_SCAN_FAILED) {
    request->list_out[0] = '\0';
    return OBJ_R_NO_OBJECT;
  }
  return listed_or_none(request);
}

int obj_op_select_listed(obj_request* request) {
  if (request->name_list == nullptr || request->name_list[0] == '\0')
    return obj_op_select_all(request);
  int rc = obj_list_out_begin(request);
  if (rc != OBJ_OK) return rc;
  if (!conditions_fit(request)) return OBJ_R_TOO_LONG;
  char name[OBJ_NAME_BYTES];
  while (request->name_list[0] != '\0') {
    if (!list_pop_first_n(request->name_list, name, OBJ_NAME_BYTES)) {
      request->list_out[0] = '\0';  // an element longer than any object name
      return OBJ_R_TOO_LONG;
    }
    bool found = false;
    if (!conditions_end(request->conditions, 0)) {
      found = obj_find_object(request, name) == OBJ_OK;
      if (!found && obj_lookup_broke(request)) return selection_broken(request);
    }
    const test_outcome outcome = meets_conditions(request, found);
    if (outcome == TEST_BROKEN) return selection_broken(request);
    if (outcome == TEST_FAILS) continue;
    rc = obj_list_out_add(request, name);
    if (rc != OBJ_OK) return rc;
  }
  return listed_or_none(request);
}
