// Op 28 as the op table runs it: the object file is taken out of the table of open object files
// first, then reorganised on its files on disk (obj_reorganise.h).
#pragma once

#include "objstore/obj_request.h"

// Closes the descriptor's object file with op 23 when the table holds it open, so that its
// newer header and engine state reach the files before they are reorganised and no later close
// writes stale state over the result; then runs obj_op_reorganise. When the descriptor is
// itself a slot of the table, the close frees it and op 28 goes on on the scratch descriptor
// (the request points there afterwards). The code of a failed close is returned and nothing is
// reorganised; otherwise obj_op_reorganise's code.
int obj_op_reorganise_entry(obj_request* request);
