// The dispatcher: runs the one operation that a request's `op` names on the request's object
// file and stores the operation's result code in `result`.
#pragma once

#include "objstore/obj_request.h"

constexpr int32_t OBJ_OP_FIRST = 1;
constexpr int32_t OBJ_OP_LAST = 28;

// The operation codes.
enum obj_op_code : int32_t {
  OBJ_OP_CREATE_OBJECT = 1,
  OBJ_OP_DELETE_OBJECT = 2,
  OBJ_OP_TEST_OBJECT = 3,
  OBJ_OP_ADD_ATTRIBUTE = 4,
  OBJ_OP_DELETE_ATTRIBUTE = 5,
  OBJ_OP_ADD_VALUE = 6,
  OBJ_OP_EMPTY_VALUE = 7,
  OBJ_OP_READ_VALUE = 8,
  OBJ_OP_LIST_ATTRIBUTES = 9,
  OBJ_OP_FIRST_ATTRIBUTE = 10,
  OBJ_OP_NEXT_ATTRIBUTE = 11,
  OBJ_OP_LIST_OBJECTS = 12,
  OBJ_OP_SELECT_LISTED = 13,
  OBJ_OP_SELECT_ALL = 14,
  OBJ_OP_IMPORT_NEW = 15,
  OBJ_OP_IMPORT_EXISTING = 16,
  OBJ_OP_EXPORT = 17,
  OBJ_OP_ENGINE_START = 18,
  OBJ_OP_ENGINE_START_LOCKING = 19,
  OBJ_OP_CREATE_FILE = 20,
  OBJ_OP_OPEN_WRITE = 21,
  OBJ_OP_OPEN_READ = 22,
  OBJ_OP_CLOSE_REBUILD = 23,
  OBJ_OP_CLOSE = 24,
  OBJ_OP_ENGINE_STOP = 25,
  OBJ_OP_SET_VALUE = 26,
  OBJ_OP_TYPE_CLOSURE = 27,
  OBJ_OP_REORGANISE = 28,
};

// An operation of the object store or of the text import and export: reads its inputs from the
// request, returns 0 or a positive result code.
typedef int (*obj_operation)(obj_request* request);

// How an operation stands to the object file's write mode.
enum obj_op_write_rule {
  OBJ_OP_ANY = 0,          // runs in either mode
  OBJ_OP_NEEDS_WRITE = 1,  // refused with 36 on a read-only object file
  OBJ_OP_SETS_WRITE = 2,   // switches the object file to write mode before it runs
  OBJ_OP_CLEARS_WRITE = 3, // switches the object file to read-only before it runs
};

struct obj_op_entry {
  obj_operation run;       // null while this build carries no such operation
  obj_op_write_rule write_rule;
};

// The entry of operation code op (1-28); null for a code outside that range.
const obj_op_entry* obj_op_lookup(int32_t op);

// Runs request->op. Every outcome lands in request->result.
void obj_dispatch(obj_request* request);

// The dispatch steps for one given table entry (null for an unknown code); obj_dispatch looks
// the entry up and calls this.
void obj_dispatch_entry(obj_request* request, const obj_op_entry* entry);
