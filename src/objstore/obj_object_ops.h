// Operations 1 to 5 of the dispatcher: create, delete and test an object, add and delete an
// attribute by name. Each reads its inputs from the request (object_name; attribute_name for
// ops 1, 4, 5, where op 1 takes it as the new object's type text) and returns 0 or a result
// code of the object layer. An argument that does not fit its field (an object name over 127
// bytes, a type-list element over 127 bytes, an unterminated text field) is refused with 14
// before anything is read or written.
#pragma once

#include "objstore/obj_request.h"

// Op 1: creates the object object_name with the type text attribute_name. 0,
// OBJ_R_OBJECT_EXISTS a live object of that name exists, OBJ_R_OBJECT_CREATE the record was not
// written (the id stays used), OBJ_R_TOO_LONG.
int obj_op_create_object(obj_request* request);

// Op 1 up to the write: the new object's record (a new id, attr_count 0, object_name, the type
// text attribute_name) formed in object_rec, for a caller that writes it with obj_write_object
// later. 0, OBJ_R_OBJECT_EXISTS, OBJ_R_OBJECT_CREATE no id left, OBJ_R_TOO_LONG.
int obj_form_new_object(obj_request* request);

// Op 2: deletes the object object_name with all its attribute records and puts its id on the
// free-id stack. 0, OBJ_R_NO_OBJECT no such object, OBJ_R_OBJECT_WRITE the object record was not
// deleted, OBJ_R_HEADER_WRITE the id was not recycled, OBJ_R_TOO_LONG. When some attribute record
// of the object could not be read (a damaged record, a failing read), the id is not recycled, so
// that no later object inherits what is left.
int obj_op_delete_object(obj_request* request);

// Op 3: 0 when a live object object_name exists, else OBJ_R_NO_OBJECT (OBJ_R_TOO_LONG for a
// name over 127 bytes).
int obj_op_test_object(obj_request* request);

// Op 4: adds the attribute attribute_name with an empty text value to object_name. 0 (also for
// "type" in any case, which changes nothing), OBJ_R_NO_OBJECT, OBJ_R_ATTRIBUTE_EXISTS the
// attribute exists, OBJ_R_ATTRIBUTE_WRITE not written, OBJ_R_TOO_LONG.
int obj_op_add_attribute(obj_request* request);

// Op 5: deletes the attribute attribute_name of object_name. 0 (also for "type" in any case,
// which changes nothing), OBJ_R_NO_OBJECT, OBJ_R_NO_ATTRIBUTE no such attribute,
// OBJ_R_ATTRIBUTE_WRITE not deleted, OBJ_R_TOO_LONG.
int obj_op_delete_attribute(obj_request* request);
