// Op 28 from the op table: the close of an open object file before its reorganisation
// (obj_reorganise_entry.h).
#include "frame/obj_reorganise_entry.h"

#include <cstring>

#include "frame/obj_dispatch.h"
#include "frame/objfile_table.h"
#include "objdb/rec_data.h"
#include "objstore/obj_codes.h"
#include "objstore/obj_reorganise.h"
#include "objstore/objfile_names.h"

namespace {

// Closes the object file name when the table holds it open, with the request pointed back at
// desc and the write mode of op 28 afterwards: 0, or the close's code. When desc is itself a
// slot of the table, the close frees it, and op 28 goes on on the scratch descriptor.
int close_if_open(obj_request* request, const char* name) {
  objfile_desc* desc = request->objfile;
  if (objfile_find(name) < 0) return OBJ_OK;
  if (desc >= objfile_table && desc < objfile_table + OBJFILE_SLOTS) {
    std::memset(&objfile_scratch, 0, sizeof objfile_scratch);
    std::memcpy(objfile_scratch.name, name, std::strlen(name) + 1);
    desc = &objfile_scratch;
  }
  const int32_t op = request->op;
  const int closed = objfile_close(name, OBJ_OP_CLOSE_REBUILD);
  const int32_t code = request->result;
  request->objfile = desc;
  request->op = op;
  desc->write_mode = 1;
  rec_set_write_opens(1);
  request->engine_result = 0;
  return closed ? OBJ_OK : code;
}

}  // namespace

int obj_op_reorganise_entry(obj_request* request) {
  char name[OBJFILE_NAME_BYTES];
  std::memcpy(name, request->objfile->name, sizeof name);
  name[sizeof name - 1] = '\0';
  // A name too long for the object file's paths is refused by the reorganisation itself, before
  // anything is closed; every work file's suffix is as long as a part's.
  char path[OBJFILE_PATH_BYTES];
  if (objfile_name(path, sizeof path, name, OBJFILE_NAME_PART, 1) == 0) {
    const int result = close_if_open(request, name);
    if (result != OBJ_OK) return result;
  }
  return obj_op_reorganise(request);
}
