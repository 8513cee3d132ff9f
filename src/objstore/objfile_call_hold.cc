// Which operations run under a call hold, and the engine files it covers.
#include "objstore/objfile_call_hold.h"

#include "engine/data/rec_call_hold.h"
#include "engine/data/rec_session.h"
#include "objstore/obj_op_codes.h"

namespace {

// How many of the object file's two data files (object records first) an operation's hold
// covers: the operations on one object and its attributes, whose work is bounded by that
// object's size, hold both, or only the object records where they need no attribute; every
// other operation none. A file a held operation touches outside its hold is locked region by
// region as without one.
int held_files(int32_t op) {
  switch (op) {
    case OBJ_OP_CREATE_OBJECT:
    case OBJ_OP_TEST_OBJECT:
      return 1;
    case OBJ_OP_DELETE_OBJECT:
    case OBJ_OP_ADD_ATTRIBUTE:
    case OBJ_OP_DELETE_ATTRIBUTE:
    case OBJ_OP_ADD_VALUE:
    case OBJ_OP_EMPTY_VALUE:
    case OBJ_OP_READ_VALUE:
    case OBJ_OP_LIST_ATTRIBUTES:
    case OBJ_OP_FIRST_ATTRIBUTE:
    case OBJ_OP_NEXT_ATTRIBUTE:
    case OBJ_OP_SET_VALUE:
      return 2;
    default:
      return 0;
  }
}

}  // namespace

bool objfile_take_call_hold(obj_request* request) {
  const objfile_desc* f = request->objfile;
  const int count = held_files(request->op);
  if (f == nullptr || f->header_file == nullptr || count == 0) return false;
  const rec_session_state* s = rec_session_at(request->session);
  if (s == nullptr || s->locking != 'y') return false;
  // The object records' file first, then the attribute records' file: every hold takes them in
  // this order (each with its index file after it).
  const int files[] = {f->obj_file_no, f->attr_file_no};
  return rec_hold_files(files, count, request->session) == 1;
}

void objfile_release_call_hold(obj_request* request) {
  // A failed unlock leaves the region recorded, and the file's close releases it; the
  // operation's own result stands.
  rec_release_hold(request->session);
}
