// The export of all objects from the data files read in physical order, with locking off.
//
// Walking the name key and looking up every object's attributes through the ".d04" key costs a
// record read at a scattered place for every object and every attribute. Instead the objects are
// taken in batches: one walk over ".d01" picks the live objects that come next in the order of
// the name key (names compared as the key compares them, bytes taken as signed; equal names with
// the later record first), one walk over ".d02" gathers the live attribute records of their ids,
// and the batch is written, each object's attributes with the record written last first: the
// order of the ".d04" key, whose equal values are ordered by descending record address. The text
// is the one the key walk writes.
//
// Memory is bounded by the export cache: OBJDB_EXPORT_CACHE_KB, read at each export, gives its
// size in KiB (TEXT_EXPORT_CACHE_DEFAULT_KB when unset or not a number, 0 for no cache: the key
// walk is used). A quarter of it holds a batch's objects, the rest their attribute records; an
// object file larger than that takes one pair of walks per batch. An object whose attributes
// alone pass the cache is written through the key walk.
//
// With locking on another process may change the files between two reads, so nothing is
// gathered: the export walks the keys, every read under the engine's locks.
#pragma once

#include <cstdint>

#include "objstore/obj_request.h"
#include "text/text_export_text.h"

constexpr const char* TEXT_EXPORT_CACHE_VARIABLE = "OBJDB_EXPORT_CACHE_KB";
constexpr int32_t TEXT_EXPORT_CACHE_DEFAULT_KB = 131072;
constexpr int32_t TEXT_EXPORT_CACHE_MAX_KB = 1024 * 1024;  // 1 GiB

// The export cache's size in bytes for this export; 0 when the batches are not to be used
// (locking on, or a setting of 0).
int64_t text_export_cache_bytes(const obj_request* request);

// Results of text_export_in_batches beside OBJ_OK.
constexpr int TEXT_EXPORT_USE_KEYS = -1;  // a record the walks cannot pass (too long for its
                                          // work area) or an engine failure on the way: the
                                          // text written so far is to be dropped and the export
                                          // made by the key walk, which passes such records over

// Writes every live object of the descriptor's object file to out in batches within
// cache_bytes. put_by_keys writes one object, held in object_rec, through the key walk (0, or
// OBJ_R_WALK), for an object too large for the cache. 0, OBJ_R_WALK from put_by_keys, or
// TEXT_EXPORT_USE_KEYS (also when the memory for a batch cannot be had).
int text_export_in_batches(obj_request* request, text_out* out, int64_t cache_bytes,
                           int (*put_by_keys)(obj_request* request, text_out* out));
