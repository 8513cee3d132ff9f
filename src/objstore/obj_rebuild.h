// Rebuilding one data file of an object file with its index file: the deleted records are
// removed by compaction and the index file is built anew from the records left. Used by the
// close with rebuild, and by reorganisation.
#pragma once

#include <cstdint>

#include "objstore/obj_request.h"

// Which data file is rebuilt: it picks the key of the new index file.
constexpr int OBJ_REBUILD_OBJECTS = 1;     // ".d01" with its ".d03" (object names)
constexpr int OBJ_REBUILD_ATTRIBUTES = 2;  // ".d02" with its ".d04" (owning object ids)

// Compacts the data file at data_path (not open in the session) and builds its index file at
// index_path anew with the key of which; a data file without any record gets an empty index
// file. The data file is closed again afterwards. 0, or OBJ_R_REBUILD_OPEN (opening the data
// file failed, or no buffer for its records), OBJ_R_REBUILD_CLOSE (closing it failed),
// OBJ_R_REBUILD_INDEX (making the index file failed, or the compaction failed part way: the
// data file may then hold moved records twice and is left unindexed, for the caller to
// discard).
// Size of the record buffer that obj_build_index needs: any body a 16-bit length can describe.
constexpr int32_t OBJ_REBUILD_BUFFER_BYTES = 65536;

// Makes the index file at index_path over the open data file file, with the key of which: built
// from its records, or empty when it has none (a build needs at least one record). buffer holds
// OBJ_REBUILD_BUFFER_BYTES. The new index file stays open with the data file. 0 or a negative
// engine code (also in engine_result).
int obj_build_index(obj_request* request, int file, const char* index_path, int which,
                    void* buffer);

int obj_rebuild_file(obj_request* request, const char* data_path, const char* index_path,
                     int which);

// The rebuild of data file part of an object file for the close with rebuild, which must not
// change the live file at live_path (opened for reading only): a file with deleted records is
// compacted into a new file at data_path (rec_compact_data_file_into: the bytes a copy
// compacted in place holds, made in one read of the live file) and *data_made is set; a file
// without any is left where it lies, as compaction would leave it. Either way the index file at
// index_path is built anew over the result. 0, or OBJ_R_REBUILD_OPEN, OBJ_R_REBUILD_CLOSE or
// OBJ_R_REBUILD_INDEX as obj_rebuild_file gives them (the caller removes what is left at
// data_path and index_path).
int obj_rebuild_from_live(obj_request* request, const char* live_path, const char* data_path,
                          const char* index_path, int which, bool* data_made);
