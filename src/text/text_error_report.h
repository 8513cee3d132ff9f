// The error report of an import: the file (text base + ".obe") that names the line which
// stopped the import, shows it, and gives the error text of its code; and the end of reading,
// which writes the report or deletes it.
#pragma once

#include "objstore/obj_request.h"

// Writes the three pieces of the report for code into error_file ("\nFATAL ERROR in the
// following line: (line number N)", "\n>>>" line "<<<", "\n     " and the error text of code),
// closes it and returns code.
int obj_report_error(obj_request* request, int code);

// Ends the reading: reports read_error when it is not 0, else OBJ_R_TEXT_LIST_OPEN when a list
// is still open; otherwise closes the report, deletes it (error_path) and returns 0.
int obj_finish_import(obj_request* request);
