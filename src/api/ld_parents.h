// Lookups through parent object files. An object file can name parent object files in the
// parent registry; when a lookup fails in the object file the caller named, it is tried again in
// each registered parent in turn, in the order registered, and the first try that succeeds ends
// it. Only the parents of the named object file are tried, never the parents of a parent.
//
// found_objfile names the object file of the successful try after a search (or of the last try
// made); the list loaders and the object copy read it after the object test `_qe_ld_27`.
#pragma once

#include <cstdint>

#include "objstore/obj_request.h"

constexpr int LD_FOUND_OBJFILE_BYTES = OBJ_PATH_BYTES;  // found_objfile, terminator included
constexpr int LD_PARENT_WORK_BYTES = 2560;  // a registered parents list, terminator included

// The object file of the last try of the last search over parents.
extern char found_objfile[LD_FOUND_OBJFILE_BYTES];

// Starts a search on objfile (a null name is the empty one): sets found_objfile to it and
// returns the request block. Null when the library is not started, or when the name does not
// fit found_objfile (result OBJ_R_TOO_LONG, found_objfile empty). objfile may be found_objfile
// itself.
obj_request* ld_search_begin(const char* objfile);

// Copies the parents registered for objfile into the walk of parent_work: true when there are
// any. Call it before the first ld_parents_next; objfile is not read again afterwards, so it may
// be found_objfile itself. A registered list that does not fit parent_work (only possible when
// the registry was filled around `_qe_ld_40`) is not walked: false with result OBJ_R_TOO_LONG.
bool ld_parents_start(const char* objfile);

// True while parents of the walk are left to be tried.
bool ld_parents_left();

// Takes the next parent of the walk into found_objfile: false when none is left. A parent name
// that does not fit found_objfile (only possible when the registry was filled around
// `_qe_ld_40`) ends the walk with result OBJ_R_TOO_LONG.
bool ld_parents_next();
