/* objdb_check: the integrity walk of an object file.
 *
 * objdb_check_file walks both index files of an object file against their data files and
 * reports every disagreement it finds through a callback:
 *   - every live record of ".d01" / ".d02" is reachable through its key in ".d03" / ".d04";
 *   - every key entry points at a record whose key value (object name, owner id) is the entry's;
 *   - the counts agree: the data file's header and the records walked, live records and key
 *     entries of live records, all records and all key entries;
 *   - object ids are unique among live objects and within the header's last id, live object
 *     names are unique, every live attribute belongs to a live object, and the free-id stack of
 *     ".d05" holds no id of a live object.
 *
 * Before the walk, an object file whose writer ended without closing it (the writer mark is
 * there) is repaired, as the next open for writing would repair it; an object file that another
 * process holds for writing is not walked (OBJDB_CHECK_BUSY), since its files are not whole
 * while it writes. When the library runs and has the object file open, it is closed first (with
 * compaction of changed data files, as `_qe_ld_34` closes it). Otherwise the walk reads only.
 * It works with the library started or not. */
#ifndef OBJDB_OBJDB_CHECK_H
#define OBJDB_OBJDB_CHECK_H

#include <stdint.h>

#include "objdb/objdb_export.h"

/* The result of objdb_check_file besides 0 (the walk ran; summary->problems tells what it found)
 * and the library's codes 14 (the name is too long), 17 (a repair could not write ".d05"),
 * 18-20 (closing the open object file failed), 21-25 (".d01"-".d05" missing, unreadable or not
 * repairable) and 53 (its records do not decode with the scrambling key in use, so that nothing
 * is repaired with it): another process holds the object file for writing. */
#define OBJDB_CHECK_BUSY 48

/* What the walk found. */
typedef struct objdb_check_summary {
  int64_t objects;         /* live object records */
  int64_t attributes;      /* live attribute records */
  int64_t deleted_records; /* deleted records of both data files */
  int64_t problems;        /* disagreements reported */
  int32_t repaired;        /* 1 when the object file was repaired before the walk */
} objdb_check_summary;

/* Called once for each disagreement, with a text of one line (no newline) that names the file
 * part and, where there is one, the record or entry: ".d01 record 4 (object 'pump'): not
 * reachable through its key in .d03". */
typedef void (*objdb_check_problem_fn)(void* context, const char* problem);

/* Called now and then during the walk with the steps done and the steps expected (both > 0 at
 * the end). */
typedef void (*objdb_check_progress_fn)(void* context, int64_t done, int64_t total);

/* Checks the object file objfile (base path). problem and progress may be null; summary may be
 * null. Returns 0 when the walk ran, else one of the codes above, with *summary cleared. */
OBJDB_API int objdb_check_file(const char* objfile, objdb_check_problem_fn problem,
                               objdb_check_progress_fn progress, void* context,
                               objdb_check_summary* summary);

#endif
