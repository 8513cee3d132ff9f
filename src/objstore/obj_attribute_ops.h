// Operations on attribute values: op 6 (add a value: set it, or add list elements to a stored
// list), op 26 (set a value, replacing whatever was stored), op 7 (empty a value) and op 8 (read
// a value, optionally inherited along the object's type list). The attribute name "type", in
// any letter case, stands for the object's type field: these operations then read and change
// the type text instead of an attribute record. Arguments that do not fit their fields (an
// object name over 127 bytes, an attribute name and value together over 6143 bytes, a type-list
// element over 127 bytes, a combined list or type text over its field) are refused with 14
// before anything is written.
#pragma once

#include <cstdint>

#include "objstore/obj_request.h"

// Most distinct type objects one inherited read looks at; a search that would need more ends with
// OBJ_R_NO_ATTRIBUTE. It bounds the depth of the search as well, since the search never enters an
// object twice.
constexpr int32_t OBJ_INHERIT_MAX_OBJECTS = 1024;

// Op 6: sets attribute_name of object_name to value (value_type c or x) or number_value (any
// other kind). Kind x on a stored attribute appends value to the stored list (a stored text is a
// one-element list, a stored number holds no elements) and returns the combined list in value.
// On "type" appends value to the type list. 0, OBJ_R_NO_OBJECT, OBJ_R_OBJECT_WRITE,
// OBJ_R_ATTRIBUTE_WRITE, OBJ_R_TOO_LONG.
int obj_op_add_value(obj_request* request);

// Op 26: as op 6, but a stored value is always replaced, and on "type" the type text becomes
// value. 0, OBJ_R_NO_OBJECT, OBJ_R_OBJECT_WRITE, OBJ_R_ATTRIBUTE_WRITE, OBJ_R_TOO_LONG.
int obj_op_set_value(obj_request* request);

// Op 7: empties the value of attribute_name (it stays, as an empty text), or on "type" the type
// text. 0, OBJ_R_NO_OBJECT, OBJ_R_NO_ATTRIBUTE no such attribute, OBJ_R_OBJECT_WRITE,
// OBJ_R_ATTRIBUTE_WRITE, OBJ_R_TOO_LONG.
int obj_op_empty_value(obj_request* request);

// Op 8: reads attribute_name of object_name into value (kinds c and x) or number_value (other
// kinds) and its kind into value_type. With inherit_mode 1 an attribute the object lacks is
// looked for depth-first along the type lists: the type objects in list order, each one's own
// type objects before the next; type objects that do not exist are passed over, and an object
// met before (a cycle or a shared type) is not searched again. "type" reads the type text (kind
// x for more than one element, else c), never inherited. 0, OBJ_R_NO_OBJECT,
// OBJ_R_NO_ATTRIBUTE not found (or an empty type text), OBJ_R_TOO_LONG.
int obj_op_read_value(obj_request* request);
