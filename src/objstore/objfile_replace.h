// Putting new files of an object file in place so that a process ending at any moment leaves
// either the old or the new object file whole, and the next open finishes or rolls back what
// was left half done.
//
// Work set: an operation that makes new files for an object file (the close with rebuild, the
// repair after a writer that ended without closing, the reorganisation) builds each of them
// under its work name, the base path + ".work.d01" ... ".work.d05", beside the object file.
// Once every new file is complete, the commit creates the ready mark (base + ".work.ready"),
// renames each work file over its file and removes the mark. An open that finds the mark
// renames the work files still there (roll forward); one that finds work files without the mark
// deletes them (roll back: the old files were never touched).
//
// Snapshot: an import into an existing object file changes the five files in place after
// copying them to base + ".__tmp1" ... ".__tmp5" and creating the snapshot mark base +
// ".__tmp0". A failed import renames the copies back over the files; a successful one removes
// the mark, then the copies. An open that finds the mark rolls the import back the same way; one
// that finds copies without the mark deletes them.
//
// Rename replaces a file in one step, within one directory; only process death is covered
// (durability against power loss stays the flush option's). Leftovers are removed with unlink,
// so a directory in the way of a work name is never taken away.
#pragma once

#include "objstore/objfile_desc.h"

// Room for a base path (at most OBJFILE_NAME_MAX_CHARS) and the longest suffix here.
constexpr int OBJFILE_WORK_PATH_BYTES = OBJFILE_PATH_BYTES + 16;

// The work name of part (1-5) of the object file name into path (OBJFILE_WORK_PATH_BYTES): 0,
// or -1 when the name is too long.
int objfile_work_path(const char* name, int part, char* path);

// Deletes every work file and the ready mark of name.
void objfile_work_discard(const char* name);

// Puts every work file of name that exists in place of its file: 0, or -1 when a rename fails
// (the ready mark then stays, so the next open finishes the replace).
int objfile_work_commit(const char* name);

// Puts the data file at data_from (part data_part, 1 or 2) and the index file at index_from in
// place of the pair of name as one step: both are renamed to their work names and committed.
// 0; -1 when the pair could not go over (nothing changed then, unless the commit was cut short:
// the next open finishes it).
int objfile_replace_pair(const char* name, int data_part, const char* data_from,
                         const char* index_from);

// Copies the five files of name to their snapshot copies, then creates the snapshot mark: 0,
// or OBJ_R_FILE_D01 to OBJ_R_FILE_D05 for the first file whose copy could not be made (the copies
// made are deleted again), OBJ_R_TOO_LONG when a path is too long, OBJ_R_HEADER_WRITE when the
// mark cannot be made.
int objfile_snapshot_take(const char* name);

// Renames each snapshot copy back over its file, then removes the mark: 0, or -1 when a rename
// fails (the mark stays, so the next open finishes the roll back).
int objfile_snapshot_restore(const char* name);

// Keeps the changed files: removes the snapshot mark, then the copies.
void objfile_snapshot_drop(const char* name);

// At open: finishes or rolls back a snapshot and a work set that a process left behind. 0, or
// -1 when a rename fails.
int objfile_replace_finish(const char* name);
