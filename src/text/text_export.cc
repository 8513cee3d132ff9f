// The export writer: walking the objects (by the name key, or by a list of names), and for each
// object its head, its type list and its attributes in their stored order (the one written last
// first). Each piece is built in name_work and written to text_file. Records marked deleted are
// passed over, and so are records too damaged to be read into their work areas.
#include "text/text_export.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/data/rec_codes.h"
#include "frame/obj_progress.h"
#include "engine/index/rec_index_codes.h"
#include "objdb/rec_index.h"
#include "objstore/obj_codes.h"
#include "objstore/obj_lookup.h"
#include "objstore/obj_record_format.h"
#include "objstore/objfile_set.h"
#include "qelista.h"
#include "text/text_format.h"
#include "util32.h"

namespace {

constexpr int NAME_KEY = 0;  // the one key of ".d03"

int64_t objects_written = 0;  // by the export under way, for the progress report

void put(obj_request* request, const char* piece) { std::fputs(piece, request->text_file); }

// Writes the elements of the list string list (changed: it is consumed) with the separator
// between them; a text without newline is one element.
void put_elements(obj_request* request, char* list) {
  while (list[0] != '\0') {
    if (list_pop_first_n(list, request->name_work, OBJ_TEXT_BYTES) != QELISTA_DONE) return;
    put(request, request->name_work);
    if (list[0] != '\0') put(request, TEXT_ELEMENT_SEPARATOR);
  }
}

// Writes number into out (TEXT_NUMBER_BYTES): with six decimals when that text reads back to the
// same double, else in the shortest text that does. Both read back in any locale: "%f" is given
// a point as its decimal mark, and std::to_chars never consults the locale. A value that no
// number text gives back (an infinity, a NaN) keeps its "%f" text.
void format_number(double number, char* out, size_t size) {
  std::snprintf(out, size, TEXT_NUMBER_FORMAT, number);
  for (char* c = out; *c != '\0'; ++c)
    if (*c == ',') *c = '.';
  double back = 0.0;
  if (convert_todouble(out, &back) == UTIL32_OK && std::memcmp(&back, &number, sizeof back) == 0)
    return;
  if (!std::isfinite(number)) return;
  std::to_chars_result r = std::to_chars(out, out + size - 1, number);
  *r.ptr = '\0';
}

// Writes the attribute held in attribute_rec.
void put_attribute(obj_request* request) {
  const uint8_t* rec = request->attribute_rec;
  const int name_len = attr_record_name_len(rec);
  std::snprintf(request->name_work, OBJ_TEXT_BYTES, "%s%.*s%s", TEXT_ATTRIBUTE_INDENT, name_len,
                attr_record_name(rec), TEXT_ATTRIBUTE_COLON);
  put(request, request->name_work);
  if (attr_kind_has_text(attr_record_kind(rec))) {
    char value[OBJ_TEXT_BYTES];
    const int value_len = attr_record_value_len(rec);
    std::memcpy(value, attr_record_value(rec), static_cast<size_t>(value_len));
    value[value_len] = '\0';
    put_elements(request, value);
  } else {
    char number[TEXT_NUMBER_BYTES];
    format_number(attr_record_number(rec), number, sizeof number);
    put(request, number);
  }
}

// Writes the object held in object_rec with its type list and its live attributes: 0, or
// OBJ_R_WALK.
int put_object(obj_request* request) {
  obj_progress_report("export", ++objects_written, 0);
  std::snprintf(request->name_work, OBJ_TEXT_BYTES, "%s%s", TEXT_OBJECT_HEAD,
                obj_record_name(request->object_rec));
  put(request, request->name_work);
  const char* type = obj_record_type(request->object_rec);
  if (type[0] != '\0') {
    put(request, TEXT_TYPE_HEAD);
    char list[OBJ_RECORD_TYPE_BYTES];
    std::memcpy(list, type, std::strlen(type) + 1);
    put_elements(request, list);
  }
  int deleted = 0;
  for (obj_walk_step step = obj_walk_first_attribute(request, &deleted);;
       step = obj_walk_next_attribute(request, &deleted)) {
    if (step == OBJ_WALK_END) return OBJ_OK;
    if (step == OBJ_WALK_FAILED) return OBJ_R_WALK;
    if (step == OBJ_WALK_RECORD && !deleted) put_attribute(request);
  }
}

// One step of the walk over the name key into the cleared object work area.
int read_object_entry(obj_request* request, bool first, int* deleted) {
  const objfile_desc* f = request->objfile;
  std::memset(request->object_rec, 0, OBJ_OBJECT_REC_BYTES);
  const int rc = first ? rec_read_first_key_n(f->obj_file_no, f->obj_index_no, NAME_KEY,
                                              request->object_rec, OBJ_OBJECT_REC_BYTES, deleted,
                                              request->session)
                       : rec_read_next_key_n(f->obj_file_no, f->obj_index_no, NAME_KEY,
                                             request->object_rec, OBJ_OBJECT_REC_BYTES, deleted,
                                             request->session);
  request->engine_result = rc;
  return rc;
}

// Every live object in the key order of the names: 0, or OBJ_R_WALK.
int put_all_objects(obj_request* request) {
  int deleted = 0;
  int rc = read_object_entry(request, true, &deleted);
  if (rc == REC_E_KEY_NO_RECORDS || rc == REC_E_NO_POSITION) return OBJ_OK;  // no object
  for (;;) {
    if (rc == REC_E_NO_NEXT_KEY) return OBJ_OK;
    if (rc == 0) {
      if (!deleted && obj_record_is_sound(request->object_rec) &&
          put_object(request) != OBJ_OK)
        return OBJ_R_WALK;
    } else if (rc != REC_E_RECORD_TOO_LONG) {
      return OBJ_R_WALK;
    }
    rc = read_object_entry(request, false, &deleted);
  }
}

// The objects named in attribute_name, in the order of the list, which is consumed: 0,
// OBJ_R_NO_OBJECT (a name that is no object), or OBJ_R_WALK.
int put_listed_objects(obj_request* request) {
  char name[OBJ_NAME_BYTES];
  while (request->attribute_name[0] != '\0') {
    if (list_pop_first_n(request->attribute_name, name, sizeof name) != QELISTA_DONE)
      return OBJ_R_NO_OBJECT;  // longer than any object name
    if (obj_find_object(request, name) != OBJ_OK) return OBJ_R_NO_OBJECT;
    if (put_object(request) != OBJ_OK) return OBJ_R_WALK;
  }
  return OBJ_OK;
}

}  // namespace

