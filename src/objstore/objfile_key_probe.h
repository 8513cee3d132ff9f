// The scrambling key test of an object file: before anything is repaired, read or written, the
// first live record of each data file is read with the key in use and must come out well formed
// (object: an id the header has handed out, a name and a type text that end within the record;
// attribute: an owner id the header has handed out, a name and value that fit the record). A
// key other than the one the files were written with turns every record into noise, which
// fails these tests; the open then refuses the object file (OBJ_R_WRONG_KEY), so that nothing
// is ever written with the wrong key. An object file without records cannot tell, and passes.
#pragma once

#include "objstore/obj_request.h"

// 0 when the records of the object file name decode with the key in use (or there is nothing
// to test: no records, an object file of the earlier, unscrambled version, one that another
// process writes, files that cannot be opened now, whose open then gives its own code);
// OBJ_R_WRONG_KEY when they do not.
int objfile_key_probe(obj_request* request, const char* name);
