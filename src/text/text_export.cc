// The export writer: walking the objects (by the name key, or by a list of names), and for each
// object its head, its type list and its attributes in their stored order (the one written last
// first). All objects are taken in batches from the data files where that can be done
// (text_export_batches.h). The text is built in a large buffer and written in large writes
// (text_export_text.h). Records marked deleted are passed over, and so are records too damaged
// to be read into their work areas.
#include "text/text_export.h"

#include <cstdio>
#include <cstring>

#include "engine/data/rec_codes.h"
#include "engine/index/rec_index_codes.h"
#include "objdb/rec_index.h"
#include "objstore/obj_codes.h"
#include "objstore/obj_lookup.h"
#include "objstore/obj_record_format.h"
#include "objstore/objfile_set.h"
#include "qelista.h"
#include "text/text_export_batches.h"
#include "text/text_export_text.h"
#include "util32.h"

namespace {

constexpr int NAME_KEY = 0;  // the one key of ".d03"

// Writes the object held in object_rec with its type list and its live attributes, walking its
// ".d04" entries: 0, or 35.
int put_object(obj_request* request, text_out* out) {
  text_out_object(out, obj_record_name(request->object_rec),
                  obj_record_type(request->object_rec));
  int deleted = 0;
  for (obj_walk_step step = obj_walk_first_attribute(request, &deleted);;
       step = obj_walk_next_attribute(request, &deleted)) {
    if (step == OBJ_WALK_END) return OBJ_OK;
    if (step == OBJ_WALK_FAILED) return OBJ_R_WALK;
    if (step == OBJ_WALK_RECORD && !deleted) {
      const uint8_t* rec = request->attribute_rec;
      text_out_attribute(out, attr_record_name(rec), attr_record_name_len(rec),
                         attr_record_kind(rec), attr_record_value(rec),
                         static_cast<size_t>(attr_record_text_value_len(rec)),
                         attr_record_number(rec));
    }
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

// Every live object in the key order of the names, walking the keys: 0, or 35.
int put_all_objects_by_keys(obj_request* request, text_out* out) {
  int deleted = 0;
  int rc = read_object_entry(request, true, &deleted);
  if (rc == REC_E_KEY_NO_RECORDS || rc == REC_E_NO_POSITION) return OBJ_OK;  // no object
  for (;;) {
    if (rc == REC_E_NO_NEXT_KEY) return OBJ_OK;
    if (rc == 0) {
      if (!deleted && obj_record_is_sound(request->object_rec) &&
          put_object(request, out) != OBJ_OK)
        return OBJ_R_WALK;
    } else if (rc != REC_E_RECORD_TOO_LONG) {
      return OBJ_R_WALK;
    }
    rc = read_object_entry(request, false, &deleted);
  }
}

// Every live object in the key order of the names: in batches from the data files read in
// physical order where the export cache allows, else (or when the batches meet a record they
// cannot pass) by the keys. 0, 35, or 30 when the text of the batches cannot be dropped.
int put_all_objects(obj_request* request, text_out* out) {
  const int64_t cache_bytes = text_export_cache_bytes(request);
  if (cache_bytes > 0) {
    const int rc = text_export_in_batches(request, out, cache_bytes, put_object);
    if (rc != TEXT_EXPORT_USE_KEYS) return rc;
    if (!text_out_restart(out)) return OBJ_R_TEXT_CLOSE;
  }
  return put_all_objects_by_keys(request, out);
}

// The objects named in attribute_name, in the order of the list, which is consumed: 0, 1 (a
// name that is no object), or 35.
int put_listed_objects(obj_request* request, text_out* out) {
  char name[OBJ_NAME_BYTES];
  while (request->attribute_name[0] != '\0') {
    if (list_pop_first_n(request->attribute_name, name, sizeof name) != QELISTA_DONE)
      return OBJ_R_NO_OBJECT;  // longer than any object name
    if (obj_find_object(request, name) != OBJ_OK) return OBJ_R_NO_OBJECT;
    if (put_object(request, out) != OBJ_OK) return OBJ_R_WALK;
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
  text_out out;
  if (request->name_work == nullptr || !text_out_begin(&out, request->text_file)) {
    rc = OBJ_R_OUTPUT_CREATE;
  } else {
    request->name_work[0] = '\0';
    rc = request->attribute_name[0] == '\0' ? put_all_objects(request, &out)
                                            : put_listed_objects(request, &out);
    text_out_flush(&out);
  }
  text_out_end(&out);
  if (request->name_work != nullptr) qe_ffree(request->name_work_handle);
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
