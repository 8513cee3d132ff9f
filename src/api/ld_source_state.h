// Before a call reads the files of an object file as a whole (check, backup, copy, delete,
// export, reorganisation): another process that holds it for writing makes the call refuse
// (OBJ_R_BUSY), since its files are not whole while it writes; an object file whose writer ended
// without closing it (the writer mark) is repaired first, as the next open for writing would.
#pragma once

#include "objstore/obj_request.h"

// 1 when another process holds the object file name for writing, else 0.
int ld_held_elsewhere(const char* name);

// True when the library's engine session runs with region locking on: readers then see a
// writer's committed state through the engine's locks.
bool ld_locking_on(const obj_request* request);

// Makes the files of name fit to be read whole: 0, OBJ_R_BUSY when another process writes it,
// OBJ_R_WRONG_KEY when its records do not decode with the scrambling key in use, or the repair's
// code (OBJ_R_FILE_D01 to OBJ_R_FILE_D05). *repaired (may be null) is set to 1 when a repair
// ran.
int ld_settle_source(obj_request* request, const char* name, int* repaired);
