// Selecting objects by conditions on their attributes: op 14 tests every object of the object
// file, op 13 the objects named in `name_list` (every object when that list is empty). The
// names that meet every condition go to the result list at `list_out` (bounded by
// `list_out_size`, as for the other list operations).
//
// A condition is a text "attribute:wanted", blanks around both parts ignored. It holds for an
// object that has the attribute (no inheritance; "type" in any letter case stands for the type
// text, a list when it has more than one element, absent when empty) and when
//   - the wanted value is empty (a test for presence), or
//   - the stored value is a text equal to the wanted text (case-sensitive), or
//   - the stored value is a list that contains every element of the wanted list, or
//   - the stored value is a number and the wanted text reads as that same number.
// A condition without a colon, or without an attribute name before it, holds for no object.
// The conditions are tested in order and the first that does not hold ends the test; the parts
// of the last condition examined are left in `attribute_name` and `value`.
#pragma once

#include "objstore/obj_request.h"

// Op 14: the names of the live objects of the object file that meet every condition, in the
// order of their records in ".d01". 0; 1 none (or the engine failed reading ".d01": list
// empty); 14 a condition part does not fit attribute_name or value (nothing examined), or the
// list does not fit list_out_size (list empty); 35 the engine failed while an object or its
// attribute was looked up (list empty, rather than a list given whole without that object).
int obj_op_select_all(obj_request* request);

// Op 13: takes the names of name_list off one by one and lists, in that order, those that meet
// every condition; a name that is no object meets only an empty set of conditions. With an
// empty (or no) name_list it is op 14. 0; 1 none; 14 as op 14, or an element of name_list
// longer than an object name can be (list empty); 35 as op 14.
int obj_op_select_listed(obj_request* request);
