/* objdb record engine: maintenance of data files, compaction and recovery.
 *
 * Compaction removes the deleted records of an open data file by moving the live ones forward in
 * their order, rebuilds every key of the file's open index files from the moved records and cuts
 * the file to its new length. Recovery opens a data file and recomputes its header from the
 * records actually present. Both check what they are about to rely on before they change
 * anything: a damaged or cut-short file is refused with the code of the read that would fail and
 * is left as it was. Results follow the engine's scheme: 0 or a file number on success, a
 * negative code otherwise; the session number comes last. */
#ifndef OBJDB_REC_MAINTENANCE_H
#define OBJDB_REC_MAINTENANCE_H

#include <stdint.h>

#include "objdb/objdb_export.h"

/* Compacts open data file file_number. buffer must hold the largest record body of the file;
 * *removed receives the number of deleted records removed. 0, or -19 when the file holds no
 * deleted record (nothing changes then). */
OBJDB_API int rec_compact_data_file(int file_number, void* buffer, int32_t* removed, int session);
/* The same with the size of buffer in bytes: a file with a record body longer than capacity is
 * refused before anything is moved. */
OBJDB_API int rec_compact_data_file_n(int file_number, void* buffer, int32_t capacity,
                                      int32_t* removed, int session);

/* Opens the data file at path, recounts its records (record_count, deleted_count, the record
 * length of a fixed-length file, end_offset) and switches scrambling on for its file number.
 * buffer must hold the largest record body. Gives the file number; the file is left open. */
OBJDB_API int rec_recover_data_file(const char* path, void* buffer, int session);
/* The same with the size of buffer in bytes: a record body longer than capacity stops the scan
 * before it is read. */
OBJDB_API int rec_recover_data_file_n(const char* path, void* buffer, int32_t capacity,
                                      int session);

/* Repairs the data file at path after a writer that ended without closing it: opens it for
 * writing (the library's write mode must be 1), walks the record headers from the start of the
 * record area to the end of the file, cuts off a last record that is cut short (*cut receives
 * the number of bytes removed, 0 when none), and writes the recounted header (record_count,
 * deleted_count, end_offset) at once. Scrambling is switched on for the file number. Gives the
 * file number; the file is left open. A file that fails the open's checks is refused with the
 * open's code and left as it was. */
OBJDB_API int rec_repair_data_file(const char* path, int32_t* cut, int session);

#endif
