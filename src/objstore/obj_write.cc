// Writing and deleting object and attribute records for the operations of the object store.
//
// A record that is written anew (a rewritten object, an attribute given a new value) is written
// before its old record is marked deleted, so that a process that ends between the two steps
// leaves both versions rather than neither; the open after such an end keeps the newer one.
#include "objstore/obj_write.h"

#include <cstring>

#include "engine/index/rec_index_codes.h"
#include "objdb/rec_data.h"
#include "objdb/rec_dbf.h"
#include "objdb/rec_index.h"
#include "objdb/rec_record_ops.h"
#include "objstore/obj_codes.h"
#include "objstore/obj_lookup.h"
#include "objstore/obj_record_format.h"
#include "qelista.h"
#include "util32.h"

namespace {

constexpr int OBJ_KEY_NUMBER = 0;          // the one key of ".d03" and of ".d04"
constexpr int OBJ_WRITE_DUPLICATES = 'y';  // write at once, equal key values allowed
constexpr int OBJ_LIST_SEPARATOR = '\n';

constexpr int32_t SCRATCH_BYTES = 65536;  // any body a 16-bit length can describe

// The records read while looking for the one a write replaces. One buffer serves every call (the
// library runs one request at a time), so a rewrite neither allocates nor zeroes 64 KiB.
uint8_t replaced_scratch[SCRATCH_BYTES];

bool same_name(const uint8_t* rec, const uint8_t* scratch) {
  return std::strncmp(obj_record_name(scratch), obj_record_name(rec), OBJ_RECORD_NAME_BYTES) == 0;
}

// True when scratch is a live version of the record in rec that a new write replaces: the same
// object name, or the same owner and attribute name (without regard to letter case).
bool replaces(bool objects, const uint8_t* rec, const uint8_t* scratch) {
  if (objects) return same_name(rec, scratch);
  const uint16_t name_len = attr_record_name_len(rec);
  return attr_record_name_len(scratch) == name_len &&
         ATTR_RECORD_TEXT + int32_t{name_len} < SCRATCH_BYTES &&
         obj_equal_folded(attr_record_name(scratch), attr_record_name(rec), name_len);
}

// True while scratch still has the key value of rec: the name, or the owning object's id.
bool same_key(bool objects, const uint8_t* rec, const uint8_t* scratch) {
  if (objects) return same_name(rec, scratch);
  return attr_record_object_id(scratch) == attr_record_object_id(rec);
}

// The key stands on the entry of the record just written from rec. Equal key values are ordered
// newest first, so the live record it replaces is the first one after it that replaces() names;
// that one is marked deleted. 0, or a negative engine code (also when none is found).
int delete_replaced(obj_request* request, bool objects, const uint8_t* rec) {
  const objfile_desc* f = request->objfile;
  const int file = objects ? f->obj_file_no : f->attr_file_no;
  const int index = objects ? f->obj_index_no : f->attr_index_no;
  uint8_t* scratch = replaced_scratch;
  int rc = 0;
  for (;;) {
    int deleted = 0;
    std::memset(scratch, 0, OBJ_RECORD_TYPE + 1);
    rc = rec_read_next_key_n(file, index, OBJ_KEY_NUMBER, scratch, SCRATCH_BYTES, &deleted,
                             request->session);
    if (rc < 0) break;
    if (!same_key(objects, rec, scratch)) {
      rc = REC_E_KEY_NOT_FOUND;
      break;
    }
    if (deleted) continue;
    if (!replaces(objects, rec, scratch)) continue;
    rc = rec_delete_record(file, index, OBJ_KEY_NUMBER, request->session);
    break;
  }
  return rc;
}

// Records in the data file as its header image counts them, or -1.
int32_t counted_records(int file, int session) {
  int32_t records = 0, deleted = 0, record_length = 0, current = 0, fields = 0;
  if (rec_file_info(file, &records, &deleted, &record_length, &current, &fields, session) < 0)
    return -1;
  return records;
}

// Writes a new record and its key entry. When the record reached the data file but its entry
// did not, the record is marked deleted again, so that the repair that follows a failed write
// (which indexes every live record anew) does not bring back what the call reported as not
// done. 0, or the engine code of the write.
int write_new_record(obj_request* request, int file, uint8_t* rec, int32_t length) {
  const int32_t before = counted_records(file, request->session);
  int rc = rec_write_record(file, rec, length, OBJ_WRITE_DUPLICATES, request->session);
  request->engine_result = rc;
  if (rc == 0) return 0;
  const int32_t after = counted_records(file, request->session);
  if (before >= 0 && after > before) rec_delete_by_number(file, after, request->session);
  return rc;
}

}  // namespace

