// The table of open object files and the library's start and end.
//
// A host names object files by base path in every call. Up to seven are open at once, in the
// order in which they were opened (slot 0 the oldest); an object file is opened for writing on
// first use, and when all seven slots are taken the one opened longest ago is closed. A scratch
// descriptor outside the table serves library start and end and the operations that open and
// close their object file themselves (import, export, reorganisation).
#pragma once

#include <cstdint>

#include "objstore/objfile_desc.h"

constexpr int OBJFILE_SLOTS = 7;

extern objfile_desc objfile_table[OBJFILE_SLOTS];
extern int32_t objfile_count;
extern objfile_desc objfile_scratch;

// The parent registry: a slot list (keys, values) from object-file name to the list string of
// its parent object files; both handles are 0 while the library is not started.
extern int32_t parent_registry_keys;
extern int32_t parent_registry_values;

// Index of the slot holding the object file that name names, or -1. A slot is found by the
// name it was opened under first, without a file system call; otherwise two names find the
// same slot when they name the same files on disk, however the path is spelled; names of files
// that do not exist match a slot only when they are spelled exactly alike.
int objfile_find(const char* name);

// Opens the object file name with op 20 (create), 21 (open for writing) or 22 (read-only):
// 1 when it is open afterwards with the request pointing at its slot, else 0 with the code in
// the request's result. An object file that is open already keeps its slot and mode.
int objfile_open(const char* name, int32_t op);

// Closes name with op 23 or 24: 1 when it was not open or closed with result 0, else 0. The
// slot is freed whatever the result, and the later slots move up by one.
int objfile_close(const char* name, int32_t op);

// Closes every open object file with op, oldest first.
void objfile_close_all(int32_t op);

// Runs the request's op on the object file name, opening it for writing first when it is not
// open: 1 when the request ran with result 0, else 0.
int obj_call(const char* name);

// Starts the library with op 18 or 19 (with region locking): the request block, the engine
// session and the parent registry. A start while the library runs ends it first. 1 on success,
// 0 when no request block could be made.
int obj_library_start(int32_t op);

// Ends the library: closes every object file (op 23), ends the engine (op 25), releases the
// request block and the parent registry. Nothing happens when the library is not started.
void obj_library_end();
