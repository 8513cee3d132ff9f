// The dispatcher. It clears the engine result, sets the engine's write-opens setting from the
// write mode of the object file being served, refuses unknown operation codes (OBJ_R_BAD_OP)
// and write operations on a read-only object file (OBJ_R_READ_ONLY) before anything is touched,
// applies the write mode that opening operations imply, and runs the operation.
#include "frame/obj_dispatch.h"

#include "objdb/rec_data.h"
#include "objstore/obj_attribute_ops.h"
#include "objstore/obj_codes.h"
#include "objstore/obj_lookup.h"
#include "objstore/obj_lookup_memo.h"
#include "objstore/obj_object_ops.h"
#include "objstore/objfile_call_hold.h"

void obj_dispatch(obj_request* request) {
  if (request == nullptr) return;
  obj_dispatch_entry(request, obj_op_lookup(request->op));
}

void obj_dispatch_entry(obj_request* request, const obj_op_entry* entry) {
  if (request == nullptr) return;
  request->engine_result = 0;
  objfile_desc* objfile = request->objfile;
  if (objfile == nullptr) {
    // Every caller points the request at a descriptor first; without one nothing can run.
    request->result = OBJ_R_BAD_OP;
    return;
  }
  rec_set_write_opens(objfile->write_mode);

  if (entry == nullptr) {
    request->result = OBJ_R_BAD_OP;
    return;
  }
  switch (entry->write_rule) {
    case OBJ_OP_NEEDS_WRITE:
      if (objfile->write_mode == 0) {
        request->result = OBJ_R_READ_ONLY;
        return;
      }
      break;
    case OBJ_OP_SETS_WRITE:
      objfile->write_mode = 1;
      rec_set_write_opens(1);
      break;
    case OBJ_OP_CLEARS_WRITE:
      objfile->write_mode = 0;
      rec_set_write_opens(0);
      break;
    case OBJ_OP_ANY:
      break;
  }
  // A value read through the lookup memo left the attribute key where it was; any other
  // operation finds it where the key lookup would have put it.
  if (entry->run != obj_op_read_value) obj_settle_attribute_position(request);
  const bool held = entry->run != nullptr && objfile_take_call_hold(request);
  request->result = entry->run != nullptr ? entry->run(request) : OBJ_R_BAD_OP;
  if (held) objfile_release_call_hold(request);
  // Only these operations keep the lookup memo current; after any other one (opening, closing,
  // deleting, reorganising...) it starts again from nothing.
  const obj_operation run = entry->run;
  if (run != obj_op_read_value && run != obj_op_set_value && run != obj_op_add_value &&
      run != obj_op_create_object)
    obj_memo_forget_all();
}
