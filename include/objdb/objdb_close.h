/* objdb: closing an object file with compaction only when it pays.
 *
 * `_qe_ld_34` compacts the data files of an object file (and builds its index files anew)
 * whenever a record was deleted or rewritten since it was opened, which on a large object file
 * costs far more than the change itself; `_qe_ld_33` never compacts. `objdb_close_auto` closes
 * without compaction until the deleted records of a data file pass a share of its records, and
 * compacts then, whether or not this process deleted them. */
#ifndef OBJDB_OBJDB_CLOSE_H
#define OBJDB_OBJDB_CLOSE_H

#include "objdb/objdb_export.h"

/* The share of deleted records, in percent of all records of `.d01` or `.d02`, above which
 * `objdb_close_auto` compacts the object file. */
#define OBJDB_COMPACT_SHARE_PERCENT 25

/* Closes objfile: with compaction (as `_qe_ld_34`) when it is open for writing and the deleted
 * records of `.d01` or `.d02` are more than OBJDB_COMPACT_SHARE_PERCENT percent of that file's
 * records, else without (as `_qe_ld_33`). 1 when it was not open or closed with result 0, else 0
 * with the close's code in `_qe_ld_55`. */
OBJDB_API int objdb_close_auto(const char* objfile);

/* 1 when the data file counts given (records and deleted records, of either data file) pass the
 * share, else 0; what `objdb_close_auto` decides by. */
OBJDB_API int objdb_compaction_due(int records, int deleted);

#endif
