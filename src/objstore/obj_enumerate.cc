// Attribute names of an object (ops 9, 10, 11), names of all objects (op 12), the bounded result
// list at list_out and the walk over ".d01" in physical order. Attribute records are read with
// the attribute walk of the lookups, so damaged records are passed over as the lookups pass
// them; object records are read through the capacity forms of the engine's reads into the
// cleared work area and checked before their name is used.
#include "objstore/obj_enumerate.h"

#include <cstring>

#include "engine/data/rec_codes.h"
#include "engine/index/rec_index_codes.h"
#include "objdb/rec_data.h"
#include "objstore/obj_codes.h"
#include "objstore/obj_lookup.h"
#include "objstore/obj_record_format.h"
#include "qelista.h"

namespace {

// One read of ".d01" in physical order into the cleared object work area.
obj_scan_step scan_object(obj_request* request, bool first) {
  const objfile_desc* f = request->objfile;
  uint8_t* area = request->object_rec;
  std::memset(area, 0, OBJ_OBJECT_REC_BYTES);
  int deleted = 0;
  const int rc = first ? rec_read_first_n(f->obj_file_no, area, OBJ_OBJECT_REC_BYTES, &deleted,
                                          request->session)
                       : rec_read_next_n(f->obj_file_no, area, OBJ_OBJECT_REC_BYTES, &deleted,
                                         request->session);
  request->engine_result = rc;
  if (rc == (first ? REC_E_NO_RECORDS : REC_E_NO_NEXT_RECORD)) return OBJ_SCAN_END;
  if (rc != 0) return OBJ_SCAN_FAILED;
  return !deleted && obj_record_is_sound(area) ? OBJ_SCAN_LIVE : OBJ_SCAN_SKIPPED;
}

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

int obj_list_out_begin(obj_request* request) {
  if (request->list_out == nullptr || request->list_out_size < 1) return OBJ_R_TOO_LONG;
  request->list_out[0] = '\0';
  return OBJ_OK;
}

int obj_list_out_add(obj_request* request, const char* name) {
  if (list_append_n(request->list_out, name, request->list_out_size)) return OBJ_OK;
  request->list_out[0] = '\0';
  return OBJ_R_TOO_LONG;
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

obj_scan_step obj_scan_first_object(obj_request* request) { return scan_object(request, true); }

obj_scan_step obj_scan_next_object(obj_request* request) { return scan_object(request, false); }

int obj_op_list_attributes(obj_request* request) {
  int rc = obj_list_out_begin(request);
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
    rc = obj_list_out_add(request, name);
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
  int rc = obj_list_out_begin(request);
  if (rc != OBJ_OK) return rc;
  obj_scan_step step = obj_scan_first_object(request);
  for (; step == OBJ_SCAN_LIVE || step == OBJ_SCAN_SKIPPED; step = obj_scan_next_object(request)) {
    if (step != OBJ_SCAN_LIVE) continue;
    rc = obj_list_out_add(request, obj_record_name(request->object_rec));
    if (rc != OBJ_OK) return rc;
  }
  if (step == OBJ_SCAN_FAILED) {
    request->list_out[0] = '\0';
    return OBJ_R_NO_OBJECT;
  }
  return request->list_out[0] != '\0' ? OBJ_OK : OBJ_R_NO_OBJECT;
}
