// Attribute value operations: add, set, empty and read a value, with inheritance along the
// type lists for the read.
#include "objstore/obj_attribute_ops.h"

#include <cstring>

#include "engine/data/rec_record_change.h"
#include "objstore/obj_codes.h"
#include "objstore/obj_lookup.h"
#include "objstore/obj_lookup_memo.h"
#include "objstore/obj_record_format.h"
#include "objstore/obj_write.h"
#include "qelista.h"
#include "util32.h"

namespace {

constexpr int OBJ_LIST_SEPARATOR = '\n';

bool names_fit(const obj_request* request) {
  return obj_field_ends(request->object_name, OBJ_NAME_BYTES) &&
         obj_field_ends(request->attribute_name, OBJ_TEXT_BYTES);
}

// Replaces value with the stored value of the attribute in attribute_rec followed by value as
// further list elements. 0; 14 when the combined list and the attribute name would not fit an
// attribute record together (value unchanged); 5 when no work block can be had.
int combine_with_stored(obj_request* request, size_t name_len) {
  const uint8_t* rec = request->attribute_rec;
  int32_t handle = 0;
  char* combined = static_cast<char*>(qe_falloc(OBJ_TEXT_BYTES, &handle));
  if (combined == nullptr) return OBJ_R_ATTRIBUTE_WRITE;
  const int32_t stored_len = attr_record_text_value_len(rec);  // a number holds no text
  std::memcpy(combined, attr_record_value(rec), static_cast<size_t>(stored_len));
  combined[stored_len] = '\0';
  const int32_t room = OBJ_TEXT_BYTES - static_cast<int32_t>(name_len);
  int result = OBJ_R_TOO_LONG;
  if (list_append_n(combined, request->value, room)) {
    std::memcpy(request->value, combined, std::strlen(combined) + 1);
    result = OBJ_OK;
  }
  qe_ffree(handle);
  return result;
}

// Ops 6 (combine_lists) and 26.
int store_value(obj_request* request, bool combine_lists) {
  if (!names_fit(request) || !obj_field_ends(request->value, OBJ_TEXT_BYTES))
    return OBJ_R_TOO_LONG;
  if (obj_is_type_name(request->attribute_name)) {
    // The object record is rewritten through its key entry: the lookup positions the key.
    if (obj_find_object(request, request->object_name) != OBJ_OK) return OBJ_R_NO_OBJECT;
    return obj_rewrite_object(request, combine_lists ? OBJ_REWRITE_APPEND : OBJ_REWRITE_REPLACE,
                              request->value);
  }
  if (obj_find_object_record(request, request->object_name) != OBJ_OK) return OBJ_R_NO_OBJECT;

  const char* name = request->attribute_name;
  const size_t name_len = std::strlen(name);
  const char kind = request->value_type;
  // The replaced record is found again from the new record's key entry, so this lookup need
  // not position the key.
  const bool found = obj_find_attribute_record(request, name) == OBJ_OK;
  uint16_t attr_no = obj_record_attr_count(request->object_rec);
  if (found) {
    attr_no = attr_record_attr_no(request->attribute_rec);
    if (combine_lists && kind == OBJ_KIND_LIST) {
      int rc = combine_with_stored(request, name_len);
      if (rc != OBJ_OK) return rc;
    }
  }
  // Checked before the old record goes, so that a value that does not fit changes nothing.
  if (attr_kind_has_text(kind) &&
      name_len + std::strlen(request->value) > static_cast<size_t>(ATTR_TEXT_MAX))
    return OBJ_R_TOO_LONG;
  // The new record goes in before the old one is marked deleted, so that a process ending in
  // between leaves a value of the attribute.
  const bool memo_current = obj_memo_begin_write(request, OBJ_MEMO_ATTRIBUTES);
  request->objfile->attr_position_pending = 0;  // the write places the key
  int rc = obj_write_attribute(request, name, request->value, kind, request->number_value,
                               attr_no);
  if (rc != OBJ_OK) return rc;
  int32_t written = -1;
  const bool located =
      rec_current_address(request->objfile->attr_file_no, &written, request->session) == 0;
  if (found) {
    rc = obj_delete_replaced_attribute(request);
    if (rc != OBJ_OK) return rc;
  }
  // The new record is now the newest live one of the name.
  if (located)
    obj_memo_end_write(request, OBJ_MEMO_ATTRIBUTES, memo_current,
                       obj_memo_attribute_key(obj_record_id(request->object_rec), name, name_len),
                       written);
  return OBJ_OK;
}

// Copies the value of the attribute in attribute_rec into the request's out-fields.
void load_value(obj_request* request) {
  const uint8_t* rec = request->attribute_rec;
  const char kind = attr_record_kind(rec);
  if (attr_kind_has_text(kind)) {
    const int32_t len = attr_record_value_len(rec);
    std::memcpy(request->value, attr_record_value(rec), static_cast<size_t>(len));
    request->value[len] = '\0';
  } else {
    request->number_value = attr_record_number(rec);
  }
  request->value_type = kind;
}

// The objects an inherited read has entered so far, by id.
struct inherit_search {
  int32_t* visited;
  int32_t count;
  bool exhausted;  // the bound was reached: the search ends
};

// True when id was entered before; otherwise notes it (false), or ends the search when the
// bound is reached (true).
bool seen_before(inherit_search* search, int32_t id) {
  for (int32_t i = 0; i < search->count; ++i)
    if (search->visited[i] == id) return true;
  if (search->count == OBJ_INHERIT_MAX_OBJECTS) {
    search->exhausted = true;
    return true;
  }
  search->visited[search->count++] = id;
  return false;
}

// Looks for the attribute along the type list of the object in object_rec, depth-first. 0 with
// the value loaded, or OBJ_R_NO_ATTRIBUTE.
int read_inherited(obj_request* request, inherit_search* search, const char* attribute) {
  int32_t handle = 0;
  char* types = static_cast<char*>(qe_falloc(OBJ_TEXT_BYTES, &handle));
  if (types == nullptr) return OBJ_R_NO_ATTRIBUTE;
  const char* type_text = obj_record_type(request->object_rec);
  std::memcpy(types, type_text, std::strlen(type_text) + 1);

  int result = OBJ_R_NO_ATTRIBUTE;
  char name[OBJ_NAME_BYTES];
  const char* element = types;
  while (element != nullptr && *element != '\0' && !search->exhausted) {
    char* next = nullptr;
    const int len = list_get_first_element_length(element, &next, OBJ_LIST_SEPARATOR);
    const char* at = element;
    element = next;
    if (len > OBJ_NAME_MAX) continue;  // cannot name an object
    std::memcpy(name, at, static_cast<size_t>(len));
    name[len] = '\0';
    if (obj_find_object(request, name) != OBJ_OK) continue;
    if (seen_before(search, obj_record_id(request->object_rec))) continue;
    if (obj_find_attribute(request, attribute) == OBJ_OK) {
      load_value(request);
      result = OBJ_OK;
      break;
    }
    if (read_inherited(request, search, attribute) == OBJ_OK) {
      result = OBJ_OK;
      break;
    }
  }
  qe_ffree(handle);
  return result;
}

}  // namespace

