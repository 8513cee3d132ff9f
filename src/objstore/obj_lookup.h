// The two lookups that every object and attribute operation starts with: an object by name
// through the ".d03" key, and an attribute of that object by name through the ".d04" key. Each
// leaves the record it found in its work area of the request block and the key positioned on
// it, which later steps of the same operation rely on (deleting or rewriting the current
// record). Records marked deleted and records too damaged to use are passed over. Every engine
// result goes to the request's `engine_result`.
#pragma once

#include <cstddef>

#include "objstore/obj_request.h"

// Results of obj_find_object beside OBJ_OK and OBJ_R_NO_OBJECT.
constexpr int OBJ_FIND_ONLY_DELETED = 2;  // the name is held by deleted records only

// Finds the live object named name (at most 127 bytes; names are case-sensitive) into
// object_rec: 0 found (the ".d03" key positioned on its record), OBJ_R_NO_OBJECT no such key
// (also for any other engine failure), OBJ_FIND_ONLY_DELETED the name exists only in deleted
// records, OBJ_R_BUSY when with locking on another process's changes kept getting in the way
// past the retries (a search that meets one starts again).
int obj_find_object(obj_request* request, const char* name);

// Finds the attribute named name (letter case ignored) of the object held in object_rec into
// attribute_rec: 0 found (the ".d04" key positioned on its record), OBJ_R_NO_ATTRIBUTE not found
// (also for any other engine failure), OBJ_R_BUSY busy as for obj_find_object. The newest live
// record of the name wins.
int obj_find_attribute(obj_request* request, const char* name);

// The same two lookups for operations that only read or replace what they find: the record
// comes from where the lookup memo (obj_lookup_memo.h) last saw it when it is still there, live
// and of that name (and owner); otherwise the lookup above runs. The key is then not positioned
// on the record: a step that deletes or rewrites the found record through its key entry uses the
// lookups above.
int obj_find_object_record(obj_request* request, const char* name);
int obj_find_attribute_record(obj_request* request, const char* name);
// Puts the ".d04" key where the key lookup of the last value read would have left it, when that
// read found its attribute through the lookup memo (objfile_desc::attr_position_pending).
void obj_settle_attribute_position(obj_request* request);

// ---- Walking the attribute records of the object in object_rec ---------------------------
// Newest first, deleted ones included: each step reads one record of the ".d04" key into the
// cleared attribute_rec and tells what it met.
enum obj_walk_step {
  OBJ_WALK_RECORD = 0,   // a sound record of the object; *deleted tells whether it is deleted
  OBJ_WALK_DAMAGED = 1,  // an entry whose record cannot be used (too long for the work area,
                         // or its lengths run past it); the walk can go on past it
  OBJ_WALK_END = 2,      // no further record of the object: the key's entries of the id ended
  OBJ_WALK_FAILED = 3,   // the engine failed; the walk cannot go on
};
obj_walk_step obj_walk_first_attribute(obj_request* request, int* deleted);
obj_walk_step obj_walk_next_attribute(obj_request* request, int* deleted);

// ---- Names --------------------------------------------------------------------------------
// True when an attribute name stands for the object's type field: "type" in any letter case.
bool obj_is_type_name(const char* name);

// c with an ASCII capital letter made small: how attribute names are compared and keyed.
inline char obj_fold_char(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// True when two texts of n bytes are equal with ASCII letters compared without case.
bool obj_equal_folded(const char* a, const char* b, size_t n);

// True when the zero-terminated text in a field of size bytes ends within it.
bool obj_field_ends(const char* field, size_t size);
