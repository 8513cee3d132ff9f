// Copying the five files of an object file as one set (backup, copy onto another object file):
// every file is first copied whole under its work name (its target + ".copy"), created anew
// (never through a file or a symbolic link already there) and flushed to disk; only when all
// five are complete are they renamed over their targets. A copy that fails part way removes its
// work files and leaves every target as it was. The copy goes through the engine's file layer.
#pragma once

#include "objstore/objfile_desc.h"
#include "objstore/objfile_names.h"


// The five target paths of a copy, index 1-5 (index 0 unused).
struct objfile_copy_targets {
  char paths[OBJFILE_PART_COUNT + 1][OBJFILE_PATH_BYTES];
};

// Copies ".d01"-".d05" of name to targets. 0, or OBJ_R_FILE_D01 to OBJ_R_FILE_D05 for the first
// part whose copy could not be made (nothing of the targets changed), OBJ_R_TOO_LONG for a path
// too long, -1 when a rename failed
// after all five copies were made (the targets before it were replaced). *error (may be null)
// gets the system's error number of the failing step.
int objfile_copy_set(const char* name, const objfile_copy_targets* targets, int* error);

// Copies the file at from to a new file at to (which must not exist), whole, and flushes it:
// 0, or the system's error number (ENOSPC for a write that came up short).
int objfile_copy_one(const char* from, const char* to);
