// The progress function a host set (objdb_progress.h), and the one call through which the long
// operations report to it. A report costs a test and a call only while a function is set.
#pragma once

#include <cstdint>

#include "objdb/objdb_progress.h"

// Keeps progress and context as the function the reports go to; a null progress stops the
// reports (and drops the context).
void obj_progress_set(objdb_progress_fn progress, void* context);

// Reports to the host's progress function, when one is set, that work has come to done of
// total.
void obj_progress_report(const char* work, int64_t done, int64_t total);
