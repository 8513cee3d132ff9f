/* objdb record engine, data side: sessions, options, data files, records, region locking and
 * byte scrambling.
 *
 * Engine state lives in process-wide tables indexed by a session number (0-9) and, within a
 * session, a file number (0-14). Every operation returns 0 or a non-negative number (a session
 * or file number, a count) on success and a negative result code naming the failing step
 * otherwise; the session number is the last argument. Handles are those of the engine's
 * low-level file layer. Options are single characters: 'y'/'Y' on, 'n'/'N' off. */
#ifndef OBJDB_REC_DATA_H
#define OBJDB_REC_DATA_H

#include <stdint.h>

#include "objdb/objdb_export.h"

/* ---- Sessions and options --------------------------------------------------------------- */

/* Takes the lowest free session number; clears the scrambling flags of file numbers 0-14 and
 * loads the scrambling key setting (OBJDB_SCRAMBLE_KEY) unless a key was set by call. */
OBJDB_API int rec_open_session(void);
/* Frees the session's buffers and lock table and makes its number free. Closes no files. */
OBJDB_API int rec_close_session(int session);
/* Region locking on ('y': creates the lock table) or off ('n': frees it). */
OBJDB_API int rec_set_locking(int mode, int session);
/* Reuse of deleted fixed-length records: 'y'/'Y' on, anything else off. 0. */
OBJDB_API int rec_set_reuse(int mode, int session);
/* Commit of a file after every header or node write. */
OBJDB_API int rec_set_flush(int mode, int session);
/* Decimal digits to which two 8-byte floating-point key parts compare equal. */
OBJDB_API int rec_set_precision(int digits, int session);
/* Scrambling flag of a file number (0-15; other numbers are ignored / read as 0). */
OBJDB_API int rec_set_scrambling(int file_number, int flag);
OBJDB_API int rec_get_scrambling(int file_number);
/* Sets the 128-bit scrambling key; it overrides OBJDB_SCRAMBLE_KEY from then on. 0. */
OBJDB_API int rec_set_scrambling_key(uint32_t k0, uint32_t k1, uint32_t k2, uint32_t k3);
/* Drops a key set by call: the next session open reads OBJDB_SCRAMBLE_KEY or the default. 0. */
OBJDB_API int rec_clear_scrambling_key(void);

/* The lowest free file number of the session. */
OBJDB_API int rec_find_free_slot(int session);
/* 0 when file_number names an open data file of the session. */
OBJDB_API int rec_check_file(int file_number, int session);
/* rec_check_file, then 0 only when the file has a current record in physical order. */
OBJDB_API int rec_check_current_record(int file_number, int session);

/* ---- Data files ------------------------------------------------------------------------- */

/* Creates a data file with fixed record_length (1-65499) or variable length (-1) and
 * field_count 38-byte field descriptors (their widths are written back); gives the file number. */
OBJDB_API int rec_create_data_file(const char* path, int record_length, int field_count,
                                   unsigned char* fields, int session);
/* The access mode of the engine's opens of existing files (data files and their index files),
 * library-wide: 1 read-write (a missing index file is created), any other value read-only (the
 * setting before any call). The object layer sets it to the mode of the object file it serves.
 * rec_set_write_opens gives 0; rec_get_write_opens gives 1 or 0. */
OBJDB_API int rec_set_write_opens(int flag);
OBJDB_API int rec_get_write_opens(void);
/* Opens an existing data file, read-write or read-only by rec_get_write_opens; file number. */
OBJDB_API int rec_open_data_file(const char* path, int session);
/* Writes a changed header, closes the file and its index files. 0. */
OBJDB_API int rec_close_file(int file_number, int session);
/* Version byte and 3-byte magic at offset 0 of an engine file. */
OBJDB_API int rec_write_prefix(int handle, const char* magic);
OBJDB_API int rec_check_prefix(int handle, const char* magic);
/* The 20 header bytes at offset 4, between the file and the slot's header image. */
OBJDB_API int rec_read_header(int file_number, int session);
OBJDB_API int rec_write_header(int file_number, int session);

/* ---- Records ---------------------------------------------------------------------------- */

/* Record 1 / the record after the current one in physical order, body into buffer; *deleted 1
 * for a deleted record. The buffer must hold the body (no size is checked: prefer the _n forms,
 * which refuse a body longer than capacity before reading it). */
OBJDB_API int rec_read_first(int file_number, void* buffer, int* deleted, int session);
OBJDB_API int rec_read_next(int file_number, void* buffer, int* deleted, int session);
OBJDB_API int rec_read_first_n(int file_number, void* buffer, int32_t capacity, int* deleted,
                               int session);
