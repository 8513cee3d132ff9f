// Object ids: the free-id stack in ".d05" and the descriptor's two counters.
#include "objstore/obj_ids.h"

#include "objstore/obj_codes.h"
#include "objstore/objfile_header_format.h"

int32_t obj_next_id(obj_request* request) {
  objfile_desc* f = request->objfile;
  int32_t id = 0;
  if (f->free_id_count > 0) {
    int32_t stacked = 0;
    if (objfile_read_free_id(f->header_file, f->free_id_count, &stacked) == 0 && stacked >= 1 &&
        stacked <= f->last_id)
      id = stacked;
    f->free_id_count -= 1;
  }
  if (id == 0) id = ++f->last_id;
  if (f->change_state != OBJFILE_REWRITTEN) f->change_state = OBJFILE_IDS_ISSUED;
  return id;
}

int obj_free_id(obj_request* request, int32_t id) {
  objfile_desc* f = request->objfile;
  if (objfile_write_free_id(f->header_file, f->free_id_count + 1, id) != 0)
    return OBJ_R_HEADER_WRITE;
  f->free_id_count += 1;
  return OBJ_OK;
}
