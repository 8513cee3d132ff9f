/* objdb: progress of the library's long calls.
 *
 * An import (`_qe_ld_50`, `_qe_ld_53`), an export (`_qe_ld_51`) and a reorganisation
 * (`_qe_ld_37`) report how far they have come through the progress function a host sets here,
 * from the thread that made the call. A check (objdb_check_file) reports through the callback
 * given to it instead. */
#ifndef OBJDB_OBJDB_PROGRESS_H
#define OBJDB_OBJDB_PROGRESS_H

#include <stdint.h>

#include "objdb/objdb_export.h"

/* Called now and then during long work: work names it ("import", "export", "reorg");
 * done is how far it has come and total the whole, in the same unit (bytes of the text
 * for an import, objects written for an export with total 0 when not known beforehand, halves
 * of the object file for a reorganisation). The function must not call the
 * library. */
typedef void (*objdb_progress_fn)(void* context, const char* work, int64_t done, int64_t total);

/* Sets the progress function and its context (null: no progress is reported, as at start).
 * The setting holds for the process until it is set again. */
OBJDB_API void objdb_set_progress(objdb_progress_fn progress, void* context);

#endif
