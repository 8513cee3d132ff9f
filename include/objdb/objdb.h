/* objdb: the exported functions of libobjdb.so.
 *
 * A host starts the library, names object files by their base path in every call, and reads the
 * outcome of the last call through the result getters. The `_qe_ld_` calls return 1 for success
 * and 0 for failure; `_qe_ld_55` then gives the result code and `_qe_ld_39` its text. */
#ifndef OBJDB_OBJDB_H
#define OBJDB_OBJDB_H

#include "objdb/objdb_export.h"

/* ---- Library start and end, object files ---------------------------------------------------- */

/* Starts the library; `_qe_ld_52` with region locking for object files shared between
 * processes. A start while the library runs ends it first (closing every object file). Returns 1,
 * or 0 when memory is short; a failed engine start shows in `_qe_ld_55` (12). */
OBJDB_API int _qe_ld_3(void);
OBJDB_API int _qe_ld_52(void);

/* Ends the library: closes every object file (compacting changed ones), ends the engine. 1. */
OBJDB_API int _qe_ld_4(void);

/* Object files are named by their base path (at most 507 characters; longer gives 0 with
 * result 14). Up to seven are open at once; a call on an object file that is not open opens it
 * for writing, closing the one opened longest ago when seven are open. */
OBJDB_API int _qe_ld_22(const char* objfile); /* create (replacing any old one) */
OBJDB_API int _qe_ld_32(const char* objfile); /* open for writing */
OBJDB_API int _qe_ld_31(const char* objfile); /* open read-only */
OBJDB_API int _qe_ld_34(const char* objfile); /* close, compacting changed files in write mode */
OBJDB_API int _qe_ld_33(const char* objfile); /* close */
OBJDB_API int _qe_ld_57(const char* objfile); /* 1 when open, else 0 */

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
