/* objdb: the exported functions of libobjdb.so.
 *
 * A host starts the library, names object files by their base path in every call, and reads the
 * outcome of the last call through the result getters. The `_qe_ld_` calls return 1 for success
 * and 0 for failure; `_qe_ld_55` then gives the result code and `_qe_ld_39` its text. */
#ifndef OBJDB_OBJDB_H
#define OBJDB_OBJDB_H

#include "objdb/objdb_export.h"

/* ---- Result codes and their text ------------------------------------------------------------ */

/* The result code of the last operation: 0 success, a positive code of the object layer
 * otherwise. Before library start or after library end: 13 (not started). */
OBJDB_API int _qe_ld_55(void);

/* The last record-engine result of the last operation: 0, or a negative engine code. */
OBJDB_API int _qe_ld_54(void);

/* Writes "ZEL - error <code>." for the result of the last operation into out (at least 64
 * bytes) and returns out. */
OBJDB_API char* _qe_ld_39(char* out);

/* Writes "ZEL - error <code>." for any code into out (at least 64 bytes) and returns out. */
OBJDB_API char* obj_err_get_error_text(int code, char* out);

/* The library's version text, such as "0.1.0". */
OBJDB_API const char* objdb_version(void);

#endif
