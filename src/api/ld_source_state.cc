// Settling an object file before it is read whole (ld_source_state.h).
#include "api/ld_source_state.h"

#include "engine/data/rec_session.h"
#include "objstore/obj_codes.h"
#include "objstore/objfile_key_probe.h"
#include "objstore/objfile_repair.h"
#include "objstore/objfile_set.h"

int ld_held_elsewhere(const char* name) {
  char header_path[OBJFILE_PATH_BYTES];
  if (objfile_part_path(name, 5, header_path) != 0) return 0;
  return objfile_writer_elsewhere(header_path);
}

bool ld_locking_on(const obj_request* request) {
  const rec_session_state* s = rec_session_at(request->session);
  return s != nullptr && s->locking == 'y';
}

int ld_settle_source(obj_request* request, const char* name, int* repaired) {
  if (repaired != nullptr) *repaired = 0;
  if (ld_held_elsewhere(name)) return OBJ_R_BUSY;
  const int key = objfile_key_probe(request, name);
  if (key != OBJ_OK) return key;
  if (!objfile_needs_repair(name)) return OBJ_OK;
  int result = objfile_recover(request, name, 1);
  if (result == OBJ_OK && repaired != nullptr) *repaired = 1;
  // A writer that took the object file in between turns the repair away with OBJ_R_FILE_D05.
  if (result != OBJ_OK && ld_held_elsewhere(name)) return OBJ_R_BUSY;
  return result;
}
