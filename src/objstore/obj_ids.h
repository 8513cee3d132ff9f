// Object ids: handing out a new id and giving back the id of a deleted object.
//
// Ids of deleted objects wait on the free-id stack in ".d05" and are handed out again last in,
// first out; when the stack is empty the next id is the highest handed out so far plus one. The
// ids and the two counters are written to ".d05" at once, so that a process that ends without
// its close leaves no id that could be handed out a second time. The one exception is an import
// into a new object file, which holds the counters with its records (objfile_desc.h).
#pragma once

#include <cstdint>

#include "objstore/obj_request.h"

// A new object id for the request's object file: the top of the free-id stack, else last_id + 1.
// An entry of the stack that cannot be read, or that holds no id ever handed out (not between 1
// and last_id), is dropped and last_id + 1 is handed out instead. Marks the object file as
// having handed out ids (OBJFILE_IDS_ISSUED) unless records were deleted or rewritten already.
// 0 when the counters cannot be written to ".d05" (nothing is handed out then).
int32_t obj_next_id(obj_request* request);

// With the counters held (objfile_desc::counters_held), writes them to ".d05" now: 0, or
// OBJ_R_HEADER_WRITE when they cannot be written. Without a hold there is nothing to write: 0.
int obj_save_held_counters(objfile_desc* f);

// Pushes id onto the free-id stack: 0, or OBJ_R_HEADER_WRITE when ".d05" cannot be positioned or
// written (the count is then unchanged). The entry is written before the count that makes it valid.
int obj_free_id(obj_request* request, int32_t id);
