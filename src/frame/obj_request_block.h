// The library's single request block: created zeroed at library start, released at library end.
#pragma once

#include "objstore/obj_request.h"

// The block, or null while the library is not started.
obj_request* obj_request_block();

// Creates the zeroed block; 1 on success, 0 when memory is short or a block already exists.
int obj_request_block_create();

// Releases the block; nothing happens when none exists.
void obj_request_block_release();
