// Op 17, the export: writes the objects of the descriptor's object file (all of them in the key
// order of their names, or those of a list in its order) to the text file named by its
// `text_path`, in the layout of text_format.h, which the import reads back. The object file is
// opened read-only for the export and closed at its end.
#pragma once

#include "objstore/obj_request.h"

// Op 17. attribute_name holds the list string of the names to export, or is empty for all
// objects; the list is consumed. 0; the open's codes; 34 the output file not created; 1 a
// listed object does not exist; 35 the record engine failed while walking; 30 closing (or
// writing) the output file failed; the close's codes. After a failure past the output's
// creation the output file is deleted.
int obj_op_export(obj_request* request);
