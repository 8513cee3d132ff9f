// The dispatcher: runs the one operation that a request's `op` names on the request's object
// file and stores the operation's result code in `result`.
#pragma once

#include "objstore/obj_op_codes.h"
#include "objstore/obj_request.h"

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