bool obj_type_text_fits(const char* text) {
  const char* at = text;
  while (at != nullptr && *at != '\0') {
    char* next = nullptr;
    if (list_get_first_element_length(at, &next, OBJ_LIST_SEPARATOR) > OBJ_NAME_MAX) return false;
    at = next;
  }
  return true;
}

int obj_write_object(obj_request* request) {
  uint8_t* rec = request->object_rec;
  return write_new_record(request, request->objfile->obj_file_no, rec, obj_record_length(rec));
}

int obj_write_attribute(obj_request* request, const char* name, const char* value, char kind,
                        double number, uint16_t attr_no) {
  const size_t value_len = attr_kind_has_text(kind) ? std::strlen(value) : 0;
  if (std::strlen(name) + value_len > static_cast<size_t>(ATTR_TEXT_MAX)) return OBJ_R_TOO_LONG;
  uint8_t* rec = request->attribute_rec;
  attr_record_build(rec, obj_record_id(request->object_rec), attr_no, kind, name, value, number);
  int rc = write_new_record(request, request->objfile->attr_file_no, rec, attr_record_length(rec));
  return rc == 0 ? OBJ_OK : OBJ_R_ATTRIBUTE_WRITE;
}

int obj_delete_current_attribute(obj_request* request) {
  const objfile_desc* f = request->objfile;
  int rc = rec_delete_record(f->attr_file_no, f->attr_index_no, OBJ_KEY_NUMBER, request->session);
  request->engine_result = rc;
  return rc == 0 ? OBJ_OK : OBJ_R_ATTRIBUTE_WRITE;
}

int obj_delete_current_object(obj_request* request) {
  const objfile_desc* f = request->objfile;
  int rc = rec_delete_record(f->obj_file_no, f->obj_index_no, OBJ_KEY_NUMBER, request->session);
  request->engine_result = rc;
  return rc == 0 ? OBJ_OK : OBJ_R_OBJECT_WRITE;
}

int obj_rewrite_object(obj_request* request, obj_rewrite_mode mode, const char* text) {
  char* type = obj_record_type(request->object_rec);
  const size_t old_length = std::strlen(type);
  // The new type text is checked (and an appended one formed in place, which only extends the
  // old text) before anything is deleted, so that one that does not fit changes nothing.
  if (mode != OBJ_REWRITE_CLEAR) {
    if (!obj_type_text_fits(text)) return OBJ_R_TOO_LONG;
    if (mode == OBJ_REWRITE_APPEND && !list_append_n(type, text, OBJ_RECORD_TYPE_BYTES))
      return OBJ_R_TOO_LONG;
    if (mode == OBJ_REWRITE_REPLACE && std::strlen(text) > static_cast<size_t>(OBJ_TYPE_MAX))
      return OBJ_R_TOO_LONG;
  }
  // The new record goes in before the old one is marked deleted (see the top of this file).
  if (mode == OBJ_REWRITE_REPLACE) std::memmove(type, text, std::strlen(text) + 1);
  if (mode == OBJ_REWRITE_CLEAR) type[0] = '\0';
  if (obj_write_object(request) != 0) {
    if (mode == OBJ_REWRITE_APPEND) type[old_length] = '\0';  // the stored object stays as it was
    return OBJ_R_OBJECT_WRITE;
  }
  const int rc = delete_replaced(request, true, request->object_rec);
  if (rc < 0) {
    request->engine_result = rc;
    return OBJ_R_OBJECT_WRITE;
  }
  if (mode != OBJ_REWRITE_CLEAR) request->objfile->change_state = OBJFILE_REWRITTEN;
  return OBJ_OK;
}

int obj_delete_replaced_attribute(obj_request* request) {
  const int rc = delete_replaced(request, false, request->attribute_rec);
  if (rc < 0) {
    request->engine_result = rc;
    return OBJ_R_ATTRIBUTE_WRITE;
  }
  request->objfile->change_state = OBJFILE_REWRITTEN;
  return OBJ_OK;
}
