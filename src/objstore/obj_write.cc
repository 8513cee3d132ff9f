// Writing and deleting object and attribute records for the operations of the object store.
#include "objstore/obj_write.h"

#include <cstring>

#include "objdb/rec_data.h"
#include "objstore/obj_codes.h"
#include "objstore/obj_record_format.h"
#include "qelista.h"

namespace {

constexpr int OBJ_KEY_NUMBER = 0;          // the one key of ".d03" and of ".d04"
constexpr int OBJ_WRITE_DUPLICATES = 'y';  // write at once, equal key values allowed
constexpr int OBJ_LIST_SEPARATOR = '\n';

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
  int rc = rec_write_record(request->objfile->obj_file_no, rec, obj_record_length(rec),
                            OBJ_WRITE_DUPLICATES, request->session);
  request->engine_result = rc;
  return rc;
}

int obj_write_attribute(obj_request* request, const char* name, const char* value, char kind,
                        double number, uint16_t attr_no) {
  const size_t value_len = attr_kind_has_text(kind) ? std::strlen(value) : 0;
  if (std::strlen(name) + value_len > static_cast<size_t>(ATTR_TEXT_MAX)) return OBJ_R_TOO_LONG;
  uint8_t* rec = request->attribute_rec;
  attr_record_build(rec, obj_record_id(request->object_rec), attr_no, kind, name, value, number);
  int rc = rec_write_record(request->objfile->attr_file_no, rec, attr_record_length(rec),
                            OBJ_WRITE_DUPLICATES, request->session);
  request->engine_result = rc;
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
  if (obj_delete_current_object(request) != OBJ_OK) {
    type[old_length] = '\0';  // the work area keeps the stored object
    return OBJ_R_OBJECT_WRITE;
  }
  if (mode == OBJ_REWRITE_REPLACE) std::memmove(type, text, std::strlen(text) + 1);
  if (mode == OBJ_REWRITE_CLEAR) type[0] = '\0';
  if (obj_write_object(request) != 0) return OBJ_R_OBJECT_WRITE;
  if (mode != OBJ_REWRITE_CLEAR) request->objfile->change_state = OBJFILE_REWRITTEN;
  return OBJ_OK;
}
