// The table of operation codes 1-28: which function carries each one and how it stands to the
// object file's write mode. Operations of the object store and of the text import and export
// register here as they are built; a code whose entry has no function is answered like an
// unknown code.
#include "frame/obj_dispatch.h"
#include "frame/obj_reorganise_entry.h"
#include "objstore/obj_attribute_ops.h"
#include "objstore/obj_conditions.h"
#include "objstore/obj_enumerate.h"
#include "objstore/obj_object_ops.h"
#include "objstore/obj_type_closure.h"
#include "objstore/objfile_set.h"
#include "text/text_ops.h"

namespace {

const obj_op_entry op_table[OBJ_OP_LAST + 1] = {
    /* 0 unused */ {nullptr, OBJ_OP_ANY},
    /* 1 create an object */ {obj_op_create_object, OBJ_OP_NEEDS_WRITE},
    /* 2 delete an object */ {obj_op_delete_object, OBJ_OP_NEEDS_WRITE},
    /* 3 test an object */ {obj_op_test_object, OBJ_OP_ANY},
    /* 4 add an empty attribute */ {obj_op_add_attribute, OBJ_OP_NEEDS_WRITE},
    /* 5 delete an attribute */ {obj_op_delete_attribute, OBJ_OP_NEEDS_WRITE},
    /* 6 add a value */ {obj_op_add_value, OBJ_OP_NEEDS_WRITE},
    /* 7 empty a value */ {obj_op_empty_value, OBJ_OP_NEEDS_WRITE},
    /* 8 read a value */ {obj_op_read_value, OBJ_OP_ANY},
    /* 9 list attribute names */ {obj_op_list_attributes, OBJ_OP_ANY},
    /* 10 first attribute name */ {obj_op_first_attribute, OBJ_OP_ANY},
    /* 11 next attribute name */ {obj_op_next_attribute, OBJ_OP_ANY},
    /* 12 list object names */ {obj_op_list_objects, OBJ_OP_ANY},
    /* 13 listed objects meeting conditions */ {obj_op_select_listed, OBJ_OP_ANY},
    /* 14 all objects meeting conditions */ {obj_op_select_all, OBJ_OP_ANY},
    /* 15 import into a new object file */ {obj_op_import_new, OBJ_OP_SETS_WRITE},
    /* 16 import into an existing object file */ {obj_op_import_existing, OBJ_OP_SETS_WRITE},
    /* 17 export */ {obj_op_export, OBJ_OP_CLEARS_WRITE},
    /* 18 library start */ {obj_engine_start, OBJ_OP_ANY},
    /* 19 library start with locking */ {obj_engine_start_locking, OBJ_OP_ANY},
    /* 20 create an object file */ {objfile_set_create, OBJ_OP_SETS_WRITE},
    /* 21 open for writing */ {objfile_set_open, OBJ_OP_SETS_WRITE},
    /* 22 open read-only */ {objfile_set_open, OBJ_OP_CLEARS_WRITE},
    /* 23 close, compacting in write mode */ {objfile_set_close_changed, OBJ_OP_ANY},
    /* 24 close */ {objfile_set_close, OBJ_OP_ANY},
    /* 25 library end */ {obj_engine_stop, OBJ_OP_ANY},
    /* 26 set a value */ {obj_op_set_value, OBJ_OP_NEEDS_WRITE},
    /* 27 type closure */ {obj_op_type_closure, OBJ_OP_ANY},
    /* 28 reorganise */ {obj_op_reorganise_entry, OBJ_OP_SETS_WRITE},
};

}  // namespace

const obj_op_entry* obj_op_lookup(int32_t op) {
  if (op < OBJ_OP_FIRST || op > OBJ_OP_LAST) return nullptr;
  return &op_table[op];
}
