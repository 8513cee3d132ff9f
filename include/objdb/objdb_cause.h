/* objdb: the system's reason for the last failed file call of the library.
 *
 * When a call fails because the system refused a file operation (no space left on the device,
 * permission denied, a missing directory, a file another process holds), the library's result
 * code says what failed and these say why, in the system's own terms. Calls on an object file
 * start with no reason recorded, so the reason belongs to the call that failed; after a call
 * that succeeded both report none. */
#ifndef OBJDB_OBJDB_CAUSE_H
#define OBJDB_OBJDB_CAUSE_H

#include "objdb/objdb_export.h"

/* The errno value of the system's reason (ENOSPC, EACCES, ENOENT, ...), or 0 when the last call
 * succeeded or its failure had no system reason. */
OBJDB_API int objdb_last_system_error(void);
/* The same reason in words ("No space left on device"), or "" for none. */
OBJDB_API const char* objdb_last_system_error_text(void);

#endif
