// The integrity walk of an object file (objdb_check.h): both index files against their data
// files, the ids and names of the live objects, the owners of the live attributes and the
// free-id stack. The walk opens the four engine files read-only in the given engine session,
// reads ".d05" itself and writes nothing.
#pragma once

#include "objdb/objdb_check.h"

struct objfile_check_report {
  objdb_check_problem_fn problem;    // may be null
  objdb_check_progress_fn progress;  // may be null
  void* context;
};

// Walks the object file name in session. 0 when the walk ran (the disagreements went to
// report->problem and are counted in summary->problems), else OBJ_R_FILE_D01 to OBJ_R_FILE_D05
// for the part that cannot be opened or read; engine_code (may be null) gets the engine code of
// a failed open.
int objfile_check_walk(const char* name, int session, const objfile_check_report* report,
                       objdb_check_summary* summary, int* engine_code);