OBJDB_API int rec_read_next_n(int file_number, void* buffer, int32_t capacity, int* deleted,
                              int session);
/* The record header at *address: body length and deletion mark. */
OBJDB_API int rec_read_record_header(int file_number, int32_t* address, int32_t* length,
                                     int* deleted, int session);
/* The record at *address: header, then the body into buffer. */
OBJDB_API int rec_read_record_at(int file_number, void* buffer, int32_t* address, int* deleted,
                                 int session);
OBJDB_API int rec_read_record_at_n(int file_number, void* buffer, int32_t capacity,
                                   int32_t* address, int* deleted, int session);
/* Writes a live record (header and body of length 1-65000) at address. The body is scrambled
 * in place during the write and restored afterwards. */
OBJDB_API int rec_write_record_at(int file_number, void* body, int32_t length, int32_t address,
                                  int session);
/* Writes count bytes at the file's position in scrambling units of at most 32500 bytes. */
OBJDB_API int rec_write_data(int file_number, void* bytes, int32_t count, int session);
/* Address of fixed-length record number (1-based); number 1 is the record area's start. */
OBJDB_API int rec_record_position(int file_number, int32_t number, int32_t* address,
                                  int session);

/* ---- Transfers and scrambling ----------------------------------------------------------- */

/* Reads up to count bytes; a non-zero scramble unscrambles them in place. Count read. */
OBJDB_API int rec_read_bytes(int handle, void* buffer, int32_t count, int scramble);
/* Writes count bytes, scrambled when scramble is non-zero; the buffer is unchanged afterwards.
 * Count written. */
OBJDB_API int rec_write_bytes(int handle, void* buffer, int32_t count, int scramble);
/* In-place byte scrambling (one TEA cycle per 8-byte block, XOR tail) and its inverse. */
OBJDB_API void rec_scramble(void* buffer, int32_t count);
OBJDB_API void rec_unscramble(void* buffer, int32_t count);

/* ---- Region locking --------------------------------------------------------------------- */

/* Lock classes: 0-4 the index file with that index number, 5 the data file. */
#define REC_LOCK_CLASS_OF_DATA_FILE 5
/* The whole-file region. */
#define REC_WHOLE_FILE_OFFSET 0
#define REC_WHOLE_FILE_LENGTH 2147483647

/* mode 1 locks, 0 unlocks (offset, length) of (file_number, lock_class); offset -1 is the
 * handle's position. 1 when a lock was recorded, 0 when already covered or after an unlock. */
OBJDB_API int rec_lock_region(int handle, int mode, int file_number, int lock_class,
                              int32_t offset, int32_t length, int session);
/* Releases every region of the class; gives the number released. */
OBJDB_API int rec_release_all(int handle, int file_number, int lock_class, int session);
/* Commits the file to disk, keeping its locked regions. 0. */
OBJDB_API int rec_flush_file(int handle, int file_number, int lock_class, int session);

/* Explicit lock operations (need locking on). */
OBJDB_API int rec_lock_data_file(int file_number, int session);
OBJDB_API int rec_unlock_data_file(int file_number, int session);
OBJDB_API int rec_lock_record(int file_number, int32_t record_number, int session);
OBJDB_API int rec_unlock_record(int file_number, int32_t record_number, int session);
OBJDB_API int rec_lock_index_file(int file_number, int index_number, int session);
OBJDB_API int rec_unlock_index_file(int file_number, int index_number, int session);

/* ---- Keyed record write and delete, reuse of deleted space ------------------------------- */

/* Writes a new record and inserts its keys into every key of every open index file. length is
 * the body length of a variable-length record (1-65000); a fixed-length file ignores it and
 * writes record_length bytes. mode 'y'/'Y' writes at once; any other character first refuses a
 * record one of whose key values already exists (deleted records included). With the reuse
 * option on, a fixed-length file places the record where a deleted one lay, dropping the old
 * record's key entries. The written record becomes the current record in physical order. */
OBJDB_API int rec_write_record(int file_number, void* record, int32_t length, int mode,
                               int session);
/* Marks deleted the record at the current entry of a positioned key; its key entries stay. */
OBJDB_API int rec_delete_record(int file_number, int index_number, int key_number, int session);
/* Records address as a deleted record whose place a write may reuse, when it lies below the
 * reuse position known so far (fixed-length files with the reuse option on). 0. */
OBJDB_API int rec_note_deleted(int file_number, int32_t address, int session);
/* Moves the reuse position to the next deleted record after it: 0 found (it becomes the
 * current record), 1 none (reuse position -1), negative on a failed read. */
OBJDB_API int rec_next_reusable(int file_number, int session);

#endif
