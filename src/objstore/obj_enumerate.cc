// Attribute names of an object (ops 9, 10, 11), names of all objects (op 12), the bounded result
// list at list_out and the walk over ".d01" in physical order. Attribute records are read with
// the attribute walk of the lookups, so damaged records are passed over as the lookups pass
// them; object records are read through the capacity forms of the engine's reads into the
// cleared work area and checked before their name is used.
#include "objstore/obj_enumerate.h"

#include <cstring>

#include "engine/data/rec_codes.h"
#include "engine/data/rec_record_io.h"
#include "engine/index/rec_index_codes.h"
#include "objdb/rec_data.h"
#include "objstore/obj_codes.h"
#include "objstore/obj_lookup.h"
#include "objstore/obj_record_format.h"

namespace {

// Copies the name of the sound attribute record in attribute_rec into name (6144 bytes).
void copy_attribute_name(const obj_request* request, char* name) {
  const uint8_t* rec = request->attribute_rec;
  const size_t len = attr_record_name_len(rec);
  std::memcpy(name, attr_record_name(rec), len);
  name[len] = '\0';
}

// Goes on along the ".d04" key from the step just taken until a live record of the object is
// in attribute_rec: 0 with its name in attribute_name, or OBJ_R_NO_ATTRIBUTE.
int settle_on_live_attribute(obj_request* request, obj_walk_step step, int deleted) {
  while (step == OBJ_WALK_RECORD || step == OBJ_WALK_DAMAGED) {
    if (step == OBJ_WALK_RECORD && !deleted) {
      copy_attribute_name(request, request->attribute_name);
      return OBJ_OK;
    }
    step = obj_walk_next_attribute(request, &deleted);
  }
  return OBJ_R_NO_ATTRIBUTE;
}

// The first steps of ops 10 and 11: empty attribute_name and find the object.
int begin_attribute_walk(obj_request* request) {
  request->attribute_name[0] = '\0';
  if (!obj_field_ends(request->object_name, OBJ_NAME_BYTES)) return OBJ_R_TOO_LONG;
  return obj_find_object(request, request->object_name) == OBJ_OK ? OBJ_OK : OBJ_R_NO_OBJECT;
}

}  // namespace

int obj_list_out_begin(obj_request* request, obj_list_end* end) {
  end->length = 0;
  if (request->list_out == nullptr || request->list_out_size < 1) return OBJ_R_TOO_LONG;
  request->list_out[0] = '\0';
  return OBJ_OK;
}

int obj_list_out_add(obj_request* request, obj_list_end* end, const char* name) {
  char* list = request->list_out;
  const size_t old_length = end->length;
  const size_t length = std::strlen(name);
  const size_t separator = old_length > 0 && list[old_length - 1] != '\n' ? 1 : 0;
  const size_t terminator = length == 0 ? 1 : 0;  // keeps an empty last element
  const size_t new_length = old_length + separator + length + terminator;
  if (new_length + 1 > static_cast<size_t>(request->list_out_size)) {
    list[0] = '\0';
    end->length = 0;
    return OBJ_R_TOO_LONG;
  }
  if (separator) list[old_length] = '\n';
  std::memcpy(list + old_length + separator, name, length);
  if (terminator) list[new_length - 1] = '\n';
  list[new_length] = '\0';
  end->length = new_length;
  return OBJ_OK;
}

void obj_record_walk_begin(obj_record_walk* walk, int file_no, uint8_t* area, int32_t capacity) {
  walk->file_no = file_no;
  walk->area = area;
  walk->capacity = capacity;
  walk->dirty = capacity;  // whatever the area held before the walk
  walk->steps = 0;
}

int obj_record_walk_step(obj_request* request, obj_record_walk* walk, int* deleted) {
  std::memset(walk->area, 0, static_cast<size_t>(walk->dirty));
  const bool first = walk->steps == 0;
  walk->steps += 1;
  const int rc = first ? rec_read_first_n(walk->file_no, walk->area, walk->capacity, deleted,
                                          request->session)
                       : rec_read_next_n(walk->file_no, walk->area, walk->capacity, deleted,
                                         request->session);
  request->engine_result = rc;
  // The engine fills no more of the area than the body of the record it read; where it cannot
  // tell that length (locking on), or the read failed part way, the whole area is cleared next.
  int32_t length = 0;
  walk->dirty = rc == 0 && rec_current_length_known(walk->file_no, request->session, &length) &&
                        length >= 0 && length <= walk->capacity
                    ? length
                    : walk->capacity;
  return rc;
}

