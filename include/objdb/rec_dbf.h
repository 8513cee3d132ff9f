/* objdb record engine: file and version information, and dBASE III tables.
 *
 * The information calls give a data file's header counts, its field descriptor table and the
 * format version of the engine or of one of its files. The dBASE calls move the records of a
 * fixed-length data file to a dBASE III table (.dbf) that other programs read, and make a new
 * fixed-length data file from a table that other programs wrote. They follow the conventions of
 * the data side (objdb/rec_data.h): the session comes last, 0 (or a number named below) means
 * success and a negative code names the failing step. */
#ifndef OBJDB_REC_DBF_H
#define OBJDB_REC_DBF_H

#include <stdint.h>

#include "objdb/objdb_export.h"

/* ---- File and version information -------------------------------------------------------- */

/* The header counts of an open data file (read again first with locking on), the number of its
 * current record in physical order and its field count (field table size / 38). 0. */
OBJDB_API int rec_file_info(int file_number, int32_t* record_count, int32_t* deleted_count,
                            int32_t* record_length, int32_t* current_number,
                            int32_t* field_count, int session);

/* Reads the whole field descriptor table (38 bytes a field) into descriptors and gives the field
 * count. descriptors must hold field count x 38 bytes; the _n form takes its capacity and
 * refuses a larger table before reading. */
OBJDB_API int rec_read_field_table(int file_number, unsigned char* descriptors, int session);
OBJDB_API int rec_read_field_table_n(int file_number, unsigned char* descriptors,
                                     int32_t capacity, int session);

/* kind 0: the engine's own format version (2.0), no file touched; kind 1: the version byte of
 * data file file_number; kind 2: that of index file index_number of it. major = byte / 16,
 * minor = byte % 16. 0. */
OBJDB_API int rec_format_version(int kind, int* major, int* minor, int file_number,
                                 int index_number, int session);

/* ---- dBASE III tables ---------------------------------------------------------------------
 * A field entry tells the export where one table field comes from: 19 bytes, laid out below.
 * Engine type letters: 'H' uint16, 'h' int16, 'i' and 'l' int32, 'L' and 'U' uint32, 'f' float,
 * 'd' double, 'c' one character, 's' text (up to the field length, ends at a zero byte).
 * dBASE types: 'C' text, 'N' number, 'D' date (length 8), 'L' logical (length 1). */
#define REC_DBF_ENTRY_BYTES 19
#define REC_DBF_ENTRY_NAME 0          /* 11 bytes, zero-padded */
#define REC_DBF_ENTRY_NAME_BYTES 11
#define REC_DBF_ENTRY_DBF_TYPE 11     /* dBASE type letter */
#define REC_DBF_ENTRY_LENGTH 12       /* field length in the table, 1-255 */
#define REC_DBF_ENTRY_DECIMALS 13     /* decimals of a number */
#define REC_DBF_ENTRY_OFFSET 14       /* int32, little-endian: offset in the engine record */
#define REC_DBF_ENTRY_ENGINE_TYPE 18  /* engine type letter */
#define REC_DBF_MAX_FIELDS 128

/* Writes the live records of the fixed-length data file file_number, in physical order, as a
 * new dBASE III table at path. fields holds field_count entries; with field_count 0 they are
 * built from the data file's field table. buffer receives each record in turn and must hold
 * record_length bytes. Numbers are right-aligned and texts left-aligned in blank-padded fields;
 * a value longer than its field is refused. A failure leaves no table at path. 0. */
OBJDB_API int rec_export_dbf(int file_number, const char* path, const unsigned char* fields,
                             int field_count, void* buffer, int session);

/* Creates a fixed-length data file at path (record length = the table's record length - 1, no
 * field table) holding the live rows of the dBASE table at dbf_path without their deletion
 * flags. Gives the new file's record count and record length and returns its file number, left
 * open. A table whose header does not describe the file is refused, and a failure leaves no data
 * file at path. */
OBJDB_API int rec_import_dbf(const char* path, const char* dbf_path, int32_t* record_count,
                             int32_t* record_length, int session);

#endif
