/* objdb: the result codes of the library's operations, and their meaning in words.
 *
 * Every `_qe_ld_` call leaves a result code (`_qe_ld_55`): 0 for success, one of the positive
 * codes below otherwise, and the last record-engine code (`_qe_ld_54`): 0 or negative. A host
 * compares with these names and shows `objdb_code_meaning` / `objdb_engine_code_meaning` to its
 * user. */
#ifndef OBJDB_OBJDB_CODES_H
#define OBJDB_OBJDB_CODES_H

#include "objdb/objdb_export.h"

#define OBJDB_OK                   0 /* success */
#define OBJDB_NO_OBJECT            1 /* no such object; ops 12-14: no object found */
#define OBJDB_NO_ATTRIBUTE         3 /* no such attribute, or nothing to report */
#define OBJDB_OBJECT_WRITE         4 /* deleting or rewriting an object record failed */
#define OBJDB_ATTRIBUTE_WRITE      5 /* writing or deleting an attribute record failed */
#define OBJDB_ATTRIBUTE_EXISTS     8 /* attribute exists already */
#define OBJDB_OBJECT_CREATE        9 /* writing an object record (or a copied record) failed */
#define OBJDB_OBJECT_EXISTS       10 /* object exists already */
#define OBJDB_BAD_OP              11 /* operation code outside 1-28, or one this build lacks */
#define OBJDB_ENGINE_START        12 /* starting the engine session or locking failed */
#define OBJDB_NOT_STARTED         13 /* called before library start or after library end */
#define OBJDB_TOO_LONG            14 /* an argument does not fit its fixed-size field */
#define OBJDB_HEADER_WRITE        17 /* writing or positioning in ".d05" failed */
#define OBJDB_CLOSE_D01           18 /* closing ".d01" failed */
#define OBJDB_CLOSE_D02           19 /* closing ".d02" failed */
#define OBJDB_CLOSE_D05           20 /* closing ".d05" failed */
#define OBJDB_FILE_D01            21 /* ".d01" missing, or creating or opening it failed */
#define OBJDB_FILE_D02            22 /* ".d02" likewise */
#define OBJDB_FILE_D03            23 /* ".d03" likewise */
#define OBJDB_FILE_D04            24 /* ".d04" likewise */
#define OBJDB_FILE_D05            25 /* ".d05" likewise, unreadable header, or wrong version */
#define OBJDB_TEXT_OPEN           26 /* opening the text file or its work copy failed */
#define OBJDB_TEXT_LIST_OPEN      27 /* the text ended inside a list value */
#define OBJDB_TEXT_NO_COLON       29 /* a line without a colon outside a list value */
#define OBJDB_TEXT_CLOSE          30 /* closing the text file failed */
#define OBJDB_TEXT_NO_NAME        31 /* a line without attribute name outside a list value */
#define OBJDB_TEXT_NAME_IN_LIST   32 /* a line with an attribute name inside a list value */
#define OBJDB_REPORT_CREATE       33 /* creating the error report file failed */
#define OBJDB_OUTPUT_CREATE       34 /* creating the output text file failed */
#define OBJDB_WALK                35 /* the record engine failed while walking records */
#define OBJDB_READ_ONLY           36 /* the operation needs an object file open for writing */
#define OBJDB_COPY_CREATE         37 /* copying a data file: creating the new data file failed */
#define OBJDB_COPY_INDEX_OPEN     38 /* copying a data file: opening the source's index failed */
#define OBJDB_COPY_SOURCE_OPEN    39 /* copying a data file: opening the source failed */
#define OBJDB_CONVERT_OBJECTS     41 /* converting or reorganising the object records failed */
#define OBJDB_CONVERT_ATTRIBUTES  42 /* converting or reorganising the attribute records failed */
#define OBJDB_REBUILD_OPEN        43 /* rebuilding or indexing a data file: opening it failed */
#define OBJDB_REBUILD_CLOSE       44 /* rebuilding or indexing a data file: closing it failed */
#define OBJDB_REBUILD_INDEX       45 /* rebuilding a data file: building its index failed */
#define OBJDB_REBUILD_D01         46 /* close with rebuild: rebuilding ".d01" and ".d03" failed */
#define OBJDB_REBUILD_D02         47 /* close with rebuild: rebuilding ".d02" and ".d04" failed */
#define OBJDB_BUSY                48 /* another process holds the object file for writing */
#define OBJDB_TEXT_COMMENT_OPEN   49 /* import: a comment still open at the end of the text */
#define OBJDB_TEXT_NO_OBJECT_NAME 50 /* import: an object line without a name */

/* The meaning of a result code in words ("unknown result code" for a code the library does not
 * give). Never null; the text is the library's and stays valid. */
OBJDB_API const char* objdb_code_meaning(int code);

/* The meaning of a record-engine code that a user may meet on damaged, foreign or busy files, or
 * null for the other engine codes (mostly misuse of the engine's own calls). */
OBJDB_API const char* objdb_engine_code_meaning(int code);

#endif
