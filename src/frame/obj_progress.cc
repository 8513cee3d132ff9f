// The export that sets the host's progress function (objdb_progress.h); the object layer keeps
// it and reports through it (obj_progress.h).
#include "objdb/objdb_progress.h"
#include "objstore/obj_progress.h"

void objdb_set_progress(objdb_progress_fn progress, void* context) {
  obj_progress_set(progress, context);
}
