/* objdb: the names of the files of an object file.
 *
 * An object file named BASE is the five files BASE.d01 to BASE.d05; its backup (objdb_backup)
 * is BASE.bk1 to BASE.bk5. Hosts that look at, copy or remove the files themselves form their
 * names here rather than writing the suffixes out. */
#ifndef OBJDB_OBJDB_NAMES_H
#define OBJDB_OBJDB_NAMES_H

#include <stddef.h>

#include "objdb/objdb_export.h"

#define OBJDB_FILE_COUNT 5 /* the files of an object file, numbered 1 to 5 */

enum objdb_file_kind {
  OBJDB_FILE_PART = 0,  /* BASE.d01 ... BASE.d05 */
  OBJDB_FILE_BACKUP = 1 /* BASE.bk1 ... BASE.bk5 */
};

/* Forms the name of file number (1 to OBJDB_FILE_COUNT) of kind for the object file base into
 * out (size bytes, terminator included): 1, or 0 with out empty (when size allows) when out or
 * base is null, kind or number is out of range, or the name does not fit; a name is never cut
 * short. */
OBJDB_API int objdb_file_name(char* out, size_t size, const char* base, int kind, int number);

#endif
