// The two imports of object text: op 15 into a new object file, op 16 into an existing one.
// Both work on the object file named by the descriptor's `name` and on the text named by its
// `text_path`; they open and close the object file themselves. The text is first copied into a
// work file (text base + ".p0") with its comments blanked and read from there; a line that
// stops the import is described in the error report (text base + ".obe"), which a good import
// deletes. The text base is the text's path cut at its last "." when that dot lies in the file
// name, else the whole path.
#pragma once

#include "objstore/obj_request.h"

// Op 15: creates the object file and reads the text into it. 0; 14 a path does not fit; 26 the
// text or the work file cannot be opened (or the work areas not allocated); 33 the report not
// created; the create's codes; the reader's codes (the object file keeps what was read before
// the bad line; the report stays); the codes of the close with rebuild; 30 closing the work file
// failed.
int obj_op_import_new(obj_request* request);

// Op 16: adds the text's objects to the existing object file. Once it is open, its five files
// are copied to base + ".__tmp1" ... ".__tmp5" with the snapshot mark (objfile_replace.h); every
// failure after that renames them back, so that a failed import leaves the object file byte for
// byte as it was, and so does the next open after a process that ended during the import. Codes
// as op 15, besides the open's codes instead of the create's, OBJ_R_FILE_D05 when another
// writer holds the object file, and OBJ_R_FILE_D01 to OBJ_R_FILE_D05 when the copy of ".d01"
// ... ".d05" cannot be made (nothing is read then).
int obj_op_import_existing(obj_request* request);

// Writes the records an import into a new object file holds so far (both data files, objects
// first), then the held ".d05" counters, and keeps holding: 0, or OBJ_R_OBJECT_CREATE /
// OBJ_R_ATTRIBUTE_WRITE as a failed record write of ".d01" / ".d02" gives, or
// OBJ_R_HEADER_WRITE for the counters. 0 at once when nothing is held.
int obj_write_held_records(obj_request* request);

// The ".d04" key of an import into a new object file once the object file counts as rewritten:
// the close with rebuild (or, after a kill or a failed write, the repair at the next open) then
// builds it anew from ".d02", so the attribute records written meanwhile need no key entries.
// obj_drop_owner_key closes the ".d04" index file while the records are held (locking and the
// flush option off): 1 when it was closed, 0 when it stays. obj_build_owner_key builds it again
// over the records of ".d02" (for a lookup by owner, which the reader makes only for an object
// whose attribute names it cannot keep) and keeps it open as the object file's owner key: 0, or
// OBJ_R_TOO_LONG (the path) / OBJ_R_ATTRIBUTE_WRITE (the build failed, its code in
// engine_result).
int obj_drop_owner_key(obj_request* request);
int obj_build_owner_key(obj_request* request);

// Whether the records of the object file's data files are held in memory during the import into
// a new object file (locking and the flush option off): only then are object records written
// late and the owner key dropped (text_reader.h, obj_drop_owner_key).
bool obj_import_holds_records(obj_request* request);
