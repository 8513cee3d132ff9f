// Object operations: create, delete and test an object; add and delete an attribute by name.
#include "objstore/obj_object_ops.h"

#include <cstring>

#include "engine/data/rec_record_change.h"
#include "objstore/obj_codes.h"
#include "objstore/obj_ids.h"
#include "objstore/obj_lookup.h"
#include "objstore/obj_lookup_memo.h"
#include "objstore/obj_record_format.h"
#include "objstore/obj_write.h"

namespace {

bool object_name_fits(const obj_request* request) {
  return obj_field_ends(request->object_name, OBJ_NAME_BYTES);
}

bool names_fit(const obj_request* request) {
  return object_name_fits(request) && obj_field_ends(request->attribute_name, OBJ_TEXT_BYTES);
}

// Deletes every attribute record of the object in object_rec. Records already deleted are
// deleted again, which the engine refuses; such failures are of no account. True when the walk
// met every record of the object (none damaged, no failing read) and every live one of them is
// marked deleted: only then may the object's id be handed out again, as a live attribute left
// behind would belong to the next object with that id.
// *failed is set when a live attribute could not be marked deleted.
bool delete_all_attributes(obj_request* request, bool* failed) {
  int deleted = 0;
  obj_walk_step step = obj_walk_first_attribute(request, &deleted);
  bool complete = true;
  *failed = false;
  while (step == OBJ_WALK_RECORD || step == OBJ_WALK_DAMAGED) {
    if (step != OBJ_WALK_RECORD) {
      complete = false;
    } else if (!deleted && obj_delete_current_attribute(request) != OBJ_OK) {
      complete = false;
      *failed = true;
    }
    step = obj_walk_next_attribute(request, &deleted);
  }
  return complete && step == OBJ_WALK_END;
}

}  // namespace

int obj_form_new_object(obj_request* request) {
  const char* type = request->attribute_name;
  if (!names_fit(request) || !obj_type_text_fits(type)) return OBJ_R_TOO_LONG;
  if (obj_find_object(request, request->object_name) == OBJ_OK) return OBJ_R_OBJECT_EXISTS;
  const int32_t id = obj_next_id(request);
  if (id == 0) return OBJ_R_OBJECT_CREATE;
  uint8_t* rec = request->object_rec;
  obj_record_set_id(rec, id);
  obj_record_set_attr_count(rec, 0);
  obj_record_set_name(rec, request->object_name);
  std::memcpy(obj_record_type(rec), type, std::strlen(type) + 1);
  return OBJ_OK;
}

int obj_op_create_object(obj_request* request) {
  const int rc = obj_form_new_object(request);
  if (rc != OBJ_OK) return rc;
  const bool memo_current = obj_memo_begin_write(request, OBJ_MEMO_OBJECTS);
  if (obj_write_object(request) != 0) return OBJ_R_OBJECT_CREATE;
  int32_t written = -1;
  const objfile_desc* f = request->objfile;
  if (rec_current_address(f->obj_file_no, &written, request->session) == 0)
    obj_memo_end_write(request, OBJ_MEMO_OBJECTS, memo_current,
                       obj_memo_object_key(obj_record_name(request->object_rec),
                                           OBJ_RECORD_NAME_BYTES),
                       written);
  return OBJ_OK;
}

int obj_op_delete_object(obj_request* request) {
  if (!object_name_fits(request)) return OBJ_R_TOO_LONG;
  if (obj_find_object(request, request->object_name) != OBJ_OK) return OBJ_R_NO_OBJECT;
  if (obj_delete_current_object(request) != OBJ_OK) return OBJ_R_OBJECT_WRITE;
  const int32_t id = obj_record_id(request->object_rec);
  bool failed = false;
  const bool complete = delete_all_attributes(request, &failed);
  request->objfile->change_state = OBJFILE_REWRITTEN;
  if (failed) return OBJ_R_ATTRIBUTE_WRITE;  // the id stays out of use with what is left
  return complete ? obj_free_id(request, id) : OBJ_OK;
}

int obj_op_test_object(obj_request* request) {
  if (!object_name_fits(request)) return OBJ_R_TOO_LONG;
  return obj_find_object(request, request->object_name) == OBJ_OK ? OBJ_OK : OBJ_R_NO_OBJECT;
}

int obj_op_add_attribute(obj_request* request) {
  if (!names_fit(request)) return OBJ_R_TOO_LONG;
  if (obj_find_object(request, request->object_name) != OBJ_OK) return OBJ_R_NO_OBJECT;
  if (obj_is_type_name(request->attribute_name)) return OBJ_OK;
  if (obj_find_attribute(request, request->attribute_name) == OBJ_OK)
    return OBJ_R_ATTRIBUTE_EXISTS;
  return obj_write_attribute(request, request->attribute_name, "", OBJ_KIND_TEXT, 0.0,
                             obj_record_attr_count(request->object_rec));
}

int obj_op_delete_attribute(obj_request* request) {
  if (!names_fit(request)) return OBJ_R_TOO_LONG;
  if (obj_find_object(request, request->object_name) != OBJ_OK) return OBJ_R_NO_OBJECT;
  if (obj_is_type_name(request->attribute_name)) return OBJ_OK;
  if (obj_find_attribute(request, request->attribute_name) != OBJ_OK) return OBJ_R_NO_ATTRIBUTE;
  if (obj_delete_current_attribute(request) != OBJ_OK) return OBJ_R_ATTRIBUTE_WRITE;
  request->objfile->change_state = OBJFILE_REWRITTEN;
  return OBJ_OK;
}
