// Finding an object by name and an attribute by name. Both read through the capacity forms of
// the engine's keyed reads, so that a record longer than its work area is refused before it is
// read, and clear the work area before every read, so that a record shorter than its fields
// claim shows zeros where it ends and is recognised as damaged. A refused record leaves the key
// positioned on its entry, so a walk goes on past it.
#include "objstore/obj_lookup.h"

#include <cstring>

#include "engine/data/rec_codes.h"
#include "engine/index/rec_index_codes.h"
#include "objdb/rec_index.h"
#include "objstore/obj_codes.h"
#include "objstore/obj_record_format.h"

namespace {

constexpr int OBJ_KEY_NUMBER = 0;  // the one key of ".d03" and of ".d04"

// One read of a key into its work area, cleared first: the lookup of key (first) or the next
// entry. The engine result goes to engine_result.
int read_keyed(obj_request* request, int file, int index, const void* key, uint8_t* area,
               int32_t capacity, bool first, int* deleted) {
  std::memset(area, 0, static_cast<size_t>(capacity));
  int rc = first ? rec_read_key_n(file, index, OBJ_KEY_NUMBER, key, area, capacity, deleted,
                                  request->session)
                 : rec_read_next_key_n(file, index, OBJ_KEY_NUMBER, area, capacity, deleted,
                                       request->session);
  request->engine_result = rc;
  return rc;
}

int read_object(obj_request* request, const char* name_key, bool first, int* deleted) {
  const objfile_desc* f = request->objfile;
  return read_keyed(request, f->obj_file_no, f->obj_index_no, name_key, request->object_rec,
                    OBJ_OBJECT_REC_BYTES, first, deleted);
}

obj_walk_step walk_attribute(obj_request* request, bool first, int* deleted) {
  const objfile_desc* f = request->objfile;
  const int32_t owner = obj_record_id(request->object_rec);
  uint8_t owner_key[4];
  obj_field_put(owner_key, static_cast<uint32_t>(owner), 4);
  int rc = read_keyed(request, f->attr_file_no, f->attr_index_no, owner_key,
                      request->attribute_rec, OBJ_ATTRIBUTE_REC_BYTES, first, deleted);
  if (rc == REC_E_RECORD_TOO_LONG) return OBJ_WALK_DAMAGED;
  if (rc == (first ? REC_E_KEY_NOT_FOUND : REC_E_NO_NEXT_KEY)) return OBJ_WALK_END;
  if (rc != 0) return OBJ_WALK_FAILED;
  if (attr_record_object_id(request->attribute_rec) != owner) return OBJ_WALK_END;
  return attr_record_is_sound(request->attribute_rec) ? OBJ_WALK_RECORD : OBJ_WALK_DAMAGED;
}

char fold(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

obj_walk_step obj_walk_first_attribute(obj_request* request, int* deleted) {
  return walk_attribute(request, true, deleted);
}

obj_walk_step obj_walk_next_attribute(obj_request* request, int* deleted) {
  return walk_attribute(request, false, deleted);
}

bool obj_equal_folded(const char* a, const char* b, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (fold(a[i]) != fold(b[i])) return false;
  return true;
}

bool obj_is_type_name(const char* name) {
  return std::strlen(name) == 4 && obj_equal_folded(name, "type", 4);
}

bool obj_field_ends(const char* field, size_t size) {
  return std::memchr(field, 0, size) != nullptr;
}

int obj_find_object(obj_request* request, const char* name) {
  char name_key[OBJ_RECORD_NAME_BYTES] = {};
  const size_t name_len = strnlen(name, OBJ_NAME_MAX + 1);
  if (name_len > static_cast<size_t>(OBJ_NAME_MAX)) return OBJ_R_NO_OBJECT;
  std::memcpy(name_key, name, name_len);

  int deleted = 0;
  int rc = read_object(request, name_key, true, &deleted);
  if (rc != 0 && rc != REC_E_RECORD_TOO_LONG) return OBJ_R_NO_OBJECT;
  bool only_deleted = false;
  // Equal names lie side by side in the key, newest first; the first live one is the object.
  for (;;) {
    const uint8_t* rec = request->object_rec;
    if (rc == 0 && obj_record_is_sound(rec)) {
      if (std::strcmp(obj_record_name(rec), name_key) != 0) break;
      if (!deleted) return OBJ_OK;
      only_deleted = true;
    }
    rc = read_object(request, name_key, false, &deleted);
    if (rc != 0 && rc != REC_E_RECORD_TOO_LONG) break;
  }
  return only_deleted ? OBJ_FIND_ONLY_DELETED : OBJ_R_NO_OBJECT;
}

int obj_find_attribute(obj_request* request, const char* name) {
  const size_t name_len = std::strlen(name);
  int deleted = 0;
  for (obj_walk_step step = obj_walk_first_attribute(request, &deleted);
       step == OBJ_WALK_RECORD || step == OBJ_WALK_DAMAGED;
       step = obj_walk_next_attribute(request, &deleted)) {
    const uint8_t* rec = request->attribute_rec;
    if (step == OBJ_WALK_RECORD && !deleted && attr_record_name_len(rec) == name_len &&
        obj_equal_folded(attr_record_name(rec), name, name_len))
      return OBJ_OK;
  }
  return OBJ_R_NO_ATTRIBUTE;
}
