// Enumeration of what an object file holds: the attribute names of one object as a list (op 9)
// or one by one (ops 10 and 11, a walk along the ".d04" key), and the names of all objects in
// storage order (op 12). Also the two pieces that the condition filter shares with them: the
// result list at `list_out`, bounded by `list_out_size`, and the walk over the object records of
// ".d01" in physical order. None of these operations writes to the object file.
//
// A result list never grows past its buffer: a name that does not fit fails the operation with
// 14 and leaves the list empty; nothing is cut short with success.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/data/rec_codes.h"
#include "objstore/obj_request.h"

// ---- The result list at list_out ------------------------------------------------------------
// The list is built by appending at its end, whose place the builder keeps, so that a list of n
// names costs time in proportion to its length rather than to n times it.
struct obj_list_end {
  size_t length = 0;  // bytes of the list at list_out, its terminator not counted
};

// Empties the list at list_out and end: 0, or OBJ_R_TOO_LONG when there is no buffer (null, or
// list_out_size below one byte).
int obj_list_out_begin(obj_request* request, obj_list_end* end);

// Appends name as the last element of the list at list_out (as list_append does: a newline
// before it unless the list is empty or ends with one, and a newline after an empty name, so
// that an empty last element stays one): 0, or OBJ_R_TOO_LONG when the list would not fit list_out_size
// bytes (the list is then left empty).
int obj_list_out_add(obj_request* request, obj_list_end* end, const char* name);

// ---- Records of a data file in physical order -------------------------------------------------
// A walk over the records of one data file, one record a step, into a work area. Each record is
// read into an area whose bytes past the record are zero, as a lookup leaves it, so that a
// record shorter than its fields claim is seen to be damaged; the walk clears only as far as the
// record before reached, not the whole area. Nothing else may write into the area during the
// walk past the record last read.
struct obj_record_walk {
  int file_no = -1;       // the engine's data file
  uint8_t* area = nullptr;
  int32_t capacity = 0;   // bytes of the area; a longer record is refused
  int32_t dirty = 0;      // bytes of the area that may be non-zero
  int64_t steps = 0;      // steps taken
};

// Starts a walk over file_no into area (capacity bytes); the first step reads record 1.
void obj_record_walk_begin(obj_record_walk* walk, int file_no, uint8_t* area, int32_t capacity);

// Reads the next record (the first at the first step) into the walk's area: the engine's result
// (also in engine_result), 0 with *deleted set, REC_E_NO_RECORDS or REC_E_NO_NEXT_RECORD at the
// end, another negative code when the engine failed (the walk cannot go on).
int obj_record_walk_step(obj_request* request, obj_record_walk* walk, int* deleted);

// Whether rc, the result of the step just taken, ends the walk: no records at the first step, no
// next record at a later one.
inline bool obj_record_walk_ended(const obj_record_walk* walk, int rc) {
  return rc == (walk->steps == 1 ? REC_E_NO_RECORDS : REC_E_NO_NEXT_RECORD);
}

// ---- Object records in physical order ---------------------------------------------------------
// Each step reads one record of ".d01" into object_rec; the engine result goes to
// engine_result.
enum obj_scan_step {
  OBJ_SCAN_LIVE = 0,     // a sound, live object record is in object_rec
  OBJ_SCAN_SKIPPED = 1,  // a record marked deleted, or one whose name or type runs past its
                         // field; the walk goes on past it
  OBJ_SCAN_END = 2,      // the last record was read before (an empty file ends at the first)
  OBJ_SCAN_FAILED = 3,   // the engine failed; the walk cannot go on
};
// Starts the walk over ".d01" into object_rec.
void obj_scan_begin(obj_request* request, obj_record_walk* walk);
obj_scan_step obj_scan_object(obj_request* request, obj_record_walk* walk);

// ---- Lookups that found nothing ---------------------------------------------------------------
// After obj_find_object or obj_find_attribute gave "not found": true when the lookup ended on an
// engine failure rather than on the end of the key's entries (the lookups report both alike).
// A list built from lookups uses it so that a failed read never silently drops a name from a
// list given as complete.
bool obj_lookup_broke(const obj_request* request);

// ---- Operations ----------------------------------------------------------------------------
// Op 9: the names of the live attributes of object_name into list_out, newest first. 0; 1 no
// such object; 3 no attribute; 14 object_name does not end within its field, or the list does
// not fit list_out_size (list empty); 35 the engine failed after the first attribute record
// was read (list empty, rather than part of the names given as all of them).
int obj_op_list_attributes(obj_request* request);

// Op 10: the name of the newest live attribute of object_name into attribute_name, leaving the
// ".d04" key positioned on it. 0; 1; 3 none; 14 object_name does not end within its field.
// attribute_name is empty after every failure.
int obj_op_first_attribute(obj_request* request);

// Op 11: moves the ".d04" key on from where it stands to the next live attribute of object_name
// and puts its name into attribute_name. 0; 1; 3 no more (or the key holds no position); 14.
// attribute_name is empty after every failure.
int obj_op_next_attribute(obj_request* request);

// Op 12: the names of all live objects into list_out, in the order of their records in ".d01".
// 0; 1 none, or the engine failed on the way (list empty); 14 the list does not fit (list
// empty).
int obj_op_list_objects(obj_request* request);