int obj_op_add_value(obj_request* request) { return store_value(request, true); }

int obj_op_set_value(obj_request* request) { return store_value(request, false); }

int obj_op_empty_value(obj_request* request) {
  if (!names_fit(request)) return OBJ_R_TOO_LONG;
  if (obj_find_object(request, request->object_name) != OBJ_OK) return OBJ_R_NO_OBJECT;
  if (obj_is_type_name(request->attribute_name))
    return obj_rewrite_object(request, OBJ_REWRITE_CLEAR, "");
  if (obj_find_attribute(request, request->attribute_name) != OBJ_OK) return OBJ_R_NO_ATTRIBUTE;
  const uint16_t attr_no = attr_record_attr_no(request->attribute_rec);
  int rc = obj_write_attribute(request, request->attribute_name, "", OBJ_KIND_TEXT, 0.0, attr_no);
  if (rc != OBJ_OK) return rc;
  return obj_delete_replaced_attribute(request);
}

int obj_op_read_value(obj_request* request) {
  if (!names_fit(request)) return OBJ_R_TOO_LONG;
  if (obj_find_object_record(request, request->object_name) != OBJ_OK) return OBJ_R_NO_OBJECT;
  const char* attribute = request->attribute_name;
  if (obj_is_type_name(attribute)) {
    const char* type = obj_record_type(request->object_rec);
    std::memcpy(request->value, type, std::strlen(type) + 1);
    request->value_type = list_is(request->value) ? OBJ_KIND_LIST : OBJ_KIND_TEXT;
    return request->value[0] == '\0' ? OBJ_R_NO_ATTRIBUTE : OBJ_OK;
  }
  if (obj_find_attribute_record(request, attribute) == OBJ_OK) {
    load_value(request);
    return OBJ_OK;
  }
  if (request->inherit_mode != OBJ_INHERIT) return OBJ_R_NO_ATTRIBUTE;

  int32_t handle = 0;
  auto* visited = static_cast<int32_t*>(
      qe_falloc(OBJ_INHERIT_MAX_OBJECTS * static_cast<int32_t>(sizeof(int32_t)), &handle));
  if (visited == nullptr) return OBJ_R_NO_ATTRIBUTE;
  inherit_search search = {visited, 0, false};
  seen_before(&search, obj_record_id(request->object_rec));
  const int result = read_inherited(request, &search, attribute);
  qe_ffree(handle);
  return result;
}
