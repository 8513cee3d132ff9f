// Enumeration of what an object file holds: the attribute names of one object as a list (op 9)
// or one by one (ops 10 and 11, a walk along the ".d04" key), and the names of all objects in
// storage order (op 12). Also the two pieces that the condition filter shares with them: the
// result list at `list_out`, bounded by `list_out_size`, and the walk over the object records of
// ".d01" in physical order. None of these operations writes to the object file.
//
// A result list never grows past its buffer: a name that does not fit fails the operation with
// 14 and leaves the list empty; nothing is cut short with success.
#pragma once

#include "frame/obj_request.h"

// ---- The result list at list_out ------------------------------------------------------------
// Empties the list at list_out: 0, or OBJ_R_TOO_LONG when there is no buffer (null, or
// list_out_size below one byte).
int obj_list_out_begin(obj_request* request);

// Appends name as the last element of the list at list_out: 0, or OBJ_R_TOO_LONG when the list
// would not fit list_out_size bytes (the list is then left empty).
int obj_list_out_add(obj_request* request, const char* name);

// ---- Object records in physical order ---------------------------------------------------------
// Each step reads one record of ".d01" into the cleared object_rec; the engine result goes to
// engine_result.
enum obj_scan_step {
  OBJ_SCAN_LIVE = 0,     // a sound, live object record is in object_rec
  OBJ_SCAN_SKIPPED = 1,  // a record marked deleted, or one whose name or type runs past its
                         // field; the walk goes on past it
  OBJ_SCAN_END = 2,      // the last record was read before (an empty file ends at the first)
  OBJ_SCAN_FAILED = 3,   // the engine failed; the walk cannot go on
};
obj_scan_step obj_scan_first_object(obj_request* request);
obj_scan_step obj_scan_next_object(obj_request* request);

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
