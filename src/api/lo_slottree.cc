// The slot-tree loader and unloader: the attributes of one object into a new slot tree, name to
// value text, and back, replacing the object. Neither shows a message. The loader reads the
// object file the caller named (an object found only in a parent gives an empty tree) and keeps
// numbers as the empty text; the unloader stores each pair as lo_store_value says and ignores
// the outcome of each store.
#include <cstdint>

#include "api/ld_args.h"
#include "api/lo_unload.h"
#include "frame/obj_request_block.h"
#include "objdb/objdb.h"
#include "objstore/obj_codes.h"
#include "qelista.h"

namespace {

// Adds the pairs of object's attributes in objfile to tree: false when a step fails.
bool add_attributes(int32_t tree, const char* objfile, const char* object) {
  const obj_request* request = obj_request_block();
  char name[OBJ_TEXT_BYTES];
  _qe_ld_46(objfile, object);
  int32_t result = _qe_ld_55();
  if (result == OBJ_R_NO_OBJECT) return true;
  // The value read between two steps of the walk finds its attribute through the same key as
  // the walk and leaves the key on it, so the next step goes on from the attribute just read.
  while (result != OBJ_R_NO_ATTRIBUTE) {
    if (result != OBJ_OK) return false;
    ld_set_text(name, sizeof name, request->attribute_name);
    _qe_ld_42(objfile, object, name);  // with the inherit mode the last call left
    result = _qe_ld_55();
    if (result == OBJ_OK) {
      if (!slottree_add_value(tree, name, request->value, 0)) return false;
    } else if (result != OBJ_R_NO_ATTRIBUTE) {
      return false;
    }
    _qe_ld_47(objfile, object);
    result = _qe_ld_55();
  }
  return true;
}

// The object a tree is unloaded into, copied for the walk's callback.
struct unload_target {
  char objfile[OBJ_PATH_BYTES];
  char object[OBJ_NAME_BYTES];
};

void store_pair(const CPairNode* pair, void* context) {
  const unload_target* target = static_cast<const unload_target*>(context);
  lo_store_value(target->objfile, target->object, pair->Info(), pair->Value());
}

}  // namespace

int32_t lo_tree_load(const char* objfile, const char* object) {
  if (objfile == nullptr || object == nullptr || _qe_ld_27(objfile, object) != 1) return 0;
  int32_t tree = slottree_create();
  if (tree == 0) return 0;
  if (!add_attributes(tree, objfile, object)) {
    slottree_delete(tree);
    return 0;
  }
  return tree;
}

int lo_tree_unload(const char* objfile, const char* object, int32_t tree) {
  // Checked before the object is deleted: a handle that names no tree, or names that do not fit,
  // leave the object as it was.
  unload_target target;
  if (objfile == nullptr || object == nullptr || slottree_length(tree) < 0 ||
      !ld_set_text(target.objfile, sizeof target.objfile, objfile) ||
      !ld_set_text(target.object, sizeof target.object, object)) {
    return 0;
  }
  if (!lo_recreate_object(objfile, object)) return 0;
  slottree_for_each(tree, store_pair, &target);
  return 1;
}
