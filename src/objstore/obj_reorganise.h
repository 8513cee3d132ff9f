// Op 28, the reorganisation of an object file: its data files are compacted and their index
// files built anew on copies beside the object file, and the results replace the object file's
// files only when that worked; otherwise the live records are copied into new data files in key
// order and those, with their new index files, take the place of the old ones. ".d05" stays
// byte for byte as it was, and no work file (".b01"-".b05", ".n01", ".n02") is left behind.
#pragma once

#include "objstore/obj_request.h"

// Op 28 on the descriptor's name, which no descriptor holds open: the caller closes an open
// object file first (op 23), so that its newer header and engine state reach the files before
// they are reorganised and no later close writes stale state over the result; while op 28 runs
// it holds the writer lock on ".d05". 0, or the object half's code (OBJ_R_CONVERT_OBJECTS or an
// OBJ_R_REBUILD_OPEN/CLOSE/INDEX code), else the attribute half's (OBJ_R_CONVERT_ATTRIBUTES or an
// OBJ_R_REBUILD_* code); OBJ_R_FILE_D05 (".d05" missing or unreadable, a version other than
// OBJFILE_VERSION, or another process writes the object file; nothing is touched then);
// OBJ_R_TOO_LONG (a path too long). A half whose rebuild and fallback both fail leaves its two
// files of the object file as they were.
int obj_op_reorganise(obj_request* request);
