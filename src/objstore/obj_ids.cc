// Object ids: the free-id stack in ".d05" and the descriptor's two counters.
//
// Every change of the counters is written to the ".d05" header at once, in an order that keeps
// the file safe when the process ends at any moment: an id is counted as handed out (last_id, or
// the stack's shorter count) before the caller writes a record with it, and a freed id is
// written to its stack entry before the count that makes it valid. An id is thus never handed
// out twice; at worst one is never used again.
#include "objstore/obj_ids.h"

#include "objstore/obj_codes.h"
#include "objstore/objfile_header_format.h"

namespace {

int save_counters(objfile_desc* f) {
  if (f->counters_held) return 0;
  if (objfile_write_header(f->header_file, {OBJFILE_VERSION, f->last_id, f->free_id_count}) == 0)
    return 0;
  f->write_failed = 1;
  return -1;
}

}  // namespace

int32_t obj_next_id(obj_request* request) {
  objfile_desc* f = request->objfile;
  const int32_t kept_last_id = f->last_id;
  const int32_t kept_free_count = f->free_id_count;
  int32_t id = 0;
  if (f->free_id_count > 0) {
    int32_t stacked = 0;
    if (objfile_read_free_id(f->header_file, f->free_id_count, &stacked) == 0 && stacked >= 1 &&
        stacked <= f->last_id)
      id = stacked;
    f->free_id_count -= 1;
  }
  if (id == 0) id = ++f->last_id;
  if (save_counters(f) != 0) {
    f->last_id = kept_last_id;
    f->free_id_count = kept_free_count;
    return 0;
  }
  if (f->change_state != OBJFILE_REWRITTEN) f->change_state = OBJFILE_IDS_ISSUED;
  return id;
}

int obj_save_held_counters(objfile_desc* f) {
  if (!f->counters_held) return 0;
  f->counters_held = 0;
  const int rc = save_counters(f);
  f->counters_held = 1;
  return rc == 0 ? OBJ_OK : OBJ_R_HEADER_WRITE;
}

int obj_free_id(obj_request* request, int32_t id) {
  objfile_desc* f = request->objfile;
  if (objfile_write_free_id(f->header_file, f->free_id_count + 1, id) != 0) {
    f->write_failed = 1;
    return OBJ_R_HEADER_WRITE;
  }
  f->free_id_count += 1;
  if (save_counters(f) != 0) {
    f->free_id_count -= 1;
    return OBJ_R_HEADER_WRITE;
  }
  return OBJ_OK;
}
