// The exports of library start and end and of the object-file table: start with or without
// region locking, end, create, open for writing or read-only, close with or without compaction,
// and the open test. Before library start every call but a start returns 0 (the end returns 1:
// there is nothing to end), and `_qe_ld_55` answers "not started".
#include "frame/obj_dispatch.h"
#include "frame/obj_request_block.h"
#include "frame/objfile_table.h"
#include "objdb/objdb.h"

int _qe_ld_3(void) { return obj_library_start(OBJ_OP_ENGINE_START); }
int _qe_ld_52(void) { return obj_library_start(OBJ_OP_ENGINE_START_LOCKING); }

int _qe_ld_4(void) {
  obj_library_end();
  return 1;
}

int _qe_ld_22(const char* objfile) { return objfile_open(objfile, OBJ_OP_CREATE_FILE); }
int _qe_ld_32(const char* objfile) { return objfile_open(objfile, OBJ_OP_OPEN_WRITE); }
int _qe_ld_31(const char* objfile) { return objfile_open(objfile, OBJ_OP_OPEN_READ); }
int _qe_ld_34(const char* objfile) { return objfile_close(objfile, OBJ_OP_CLOSE_REBUILD); }
int _qe_ld_33(const char* objfile) { return objfile_close(objfile, OBJ_OP_CLOSE); }

int _qe_ld_57(const char* objfile) {
  if (obj_request_block() == nullptr) return 0;
  return objfile_find(objfile) >= 0 ? 1 : 0;
}
