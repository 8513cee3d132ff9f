// The call hold of an object file: with region locking on, a point operation (one object and
// its attributes) takes whole-file locks over the four engine files of its object file before
// it runs and releases them when it ends, so that the engine's region locks inside it cost no
// system call and what it reads under them can be reused within the operation. Operations that
// walk the whole object file (lists, scans, import, export) and those that open, close or
// rebuild files run without one, with the per-region locks only, so that a long operation does
// not keep other processes out for its whole run.
#pragma once

#include "objstore/obj_request.h"

// Takes the hold for request->op on request->objfile when the operation is a point operation,
// locking is on and the object file is open; true when a hold is in force that
// objfile_release_call_hold must end.
bool objfile_take_call_hold(obj_request* request);
// Ends the hold objfile_take_call_hold took.
void objfile_release_call_hold(obj_request* request);