void obj_scan_begin(obj_request* request, obj_record_walk* walk) {
  obj_record_walk_begin(walk, request->objfile->obj_file_no, request->object_rec,
                        OBJ_OBJECT_REC_BYTES);
}

obj_scan_step obj_scan_object(obj_request* request, obj_record_walk* walk) {
  int deleted = 0;
  const int rc = obj_record_walk_step(request, walk, &deleted);
  if (obj_record_walk_ended(walk, rc)) return OBJ_SCAN_END;
  if (rc != 0) return OBJ_SCAN_FAILED;
  return !deleted && obj_record_is_sound(walk->area) ? OBJ_SCAN_LIVE : OBJ_SCAN_SKIPPED;
}

bool obj_lookup_broke(const obj_request* request) {
  switch (request->engine_result) {
    case 0:                      // the entries of the name or id ended
    case REC_E_KEY_NOT_FOUND:    // no entry with the name or id
    case REC_E_NO_NEXT_KEY:      // the key ended
    case REC_E_NO_POSITION:      // the key is empty
    case REC_E_KEY_NO_RECORDS:   // the data file is empty
    case REC_E_RECORD_TOO_LONG:  // a damaged record, passed over
      return false;
    default:
      return true;
  }
}

int obj_op_list_attributes(obj_request* request) {
  obj_list_end end;
  int rc = obj_list_out_begin(request, &end);
  if (rc != OBJ_OK) return rc;
  if (!obj_field_ends(request->object_name, OBJ_NAME_BYTES)) return OBJ_R_TOO_LONG;
  if (obj_find_object(request, request->object_name) != OBJ_OK) return OBJ_R_NO_OBJECT;
  char name[ATTR_RECORD_TEXT_BYTES];
  int deleted = 0;
  obj_walk_step step = obj_walk_first_attribute(request, &deleted);
  if (step == OBJ_WALK_FAILED) return OBJ_R_NO_ATTRIBUTE;  // as a key without the object's id
  for (; step == OBJ_WALK_RECORD || step == OBJ_WALK_DAMAGED;
       step = obj_walk_next_attribute(request, &deleted)) {
    if (step != OBJ_WALK_RECORD || deleted) continue;
    copy_attribute_name(request, name);
    rc = obj_list_out_add(request, &end, name);
    if (rc != OBJ_OK) return rc;
  }
  // A walk that breaks off on the way would give part of the names as if they were all.
  if (step == OBJ_WALK_FAILED) {
    request->list_out[0] = '\0';
    return OBJ_R_WALK;
  }
  return request->list_out[0] != '\0' ? OBJ_OK : OBJ_R_NO_ATTRIBUTE;
}

int obj_op_first_attribute(obj_request* request) {
  const int rc = begin_attribute_walk(request);
  if (rc != OBJ_OK) return rc;
  int deleted = 0;
  const obj_walk_step step = obj_walk_first_attribute(request, &deleted);
  return settle_on_live_attribute(request, step, deleted);
}

int obj_op_next_attribute(obj_request* request) {
  const int rc = begin_attribute_walk(request);
  if (rc != OBJ_OK) return rc;
  int deleted = 0;
  const obj_walk_step step = obj_walk_next_attribute(request, &deleted);
  return settle_on_live_attribute(request, step, deleted);
}

int obj_op_list_objects(obj_request* request) {
  obj_list_end end;
  int rc = obj_list_out_begin(request, &end);
  if (rc != OBJ_OK) return rc;
  obj_record_walk walk;
  obj_scan_begin(request, &walk);
  obj_scan_step step = obj_scan_object(request, &walk);
  for (; step == OBJ_SCAN_LIVE || step == OBJ_SCAN_SKIPPED; step = obj_scan_object(request, &walk)) {
    if (step != OBJ_SCAN_LIVE) continue;
    rc = obj_list_out_add(request, &end, obj_record_name(request->object_rec));
    if (rc != OBJ_OK) return rc;
  }
  if (step == OBJ_SCAN_FAILED) {
    request->list_out[0] = '\0';
    return OBJ_R_NO_OBJECT;
  }
  return request->list_out[0] != '\0' ? OBJ_OK : OBJ_R_NO_OBJECT;
}