int obj_op_export(obj_request* request) {
  int rc = objfile_set_open(request);
  if (rc != OBJ_OK) return rc;
  std::memcpy(request->work_path, request->objfile->text_path, sizeof request->work_path);
  request->work_path[sizeof request->work_path - 1] = '\0';
  request->text_file = std::fopen(request->work_path, "w");
  if (request->text_file == nullptr) {
    objfile_set_close_rebuild(request);
    return OBJ_R_OUTPUT_CREATE;
  }
  request->name_work = static_cast<char*>(qe_falloc(OBJ_TEXT_BYTES, &request->name_work_handle));
  if (request->name_work == nullptr) {
    rc = OBJ_R_OUTPUT_CREATE;
  } else {
    request->name_work[0] = '\0';
    objects_written = 0;
    rc = request->attribute_name[0] == '\0' ? put_all_objects(request)
                                            : put_listed_objects(request);
    qe_ffree(request->name_work_handle);
  }
  request->name_work = nullptr;
  request->name_work_handle = 0;
  if (rc != OBJ_OK) {
    std::fclose(request->text_file);
    request->text_file = nullptr;
    objfile_set_close_rebuild(request);
    std::remove(request->work_path);
    return rc;
  }
  rc = objfile_set_close_rebuild(request);
  const bool write_failed = std::fflush(request->text_file) != 0 || std::ferror(request->text_file);
  const bool close_failed = std::fclose(request->text_file) != 0;
  request->text_file = nullptr;
  if (rc != OBJ_OK) return rc;
  if (write_failed || close_failed) {
    std::remove(request->work_path);
    return OBJ_R_TEXT_CLOSE;
  }
  return OBJ_OK;
}
