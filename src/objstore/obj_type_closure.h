// The type closure of an object (op 27): every object reached from it through type lists, each
// once, in breadth-first order: first its type objects in the order of its type list, then
// their type objects, and so on. Names in type lists that are no objects stay in the result
// but lead nowhere; a cycle among type lists ends by itself, since no name is added twice, and
// the object itself is in the result only when a type list leads back to it.
#pragma once

#include "objstore/obj_request.h"

// Op 27: the type closure of object_name as a list string in value. 0; 1 no such object; 3 the
// object has an empty type text; 14 object_name does not end within its field, or the closure
// does not fit value (6143 characters; value left empty); 35 the engine failed while a type
// object was looked up (value left empty, rather than a closure given whole without its types).
int obj_op_type_closure(obj_request* request);
