// The object file set: starting and stopping the record engine for the library (ops 18, 19,
// 25), creating (op 20), opening (ops 21, 22) and closing (ops 23, 24) an object file, and the
// small helpers they share.
//
// An object file is a base path plus ".d01" / ".d02" (data files of object and attribute
// records), ".d03" / ".d04" (their index files) and ".d05" (header and free-id stack). An object
// file open for writing holds an exclusive lock on its ".d05" for as long as it is open, so that
// at most one process writes it at a time, with region locking on or off; read-only users take
// no such lock. A failing create or open closes again every engine file it opened.
#pragma once

#include <cstdint>
#include <cstdio>

#include "objstore/obj_request.h"
#include "objstore/objfile_names.h"

// ---- Operations (registered in the dispatcher's table) --------------------------------------

// Op 18: allocates the two work areas and opens the engine session. 0, or OBJ_R_ENGINE_START.
int obj_engine_start(obj_request* request);
// Op 19: op 18, then region locking on for the session. 0, or OBJ_R_ENGINE_START.
int obj_engine_start_locking(obj_request* request);
// Op 25: closes the session and frees the work areas. 0.
int obj_engine_stop(obj_request* request);

// Op 20: deletes the five files of the descriptor's name and creates them anew, open for
// writing. 0, or OBJ_R_TOO_LONG, OBJ_R_HEADER_WRITE, OBJ_R_FILE_D01 to OBJ_R_FILE_D05.
int objfile_set_create(obj_request* request);
// Ops 21 and 22: opens the object file, for writing when the engine's write-opens setting is 1,
// else read-only. 0, or OBJ_R_TOO_LONG, OBJ_R_FILE_D01 to OBJ_R_FILE_D05.
int objfile_set_open(obj_request* request);
// Op 24: closes the object file, saving the header when it was opened for writing and ids were
// handed out or records changed. 0, or OBJ_R_CLOSE_D01, OBJ_R_CLOSE_D02, OBJ_R_CLOSE_D05. The
// descriptor is cleared whatever the result.
int objfile_set_close(obj_request* request);
// Op 23: in write mode the close with rebuild, otherwise the close of op 24.
int objfile_set_close_changed(obj_request* request);
// The close with rebuild: closes, saves the header when anything changed and, when records were
// deleted or rewritten, compacts both data files and builds their index files anew. 0, or
// OBJ_R_HEADER_WRITE, an OBJ_R_CLOSE_* code, OBJ_R_REBUILD_D01, OBJ_R_REBUILD_D02. Used by op 23
// in write mode and by import and export.
int objfile_set_close_rebuild(obj_request* request);

// ---- Helpers shared by the operations above --------------------------------------------------

// The path of part i (1-5, ".d01" to ".d05") of base name into path (OBJFILE_PATH_BYTES):
// 0, or -1 when the name is too long for it.
int objfile_part_path(const char* name, int part, char* path);

// Takes the exclusive writer lock on the open ".d05" stream: 0, or -1 when another open of the
// file holds it (another writer) or the lock cannot be taken.
int objfile_lock_writer(FILE* header_file);

// Closes an engine data file with its index files. A close that fails (its header or a node
// could not be written) still lets go of the files, so that no handle and no lock stays behind;
// what was not written is the repair's or the caller's to put right. The first close's code,
// else 0.
int objfile_close_engine_file(int file, int session);

// True when a write to one of the five files of the open object file failed or came up short
// since it was opened: its files may not hold what the calls wrote, and only a repair (the next
// open) makes them agree again.
bool objfile_write_failed(const objfile_desc* desc, int session);

// 1 when some other open of the ".d05" at path holds the writer lock, else 0 (also when the file
// does not exist or cannot be opened).
int objfile_writer_elsewhere(const char* path);
