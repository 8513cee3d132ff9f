// The exports of the text import and export: `_qe_ld_50` (op 15), `_qe_ld_53` (op 16) and
// `_qe_ld_51` (op 17). Each closes every open object file first, so that no descriptor of the
// table still holds a header image that a later close would write over the result; the object
// file the call concerns is closed with compaction, the others as op 24 closes them. Then the
// call checks the files it needs, fills the scratch descriptor and runs its operation there. An
// export of an object file another process writes is refused (OBJ_R_BUSY) unless region locking
// is on.
#include <cstring>

#include "api/ld_args.h"
#include "api/ld_source_state.h"
#include "frame/obj_dispatch.h"
#include "frame/obj_request_block.h"
#include "frame/objfile_table.h"
#include "objdb/objdb.h"
#include "objstore/obj_codes.h"
#include "objstore/objfile_set.h"
#include "util32.h"

namespace {


// The request block with every object file closed, or null before library start.
obj_request* close_everything(const char* objfile) {
  obj_request* request = obj_request_block();
  if (request == nullptr) return nullptr;
  objfile_close(objfile, OBJ_OP_CLOSE_REBUILD);
  objfile_close_all(OBJ_OP_CLOSE);
  return request;
}

// True when the five files of objfile exist; else result the OBJ_R_FILE_D0n code of the first
// missing part n.
bool parts_exist(obj_request* request, const char* objfile) {
  for (int part = 1; part <= OBJFILE_PART_COUNT; ++part) {
    char path[OBJFILE_PATH_BYTES];
    if (objfile_part_path(objfile, part, path) != 0) {
      request->result = OBJ_R_TOO_LONG;
      return false;
    }
    if (!ffile_exists(path)) {
      request->result = OBJ_R_FILE_D01 + part - 1;
      return false;
    }
  }
  return true;
}

// Fills the scratch descriptor with the object file and the text and runs op on it: 1 when the
// result is 0. A name or path that does not fit its field gives result 14.
int run_on_scratch(obj_request* request, const char* objfile, const char* text_file, int32_t op) {
  if (std::strlen(objfile) > static_cast<size_t>(OBJFILE_NAME_MAX_CHARS) ||
      std::strlen(text_file) >= sizeof objfile_scratch.text_path) {
    request->result = OBJ_R_TOO_LONG;
    return 0;
  }
  std::memset(&objfile_scratch, 0, sizeof objfile_scratch);
  std::memcpy(objfile_scratch.name, objfile, std::strlen(objfile) + 1);
  std::memcpy(objfile_scratch.text_path, text_file, std::strlen(text_file) + 1);
  request->objfile = &objfile_scratch;
  request->op = op;
  obj_dispatch(request);
  return request->result == OBJ_OK ? 1 : 0;
}

int import_text(const char* objfile, const char* text_file, int32_t op) {
  if (objfile == nullptr) objfile = "";
  obj_request* request = close_everything(objfile);
  if (request == nullptr || !ffile_exists(text_file)) return 0;
  if (op == OBJ_OP_IMPORT_EXISTING && !parts_exist(request, objfile)) return 0;
  return run_on_scratch(request, objfile, text_file, op);
}

}  // namespace

int _qe_ld_50(const char* objfile, const char* text_file) {
  return import_text(objfile, text_file, OBJ_OP_IMPORT_NEW);
}

int _qe_ld_53(const char* objfile, const char* text_file) {
  return import_text(objfile, text_file, OBJ_OP_IMPORT_EXISTING);
}

int _qe_ld_51(const char* objfile, const char* text_file, const char* names) {
  if (objfile == nullptr) objfile = "";
  if (text_file == nullptr) text_file = "";
  obj_request* request = close_everything(objfile);
  if (request == nullptr || !parts_exist(request, objfile)) return 0;
  // Without region locking the files of an object file another process writes are not whole
  // while it writes: no export is made from them.
  if (!ld_locking_on(request) && ld_held_elsewhere(objfile)) {
    request->result = OBJ_R_BUSY;
    return 0;
  }
  if (!ld_set_text(request->attribute_name, sizeof request->attribute_name, names)) {
    request->result = OBJ_R_TOO_LONG;
    return 0;
  }
  return run_on_scratch(request, objfile, text_file, OBJ_OP_EXPORT);
}
