// Repair of an object file whose writer ended without closing it.
//
// Besides the writer mark, a data file longer than the record area its header counts tells of
// such a writer, and leads to the same repair.
//
// An object file open for writing carries the writer mark, an empty file at the base path +
// ".open", from its open (or create) until a close that wrote everything. With the engine's
// write pattern (header counts written at close) a writer that ends early leaves records that
// the data file headers do not count, a record or key insertion cut short, or a record written
// anew beside the one it replaces. The next open that finds the mark, while no other writer
// holds the object file, repairs it before opening it: both data files are recounted (a last
// record cut short is cut off), of two live versions of an object or attribute the newer is
// kept, attributes whose object is gone are marked deleted, both index files are built anew
// (under work names, put in place by rename) and the free-id stack is cleared of ids in use.
// Every step can be done again, so a repair that is itself cut short is finished by the next
// open; the mark goes only when the repair is complete.
#pragma once

#include "objstore/obj_request.h"

// Creates the writer mark of name: 0, or -1 when it cannot be made.
int objfile_mark_writer(const char* name);

// Removes the writer mark of name.
void objfile_unmark_writer(const char* name);

// 1 when name needs the repair: it carries the writer mark, or a data file holds records past
// the record area its header counts (a writer ended without closing, and the files were copied
// without the mark). Else 0.
int objfile_needs_repair(const char* name);

// Before an open (writing 1 for writing, 0 read-only): finishes or rolls back a replace left
// half done, and repairs the object file when the writer mark is there. Both need the writer
// lock on ".d05": when another writer holds it, a read-only open goes on without them and an open
// for writing fails with OBJ_R_FILE_D05. 0, or OBJ_R_FILE_D01 / OBJ_R_FILE_D02 when a data file
// cannot be repaired, OBJ_R_FILE_D03 / OBJ_R_FILE_D04 when an index file cannot be built,
// OBJ_R_FILE_D05 for ".d05" (a replace that cannot be finished, or a header that cannot be
// written).
int objfile_recover(obj_request* request, const char* name, int writing);
